// Values and helpers that the number tests share.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace kalk {

// Random cases a test runs; fewer under the sanitizers, which are slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kRuns = 150'000;
#else
inline constexpr int kRuns = 1'500'000;
#endif

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kMinSubnormal = 0x1p-1074;

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace kalk
