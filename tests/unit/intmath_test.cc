/*
 * Table-driven checks that doubles holding whole numbers go through bitwise, shift, factorial,
 * counting, divisor and modulo operations with exact or correctly rounded results. Most tables are
 * lists of rows run by one shared loop, which calls the row's function, compares the error code,
 * and looks at the value only when success is expected. Conversion to bits and floored modulo
 * return something other than a WholeResult, so they carry their own row types and loops.
 * Comparisons are exact, with no tolerance, so a result that is off in its last bit fails. Tests
 * share only constants and can run in any order.
 */
#include "intmath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kalk {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// From here up, neighbouring doubles are more than 1 apart, so a whole number is exact only if its
// significant bits, from highest to lowest set, span at most 53.
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
// 2^64 - 4096: the largest double below 2^64, all ones but the low 12 bits.
constexpr double kHigh = 18446744073709547520.0;

using E = WholeError;

// One row for any function that takes two doubles and returns a WholeResult. Rows are filled by
// position, so the field order matters.
struct Case {
  const char* what;
  WholeResult (*f)(double, double);
  double a, b;
  double want;  // when `error` is kNone
  // Being last with a default, this can be left out of rows that expect success. Rows that expect
  // an error must still fill `want`, and their 0 there is not compared.
  WholeError error = E::kNone;
};

// Drops the first argument so that a one-operand function fits Case::f. The real operand therefore
// sits in column `b`, and `a` is a filler 0.
WholeResult notOf(double, double x) { return BitNot(x); }
WholeResult factOf(double, double n) { return Factorial(n); }

void expectCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // Every row fails at the same source lines, so this label is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(c.what);
    const WholeResult r = c.f(c.a, c.b);
    EXPECT_EQ(r.error, c.error);
    // Tests the expected error, not the returned one: a row that should succeed but reports an
    // error still has its value compared as well.
    if (c.error != E::kNone) continue;
    // NaN is unequal even to itself, so EXPECT_EQ could not match it.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(r.value)) << r.value;
    } else {
      EXPECT_EQ(r.value, c.want);
      // 0.0 == -0.0 holds, so the comparison above cannot see a wrong zero. Rows such as "-0 3 shl
      // is plain 0" rely on this check.
      EXPECT_EQ(std::signbit(r.value), std::signbit(c.want)) << r.value;
    }
  }
}

// Negative numbers map to their two's complement pattern, so -2^63 and 2^63 both give 1 << 63. The
// bits alone do not tell them apart; the sign of the double does.
TEST(ToBits, TakesWholeNumbersFromMinus2To63ToBelow2To64) {
  struct {
    double x;
    bool ok;
    std::uint64_t bits;
  } cases[] = {
      {0, true, 0},
      {-0.0, true, 0},
      {255, true, 0xff},
      {-1, true, ~std::uint64_t{0}},
      {-kTwo63, true, std::uint64_t{1} << 63},
      {kTwo63, true, std::uint64_t{1} << 63},
      {kHigh, true, ~std::uint64_t{0xfff}},
      {kTwo64, false, 0},
      {-kTwo63 - 2048, false, 0},  // the next double below -2^63
      {0.5, false, 0},
      {-1.5, false, 0},
      {kInf, false, 0},
      {-kInf, false, 0},
      {kNaN, false, 0},
  };
  for (const auto& c : cases) {
    // Matches no expected pattern, so a call that returns true without writing its output is
    // caught.
    std::uint64_t bits = 12345;
    EXPECT_EQ(ToBits(c.x, &bits), c.ok) << c.x;
    if (c.ok) {
      EXPECT_EQ(bits, c.bits) << c.x;
    }
  }
}

