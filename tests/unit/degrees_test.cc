/*
 * Runs tables of inputs through the degree-based trigonometric functions and compares the results
 * at three strengths. Angles with exact results are compared with plain equality and by sign bit,
 * other angles with a relative tolerance against long double references, and the inverse functions
 * with a fixed tolerance against the standard library's radian results. Undefined inputs must give
 * NaN. The tests share no state, so a new case is simply a new row in the table that has the right
 * strength.
 */
#include "degrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kalk {
namespace {

// One check: `f` applied to `x` must equal `want` exactly. `name` serves the failure message,
// since a function pointer prints nothing useful.
struct Exact {
  double (*f)(double);
  const char* name;
  double x;
  double want;
};

// The angles whose values are exact come out exact, in every quadrant and
// beyond one turn, with no -0 where the value is zero.
TEST(Degrees, ExactAnglesGiveExactValues) {
  // The double nearest the square root of one half. Sine and cosine rows share it, so both must
  // give the very same bits at 45 degrees.
  const double h = 0.7071067811865476;
  const Exact cases[] = {
      {SinDegrees, "sin", 30, 0.5},
      {SinDegrees, "sin", 150, 0.5},
      {SinDegrees, "sin", 210, -0.5},
      {SinDegrees, "sin", -30, -0.5},
      {SinDegrees, "sin", 390, 0.5},
      {SinDegrees, "sin", 90, 1},
      {SinDegrees, "sin", 270, -1},
      {SinDegrees, "sin", 180, 0},
      {SinDegrees, "sin", -180, 0},
      {SinDegrees, "sin", 360, 0},
      {SinDegrees, "sin", 720, 0},
      {SinDegrees, "sin", 45, h},
      {SinDegrees, "sin", 135, h},
      {SinDegrees, "sin", -45, -h},
      {CosDegrees, "cos", 0, 1},
      {CosDegrees, "cos", 60, 0.5},
      {CosDegrees, "cos", 90, 0},
      {CosDegrees, "cos", -90, 0},
      {CosDegrees, "cos", 270, 0},
      {CosDegrees, "cos", 120, -0.5},
      {CosDegrees, "cos", 180, -1},
      {CosDegrees, "cos", 300, 0.5},
      {CosDegrees, "cos", 45, h},
      {CosDegrees, "cos", 225, -h},
      {TanDegrees, "tan", 45, 1},
      {TanDegrees, "tan", 135, -1},
      {TanDegrees, "tan", 225, 1},
      {TanDegrees, "tan", -45, -1},
      {TanDegrees, "tan", 180, 0},
      {TanDegrees, "tan", -180, 0},
      {TanDegrees, "tan", 0, 0},
      {TanDegrees, "tan", 90, HUGE_VAL},
      {AsinDegrees, "asin", 1, 90},
      {AsinDegrees, "asin", -1, -90},
      {AsinDegrees, "asin", 0.5, 30},
      {AsinDegrees, "asin", 0, 0},
      {AcosDegrees, "acos", 1, 0},
      {AcosDegrees, "acos", 0, 90},
      {AcosDegrees, "acos", -1, 180},
      {AcosDegrees, "acos", 0.5, 60},
      {AcosDegrees, "acos", -0.5, 120},
      {AtanDegrees, "atan", 1, 45},
      {AtanDegrees, "atan", -1, -45},
      {AtanDegrees, "atan", HUGE_VAL, 90},
      {AtanDegrees, "atan", -HUGE_VAL, -90},
  };
  for (const Exact& c : cases) {
    const double got = c.f(c.x);
    EXPECT_EQ(got, c.want) << c.x << " " << c.name;
    // Equality holds between 0.0 and -0.0, so the check above would let a negative zero through;
    // sine of -180, for instance, must be +0.
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x << " " << c.name << " sign";
  }
}

// Elsewhere the values are within an ulp or two of the true ones (worked
// out to 21 digits beforehand, since long double arithmetic has no more
// precision than double where the x87 is set to double), and the
// reduction is exact even where x is far beyond one turn, where converting
// x itself to radians would lose every digit.
TEST(Degrees, OtherAnglesAreAccurate) {
  const double rad_double = 3.141592653589793 / 180;
  // The relative bound is a little over two steps of 2^-52 (2.2e-16 each). For the tangent of -77,
  // about -4.33, it allows an error of about 1.95e-15. The tiny absolute term keeps the bound
  // above zero should `want` be zero.
  auto near = [](double got, long double want) {
    return std::fabs(static_cast<long double>(got) - want) <= 4.5e-16L * std::fabs(want) + 1e-300L;
  };
  struct Angle {
    double x;
    long double sin, cos, tan;
  };
  const Angle angles[] = {
      {1.0, 1.74524064372835128194e-2L, 9.99847695156391239157e-1L, 1.74550649282175857651e-2L},
      {10.0, 1.73648177666930348852e-1L, 9.84807753012208059367e-1L, 1.76326980708464973471e-1L},
      {29.0, 4.84809620246337029075e-1L, 8.74619707139395800285e-1L, 5.54309051452768917821e-1L},
      {31.0, 5.15038074910054210082e-1L, 8.57167300702112287465e-1L, 6.00860619027560414879e-1L},
      {44.9, 7.05871570678680973511e-1L, 7.08339837724528868628e-1L, 9.96515419697730178499e-1L},
      {46.0, 7.19339800338651139356e-1L, 6.94658370458997286656e-1L, 1.03553031379056950696e+0L},
      {89.0, 9.99847695156391239157e-1L, 1.74524064372835128194e-2L, 5.72899616307594246873e+1L},
      {91.0, 9.99847695156391239157e-1L, -1.74524064372835128194e-2L, -5.72899616307594246873e+1L},
      {200.5, -3.50207381259467461026e-1L, -9.36672189248397616250e-1L, 3.73884679484804686445e-1L},
      {359.0, -1.74524064372835128194e-2L, 9.99847695156391239157e-1L, -1.74550649282175857651e-2L},
      {-77.0, -9.74370064785235228540e-1L, 2.24951054343864998051e-1L, -4.33147587428415554555e+0L},
  };
  for (const Angle& a : angles) {
    EXPECT_TRUE(near(SinDegrees(a.x), a.sin)) << a.x << " " << SinDegrees(a.x);
    EXPECT_TRUE(near(CosDegrees(a.x), a.cos)) << a.x << " " << CosDegrees(a.x);
    EXPECT_TRUE(near(TanDegrees(a.x), a.tan)) << a.x << " " << TanDegrees(a.x);
  }
  // 1e22 is a double exactly, and 280 modulo 360: a multiple of 8, and 10
  // modulo 45 as every power of ten is.
  EXPECT_EQ(SinDegrees(1e22), SinDegrees(280));
  EXPECT_EQ(CosDegrees(1e22), CosDegrees(280));
  // The two equalities above compare the functions with themselves; this ties them to a known
  // value, the negated sine of 80 degrees.
  EXPECT_NEAR(SinDegrees(1e22), -0.984807753012208, 2e-16);
  for (double x : {-0.9, -0.3, 0.2, 0.7, 3.0}) {
    // 3.0 lies outside the domain of arcsine and arccosine, so it takes part in the arctangent
    // check alone.
    if (std::fabs(x) <= 1) {
      // The reference is itself rounded several times, hence the wider tolerance. The largest
      // result here, the arccosine of -0.9 at about 154 degrees, has neighbouring doubles 2.8e-14
      // apart, so 1e-13 is between three and four steps.
      EXPECT_NEAR(AsinDegrees(x), std::asin(x) / rad_double, 1e-13) << x;
      EXPECT_NEAR(AcosDegrees(x), std::acos(x) / rad_double, 1e-13) << x;
    }
    EXPECT_NEAR(AtanDegrees(x), std::atan(x) / rad_double, 1e-13) << x;
  }
}

// The sign of a zero `y` decides the side of the negative x axis: 0 gives 180 and -0.0 gives -180.
// An infinite `x` outweighs a finite `y`, giving 0 or 180.
TEST(Degrees, Atan2GivesTheAngleOfThePoint) {
  struct Case {
    double y, x, want;
  } cases[] = {
      {0, 1, 0},    {1, 0, 90},     {0, -1, 180}, {-0.0, -1, -180}, {-1, 0, -90},        {1, 1, 45},
      {1, -1, 135}, {-1, -1, -135}, {-2, 2, -45}, {3, HUGE_VAL, 0}, {3, -HUGE_VAL, 180},
  };
  for (const Case& c : cases) EXPECT_EQ(Atan2Degrees(c.y, c.x), c.want) << c.y << " " << c.x;
  EXPECT_NEAR(Atan2Degrees(1, 2), 26.56505117707799, 1e-13);
}

// NaN is unequal to itself, so the checks use isnan. Infinity has no remainder modulo a turn, and
// 2 has no arcsine.
TEST(Degrees, NotANumberStaysOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double (*f)(double) :
       {SinDegrees, CosDegrees, TanDegrees, AsinDegrees, AcosDegrees, AtanDegrees}) {
    EXPECT_TRUE(std::isnan(f(nan)));
  }
  EXPECT_TRUE(std::isnan(SinDegrees(HUGE_VAL)));
  EXPECT_TRUE(std::isnan(AsinDegrees(2)));
  EXPECT_TRUE(std::isnan(Atan2Degrees(nan, 1)));
}

}  // namespace
}  // namespace kalk
