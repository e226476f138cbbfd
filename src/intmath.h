// Whole-number arithmetic on doubles: the bitwise words on 64-bit two's
// complement, factorials and binomial coefficients computed exactly and
// rounded once, gcd, lcm and the floored modulo. Each function checks its
// operands and says why it refuses them; none prints.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>

namespace kalk {

/// Why a whole-number function gives no value.
enum class WholeError : std::uint8_t {
  kNone,
  kOperands,  ///< an operand is not one the function takes
  kBeyond64,  ///< the result does not fit in 64 bits
  kInexact,   ///< the result has more significant bits than a double holds
};

struct WholeResult {
  double value = 0;
  WholeError error = WholeError::kNone;
};

/// The 64-bit two's complement pattern of x, which must be a whole number
/// from -2^63 to below 2^64; false for any other x.
bool ToBits(double x, std::uint64_t* bits);

/// Bitwise and, or, exclusive or of two patterns. The result reads as an
/// unsigned number when an operand is 2^63 or more, else as a signed one, so
/// that values typed as unsigned stay so and negative ones stay negative.
/// kInexact when a double cannot hold the result exactly.
WholeResult BitAnd(double a, double b);
WholeResult BitOr(double a, double b);
WholeResult BitXor(double a, double b);
/// The complement, read as a signed number: 5 gives -6.
WholeResult BitNot(double x);
/// a * 2^n, for n from 0 to 63; kBeyond64 when it leaves -2^63 to 2^64 - 1.
WholeResult ShiftLeft(double a, double n);
/// floor(a / 2^n), for n from 0 to 63: an arithmetic shift for negative a.
WholeResult ShiftRight(double a, double n);

/// n! for whole n >= 0, +Inf beyond 170 (and for +Inf).
WholeResult Factorial(double n);
/// The binomial coefficient C(n, k) and n! / (n - k)!, for whole n and k of
/// 0 or more; 0 when k > n. Exact as integers, rounded once to the nearest
/// double (+Inf past the largest).
WholeResult Combinations(double n, double k);
WholeResult Permutations(double n, double k);
/// Greatest common divisor and least common multiple of whole numbers of
/// any size, never negative; gcd(0, 0) and lcm(a, 0) are 0. The gcd is
/// always exact, the lcm rounded once.
WholeResult Gcd(double a, double b);
WholeResult Lcm(double a, double b);

/// a - b * floor(a / b), with the sign of b (or zero): 7 -2 gives -1,
/// -7 3 gives 2. NaN for b = 0 and for an infinite a.
double FlooredModulo(double a, double b);

}  // namespace kalk
