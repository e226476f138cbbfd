#include "intmath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numeric>

namespace kalk {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Past this many bits a whole number is beyond the largest double, whatever
// the rounding.
constexpr int kOverflowBits = 1025;

bool isWhole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

constexpr WholeResult refused(WholeError e) { return {0, e}; }

// An unsigned integer of 32-bit limbs, least significant first, with room
// for the product of two numbers of kOverflowBits + 1 and 1024 bits: the
// loops below stop before anything grows larger.
class Big {
 public:
  explicit Big(std::uint64_t u) {
    limb_[0] = static_cast<std::uint32_t>(u);
    limb_[1] = static_cast<std::uint32_t>(u >> 32);
    size_ = limb_[1] != 0 ? 2 : limb_[0] != 0 ? 1 : 0;
  }

  // REQUIRES: x finite, whole and not negative.
  static Big FromDouble(double x) {
    if (x < kTwo64) return Big(static_cast<std::uint64_t>(x));
    int exp = 0;
    const double fraction = std::frexp(x, &exp);  // x = fraction * 2^exp
    Big b(static_cast<std::uint64_t>(std::ldexp(fraction, 53)));
    b.shiftLeft(exp - 53);
    return b;
  }

  void Mul(const Big& other) {
    std::array<std::uint32_t, kLimbs> product{};
    for (std::size_t i = 0; i < size_; ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.size_; ++j) {
        const std::uint64_t t =
            static_cast<std::uint64_t>(limb_[i]) * other.limb_[j] + product[i + j] + carry;
        product[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      product[i + other.size_] = static_cast<std::uint32_t>(carry);
    }
    limb_ = product;
    size_ = size_ + other.size_;
    trim();
  }

  // REQUIRES: d divides the number.
  void DivideExactly(std::uint32_t d) {
    std::uint64_t rest = 0;
    for (std::size_t i = size_; i-- > 0;) {
      const std::uint64_t t = (rest << 32) | limb_[i];
      limb_[i] = static_cast<std::uint32_t>(t / d);
      rest = t % d;
    }
    trim();
  }

  // REQUIRES: not zero.
  void Decrement() {
    for (std::size_t i = 0; limb_[i]-- == 0; ++i) {
    }
    trim();
  }

  int BitLength() const {
    if (size_ == 0) return 0;
    return static_cast<int>(32 * size_) - std::countl_zero(limb_[size_ - 1]);
  }

  // Rounded to the nearest double, ties to even. The top 64 bits convert
  // with the hardware's rounding once every lower bit that is set shows as
  // their lowest bit: it sits below the rounding place, so it only turns a
  // false tie into the greater side.
  double ToDouble() const {
    const int length = BitLength();
    if (length <= 64) return static_cast<double>(bitsFrom(0));
    const int low = length - 64;
    std::uint64_t top = bitsFrom(low);
    if (anyBelow(low)) top |= 1;
    return std::ldexp(static_cast<double>(top), low);
  }

 private:
  static constexpr std::size_t kLimbs = 68;

  std::uint32_t limb(std::size_t i) const { return i < size_ ? limb_[i] : 0; }

  // The 64 bits from bit `pos` up.
  std::uint64_t bitsFrom(int pos) const {
    const auto i = static_cast<std::size_t>(pos / 32);
    const int offset = pos % 32;
    std::uint64_t bits = (limb(i) | static_cast<std::uint64_t>(limb(i + 1)) << 32) >> offset;
    if (offset != 0) bits |= static_cast<std::uint64_t>(limb(i + 2)) << (64 - offset);
    return bits;
  }

  bool anyBelow(int pos) const {
    const auto i = static_cast<std::size_t>(pos / 32);
    for (std::size_t k = 0; k < i; ++k) {
      if (limb_[k] != 0) return true;
    }
    return (limb(i) & ((std::uint32_t{1} << (pos % 32)) - 1)) != 0;
  }

  void shiftLeft(int bits) {
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    std::array<std::uint32_t, kLimbs> shifted{};
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint64_t t = static_cast<std::uint64_t>(limb_[i]) << rest;
      shifted[i + limbs] |= static_cast<std::uint32_t>(t);
      shifted[i + limbs + 1] |= static_cast<std::uint32_t>(t >> 32);
    }
    limb_ = shifted;
    size_ += limbs + 1;
    trim();
  }

  void trim() {
    while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
  }

  std::array<std::uint32_t, kLimbs> limb_{};
  std::size_t size_ = 0;
};

// The number a 64-bit pattern stands for, signed or unsigned; kInexact when
// its significant bits do not fit in a double's 53.
WholeResult fromBits(std::uint64_t bits, bool unsigned_reading) {
  const bool negative = !unsigned_reading && (bits >> 63) != 0;
  const std::uint64_t magnitude = negative ? ~bits + 1 : bits;
  if (magnitude == 0) return {0};
  if (64 - std::countl_zero(magnitude) - std::countr_zero(magnitude) > 53) {
    return refused(WholeError::kInexact);
  }
  const auto v = static_cast<double>(magnitude);
  return {negative ? -v : v};
}

template <typename Op>
WholeResult bitwise(double a, double b, Op op) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  if (!ToBits(a, &x) || !ToBits(b, &y)) return refused(WholeError::kOperands);
  return fromBits(op(x, y), a >= kTwo63 || b >= kTwo63);
}