// Results are read as signed unless an operand is 2^63 or more: -1 and -2 gives -2, while -1 and
// kHigh gives kHigh. A result whose significant bits span more than 53 is refused as kInexact
// instead of being rounded: 2^60 or 1 spans 61 bits. Operands that are fractions, out of range or
// not finite give kOperands.
TEST(Bitwise, SignedAndUnsignedReadingsAndRefusals) {
  expectCases({
      {"0xff and 0x0f", BitAnd, 255, 15, 15},
      {"0xf0 or 0x0f", BitOr, 240, 15, 255},
      {"5 xor 3", BitXor, 5, 3, 6},
      {"-16 and 255", BitAnd, -16, 255, 240},
      {"-1 and -2 stays negative", BitAnd, -1, -2, -2},
      {"-2^63 and -1", BitAnd, -kTwo63, -1, -kTwo63},
      {"-1 or 6", BitOr, -1, 6, -1},
      {"-8 xor 3", BitXor, -8, 3, -5},
      {"an unsigned operand makes the result unsigned", BitAnd, -1, kHigh, kHigh},
      {"2^63 or 0 stays positive", BitOr, kTwo63, 0, kTwo63},
      {"2^63 xor -1 is 2^63 - 1: 63 bits", BitXor, kTwo63, -1, 0, E::kInexact},
      {"all ones unsigned: 64 bits", BitOr, -1, kHigh, 0, E::kInexact},
      {"2^60 or 1: 61 bits", BitOr, 1152921504606846976.0, 1, 0, E::kInexact},
      {"2^53 or 1: 54 bits", BitOr, kTwo53, 1, 0, E::kInexact},
      {"2^53 - 1 or 2^53: 54 bits", BitOr, kTwo53 - 1, kTwo53, 0, E::kInexact},
      {"2^53 - 1 xor 0: 53 bits", BitXor, kTwo53 - 1, 0, kTwo53 - 1},
      {"a fraction", BitAnd, 1.5, 1, 0, E::kOperands},
      {"a fraction on top", BitOr, 1, 0.25, 0, E::kOperands},
      {"2^64", BitAnd, kTwo64, 1, 0, E::kOperands},
      {"below -2^63", BitXor, 1, -kTwo63 - 2048, 0, E::kOperands},
      {"NaN", BitAnd, kNaN, 1, 0, E::kOperands},
      {"infinity", BitOr, 1, kInf, 0, E::kOperands},
      {"not 5", notOf, 0, 5, -6},
      {"not -1", notOf, 0, -1, 0},
      {"not 0", notOf, 0, 0, -1},
      {"not -2^63 is 2^63 - 1", notOf, 0, -kTwo63, 0, E::kInexact},
      {"not of an unsigned value", notOf, 0, kHigh, 4095},
      {"not 0.5", notOf, 0, 0.5, 0, E::kOperands},
      {"not NaN", notOf, 0, kNaN, 0, E::kOperands},
  });
}

// The count must be a whole number from 0 to 63, else kOperands; a left shift whose result leaves
// the range -2^63 to below 2^64 gives kBeyond64. Right shifts copy the sign for negative values,
// so -7 by 1 is floor(-3.5) = -4. From 2^63 up they bring in zeros: 2^63 by 63 is 1, although
// -2^63, with the same bits, gives -1.
TEST(Bitwise, ShiftsStayWithin64Bits) {
  expectCases({
      {"1 10 shl", ShiftLeft, 1, 10, 1024},
      {"1 63 shl is 2^63", ShiftLeft, 1, 63, kTwo63},
      {"-1 63 shl", ShiftLeft, -1, 63, -kTwo63},
      {"3 62 shl", ShiftLeft, 3, 62, 3 * 4611686018427387904.0},
      {"5 0 shl", ShiftLeft, 5, 0, 5},
      {"-0 3 shl is plain 0", ShiftLeft, -0.0, 3, 0},
      {"2 63 shl leaves 64 bits", ShiftLeft, 2, 63, 0, E::kBeyond64},
      {"-2 63 shl leaves 64 bits", ShiftLeft, -2, 63, 0, E::kBeyond64},
      {"2^63 1 shl", ShiftLeft, kTwo63, 1, 0, E::kBeyond64},
      {"shift by 64", ShiftLeft, 1, 64, 0, E::kOperands},
      {"shift by -1", ShiftLeft, 1, -1, 0, E::kOperands},
      {"shift by 1.5", ShiftLeft, 1, 1.5, 0, E::kOperands},
      {"shift of a fraction", ShiftLeft, 0.5, 1, 0, E::kOperands},
      {"7 1 shr", ShiftRight, 7, 1, 3},
      {"-7 1 shr rounds down", ShiftRight, -7, 1, -4},
      {"-1 5 shr stays -1", ShiftRight, -1, 5, -1},
      {"-1 0 shr", ShiftRight, -1, 0, -1},
      {"-2^63 63 shr", ShiftRight, -kTwo63, 63, -1},
      {"2^63 63 shr: unsigned values shift in zeros", ShiftRight, kTwo63, 63, 1},
      {"(2^64 - 4096) 12 shr", ShiftRight, kHigh, 12, 4503599627370495.0},
      {"-1 63 shr", ShiftRight, -1, 63, -1},
      {"1 1 shr", ShiftRight, 1, 1, 0},
      {"-0 1 shr is plain 0", ShiftRight, -0.0, 1, 0},
      {"shr by 64", ShiftRight, 1, 64, 0, E::kOperands},
      {"shr of 2^64", ShiftRight, kTwo64, 1, 0, E::kOperands},
  });
}

// The values are those of exact integer arithmetic rounded once (Python's
// float(math.factorial(n)) and the like). 23! is the first factorial that a
// double cannot hold; at 28 a product of doubles gives another value, and
// tgamma differs at 23 on common C libraries.
TEST(Factorial, ExactThenCorrectlyRoundedThenInfinite) {
  // 20! is above 2^53 yet exact, because its 18 factors of two leave few significant bits. From
  // 171! on the result exceeds DBL_MAX and becomes infinity without an error, and an infinite
  // operand is accepted too, unlike in Combinations.
  expectCases({
      {"0!", factOf, 0, 0, 1},
      {"1!", factOf, 0, 1, 1},
      {"5!", factOf, 0, 5, 120},
      {"18!", factOf, 0, 18, 6402373705728000},
      {"20!", factOf, 0, 20, 2432902008176640000.0},
      {"21!", factOf, 0, 21, 5.109094217170944e+19},
      {"23!", factOf, 0, 23, 2.585201673888498e+22},
      {"28!", factOf, 0, 28, 3.0488834461171387e+29},
      {"100!", factOf, 0, 100, 9.332621544394415e+157},
      {"170!", factOf, 0, 170, 7.257415615307999e+306},
      {"171!", factOf, 0, 171, kInf},
      {"1e300!", factOf, 0, 1e300, kInf},
      {"Inf!", factOf, 0, kInf, kInf},
      {"-1!", factOf, 0, -1, 0, E::kOperands},
      {"2.5!", factOf, 0, 2.5, 0, E::kOperands},
      {"-Inf!", factOf, 0, -kInf, 0, E::kOperands},
      {"NaN!", factOf, 0, kNaN, 0, E::kOperands},
  });
}

// Choosing more than there are is a valid question with answer 0, not an operand error. The 2^60
// rows need the factor 2^60 - 1, which no double holds, so factors cannot be formed in double
// arithmetic. With n = k = 1e300, comb is 1 by symmetry, but perm has no such shortcut and must
// stop once the product overflows, after two factors, rather than count down through k of them.
TEST(Combinations, BinomialAndFallingFactorial) {
  expectCases({
      {"52 5 comb", Combinations, 52, 5, 2598960},
      {"5 0 comb", Combinations, 5, 0, 1},
      {"5 5 comb", Combinations, 5, 5, 1},
      {"0 0 comb", Combinations, 0, 0, 1},
      {"5 7 comb", Combinations, 5, 7, 0},
      // A product of doubles misses the last digit here.
      {"55 26 comb", Combinations, 55, 26, 3560597348629860},
      {"60 30 comb", Combinations, 60, 30, 1.1826458156486142e+17},
      {"1000 500 comb", Combinations, 1000, 500, 2.7028824094543655e+299},
      {"1100 550 comb overflows", Combinations, 1100, 550, kInf},
      {"1e6 5e5 comb ends early", Combinations, 1e6, 5e5, kInf},
      {"2^60 2 comb", Combinations, 1152921504606846976.0, 2, 6.64613997892458e+35},
      // k close to n: computed as C(n, n - k), with n - k exact.
      {"(2^53 + 2) 2^53 comb", Combinations, kTwo53 + 2, kTwo53, 4.056481920730336e+31},
      {"1e300 1 comb", Combinations, 1e300, 1, 1e300},
      {"1e300 2 comb", Combinations, 1e300, 2, kInf},
      {"1e300 1e300 comb", Combinations, 1e300, 1e300, 1},
      {"-1 0 comb", Combinations, -1, 0, 0, E::kOperands},
      {"5 -1 comb", Combinations, 5, -1, 0, E::kOperands},
      {"5.5 2 comb", Combinations, 5.5, 2, 0, E::kOperands},
      {"Inf 1 comb", Combinations, kInf, 1, 0, E::kOperands},
      {"5 NaN comb", Combinations, 5, kNaN, 0, E::kOperands},
      {"5 2 perm", Permutations, 5, 2, 20},
      {"5 0 perm", Permutations, 5, 0, 1},
      {"5 6 perm", Permutations, 5, 6, 0},
      {"30 20 perm", Permutations, 30, 20, 7.3096577329197275e+25},
      {"170 170 perm", Permutations, 170, 170, 7.257415615307999e+306},
      {"171 171 perm", Permutations, 171, 171, kInf},
      {"2^60 2 perm", Permutations, 1152921504606846976.0, 2, 1.329227995784916e+36},
      {"1e300 1 perm", Permutations, 1e300, 1, 1e300},
      {"1e300 1e300 perm ends early", Permutations, 1e300, 1e300, kInf},
      {"DBL_MAX 1 perm", Permutations, DBL_MAX, 1, DBL_MAX},
      {"3 1.5 perm", Permutations, 3, 1.5, 0, E::kOperands},
      {"-3 1 perm", Permutations, -3, 1, 0, E::kOperands},
  });
}