bool isShiftCount(double n) { return isWhole(n) && n >= 0 && n <= 63; }

// A whole x > 0 as odd * 2^power.
struct OddTimesPower {
  std::uint64_t odd;
  int power;
};

OddTimesPower split(double x) {
  int exp = 0;
  const double fraction = std::frexp(x, &exp);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int zeros = std::countr_zero(m);
  return {m >> zeros, exp - 53 + zeros};
}

}  // namespace

bool ToBits(double x, std::uint64_t* bits) {
  if (!(x >= -kTwo63 && x < kTwo64) || std::trunc(x) != x) return false;
  *bits = x < 0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(x))
                : static_cast<std::uint64_t>(x);
  return true;
}

WholeResult BitAnd(double a, double b) { return bitwise(a, b, std::bit_and<std::uint64_t>()); }
WholeResult BitOr(double a, double b) { return bitwise(a, b, std::bit_or<std::uint64_t>()); }
WholeResult BitXor(double a, double b) { return bitwise(a, b, std::bit_xor<std::uint64_t>()); }

WholeResult BitNot(double x) {
  std::uint64_t bits = 0;
  if (!ToBits(x, &bits)) return refused(WholeError::kOperands);
  return fromBits(~bits, false);
}

// Scaling by a power of two is exact, so the shifts compute on the value;
// within 64 bits that is what the shift of the pattern gives.
WholeResult ShiftLeft(double a, double n) {
  std::uint64_t bits = 0;
  if (!ToBits(a, &bits) || !isShiftCount(n)) return refused(WholeError::kOperands);
  const double r = std::ldexp(a, static_cast<int>(n));
  if (r < -kTwo63 || r >= kTwo64) return refused(WholeError::kBeyond64);
  return {r + 0.0};  // no negative zero
}

WholeResult ShiftRight(double a, double n) {
  std::uint64_t bits = 0;
  if (!ToBits(a, &bits) || !isShiftCount(n)) return refused(WholeError::kOperands);
  return {std::floor(std::ldexp(a, -static_cast<int>(n))) + 0.0};
}

WholeResult Factorial(double n) {
  if (n == kInf) return {kInf};
  if (!isWhole(n) || n < 0) return refused(WholeError::kOperands);
  // 171! is beyond the largest double.
  if (n > 170) return {kInf};
  return Permutations(n, n);
}

// Each factor of the product is 2 or more but maybe the last (1 when
// k = n), so the product passes 2^kOverflowBits within that many steps,
// however large n and k are.
WholeResult Permutations(double n, double k) {
  if (!isWhole(n) || !isWhole(k) || n < 0 || k < 0) return refused(WholeError::kOperands);
  if (k > n) return {0};
  Big product(1);
  Big factor = Big::FromDouble(n);
  for (double i = 0; i < k; ++i) {
    product.Mul(factor);
    if (product.BitLength() > kOverflowBits) return {kInf};
    factor.Decrement();
  }
  return {product.ToDouble()};
}

WholeResult Combinations(double n, double k) {
  if (!isWhole(n) || !isWhole(k) || n < 0 || k < 0) return refused(WholeError::kOperands);
  if (k > n) return {0};
  if (2 * k > n) k = n - k;  // exact: k lies between n / 2 and n
  Big c(1);
  Big factor = Big::FromDouble(n);
  // C(n, i) = C(n, i - 1) * (n - i + 1) / i, a whole number at each step.
  // With k <= n / 2, C(n, i) >= (n / i)^i >= 2^i: as for Permutations, the
  // loop ends within kOverflowBits steps.
  for (std::uint32_t i = 1; i <= k; ++i) {
    c.Mul(factor);
    c.DivideExactly(i);
    if (c.BitLength() > kOverflowBits) return {kInf};
    factor.Decrement();
  }
  return {c.ToDouble()};
}

WholeResult Gcd(double a, double b) {
  if (!isWhole(a) || !isWhole(b)) return refused(WholeError::kOperands);
  a = std::fabs(a);
  b = std::fabs(b);
  if (a == 0 || b == 0) return {a + b};
  const OddTimesPower x = split(a);
  const OddTimesPower y = split(b);
  const std::uint64_t g = std::gcd(x.odd, y.odd);
  return {std::ldexp(static_cast<double>(g), std::min(x.power, y.power))};
}

WholeResult Lcm(double a, double b) {
  if (!isWhole(a) || !isWhole(b)) return refused(WholeError::kOperands);
  a = std::fabs(a);
  b = std::fabs(b);
  if (a == 0 || b == 0) return {0};
  const OddTimesPower x = split(a);
  const OddTimesPower y = split(b);
  Big odd(x.odd / std::gcd(x.odd, y.odd));
  odd.Mul(Big(y.odd));
  return {std::ldexp(odd.ToDouble(), std::max(x.power, y.power))};
}

double FlooredModulo(double a, double b) {
  double r = std::fmod(a, b);
  if (r == 0) return std::copysign(0.0, b);
  if ((r < 0) != (b < 0)) r += b;
  return r;
}

}  // namespace kalk