// Signs are ignored and results are not negative; 0 leaves the other operand's magnitude as the
// gcd, and gcd(0, 0) is 0. The lcm can need far more than 64 bits: 2^53 - 1 and 2^53 - 3 are odd
// and differ by 2, so they share no factor and their lcm is the full 106-bit product.
TEST(Divisors, GcdAndLcmOfAnyWholeNumbers) {
  // As 3 does not divide it, the lcm with 3 is three times DBL_MAX and overflows; if 3 did, the
  // lcm would be DBL_MAX itself.
  const double kMaxOdd = DBL_MAX;  // (2^53 - 1) * 2^971, not a multiple of 3
  expectCases({
      {"12 18 gcd", Gcd, 12, 18, 6},
      {"-12 18 gcd", Gcd, -12, 18, 6},
      {"12 -18 gcd", Gcd, 12, -18, 6},
      {"0 0 gcd", Gcd, 0, 0, 0},
      {"0 -5 gcd", Gcd, 0, -5, 5},
      {"7 13 gcd", Gcd, 7, 13, 1},
      {"2^60 (3 * 2^61) gcd", Gcd, 1152921504606846976.0, 3 * 2305843009213693952.0,
       1152921504606846976.0},
      {"1e300 1e299 gcd", Gcd, 1e300, 1e299, 1e299},
      {"1.5 3 gcd", Gcd, 1.5, 3, 0, E::kOperands},
      {"Inf 3 gcd", Gcd, kInf, 3, 0, E::kOperands},
      {"3 NaN gcd", Gcd, 3, kNaN, 0, E::kOperands},
      {"4 6 lcm", Lcm, 4, 6, 12},
      {"-4 6 lcm", Lcm, -4, 6, 12},
      {"0 5 lcm", Lcm, 0, 5, 0},
      {"2^60 3 lcm", Lcm, 1152921504606846976.0, 3, 3 * 1152921504606846976.0},
      // (2^53 - 1)(2^53 - 3), rounded once.
      {"rounded", Lcm, kTwo53 - 1, kTwo53 - 3, 8.112963841460665e+31},
      // A product whose top 64 bits make a tie that the lower bits break.
      {"tie broken below 64 bits", Lcm, 7244101324432427, 6259855842028595, 4.5347029995995415e+31},
      {"DBL_MAX 3 lcm", Lcm, kMaxOdd, 3, kInf},
      {"2.5 2 lcm", Lcm, 2.5, 2, 0, E::kOperands},
      {"-Inf 2 lcm", Lcm, -kInf, 2, 0, E::kOperands},
  });
}

// When the truncated remainder is nonzero and its sign differs from the divisor's, the divisor is
// added: -7 by 3 leaves -1, and -1 + 3 = 2. The same step explains the infinite divisors: 7 stays
// 7, but -7 + infinity is infinity. Zero results take the divisor's sign as well, so 6 by -3 is
// -0.0. A zero divisor yields NaN, as there is no error code here.
TEST(FlooredModulo, SignFollowsTheDivisor) {
  struct {
    double a, b, want;
  } cases[] = {
      {-7, 3, 2},        {7, 2, 1},       {7, -2, -1},     {-7, -3, -1},   {7, 3, 1},
      {6, 3, 0},         {-6, 3, 0},      {6, -3, -0.0},   {-6, -3, -0.0}, {7.5, 2, 1.5},
      {-7.5, 2, 0.5},    {5, 0, kNaN},    {kInf, 3, kNaN}, {7, kInf, 7},   {-7, kInf, kInf},
      {7, -kInf, -kInf}, {kNaN, 1, kNaN}, {1, kNaN, kNaN}, {-0.0, 5, 0},
  };
  for (const auto& c : cases) {
    const double r = FlooredModulo(c.a, c.b);
    // These rows have no label, so the operands and the result identify the failing one.
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " modulo = " << r);
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(r));
    } else {
      EXPECT_EQ(r, c.want);
      // Needed to tell the expected -0.0 of 6 by -3 from the plain 0 of -6 by 3.
      EXPECT_EQ(std::signbit(r), std::signbit(c.want));
    }
  }
}

}  // namespace
}  // namespace kalk
