#include "degrees.h"

#include <cmath>

namespace kalk {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadiansPerDegree = kPi / 180;
constexpr double kDegreesPerRadian = 180 / kPi;
constexpr double kSqrtHalf = 0.7071067811865476;  // the double nearest to sqrt(1/2)

// Sine and cosine of an angle t from 0 to 45 degrees, where the conversion
// to radians loses less than an ulp and the results are exact at 0, 30, 45.
double sinOctant(double t) {
  if (t == 30) return 0.5;
  if (t == 45) return kSqrtHalf;
  return std::sin(t * kRadiansPerDegree);
}
double cosOctant(double t) {
  if (t == 45) return kSqrtHalf;
  return std::cos(t * kRadiansPerDegree);
}

// The sine (want_sine) or cosine of r, from 0 to below 360 degrees: the
// quadrant and, within it, the octant pick which function of which small
// angle it is. Every subtraction here is exact (Sterbenz's lemma).
double sinCos(double r, bool want_sine) {
  int quadrant = 0;
  if (r >= 270) {
    quadrant = 3;
    r -= 270;
  } else if (r >= 180) {
    quadrant = 2;
    r -= 180;
  } else if (r >= 90) {
    quadrant = 1;
    r -= 90;
  }
  // sin and cos of the angle within the quadrant.
  double s, c;
  if (r <= 45) {
    s = sinOctant(r);
    c = cosOctant(r);
  } else {
    s = cosOctant(90 - r);
    c = sinOctant(90 - r);
  }
  double v;
  switch (quadrant) {
    case 0: v = want_sine ? s : c; break;
    case 1: v = want_sine ? c : -s; break;
    case 2: v = want_sine ? -s : -c; break;
    default: v = want_sine ? -c : s; break;
  }
  // An exact zero is +0: 90 cos and 180 sin are 0, not -0.
  return v == 0 ? 0.0 : v;
}

// The tangent of t from 0 to below 90 degrees.
double tanQuadrant(double t) {
  if (t == 45) return 1;
  if (t < 45) return std::tan(t * kRadiansPerDegree);
  return 1 / std::tan((90 - t) * kRadiansPerDegree);
}

double toDegrees(double radians) { return radians * kDegreesPerRadian; }

}  // namespace

double SinDegrees(double x) {
  if (!std::isfinite(x)) return std::sin(x);  // NaN, with the domain error of sin
  if (x == 0) return x;
  // sin is odd: reduce |x|, so that no tiny negative angle rounds to 360.
  const double v = sinCos(std::fmod(std::fabs(x), 360), true);
  return x < 0 && v != 0 ? -v : v;
}

double CosDegrees(double x) {
  if (!std::isfinite(x)) return std::cos(x);
  return sinCos(std::fmod(std::fabs(x), 360), false);
}

double TanDegrees(double x) {
  if (!std::isfinite(x)) return std::tan(x);
  if (x == 0) return x;
  const double r = std::fmod(std::fabs(x), 180);
  double v;
  if (r < 90) {
    v = tanQuadrant(r);
  } else if (r == 90) {
    v = HUGE_VAL;  // the pole: as from below, the way 90 approaches it
  } else {
    v = -tanQuadrant(180 - r);
  }
  if (v == 0) return 0.0;
  return x < 0 ? -v : v;
}

double AsinDegrees(double x) {
  if (x == 1 || x == -1) return 90 * x;
  if (x == 0.5 || x == -0.5) return 60 * x;
  if (x == 0) return x;
  return toDegrees(std::asin(x));
}

double AcosDegrees(double x) {
  if (x == 1) return 0;
  if (x == -1) return 180;
  if (x == 0) return 90;
  if (x == 0.5) return 60;
  if (x == -0.5) return 120;
  return toDegrees(std::acos(x));
}

double AtanDegrees(double x) {
  if (x == 1 || x == -1) return 45 * x;
  if (std::isinf(x)) return x > 0 ? 90 : -90;
  if (x == 0) return x;
  return toDegrees(std::atan(x));
}

double Atan2Degrees(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  // The axes and the diagonals, where atan2 gives a multiple of pi/4 that
  // would come back as a degree a little off.
  if (y == 0) return std::signbit(x) ? std::copysign(180.0, y) : y;
  if (x == 0) return std::copysign(90.0, y);
  if (std::isinf(x) && !std::isinf(y)) {
    return std::signbit(x) ? std::copysign(180.0, y) : std::copysign(0.0, y);
  }
  if (std::fabs(x) == std::fabs(y)) {
    return std::copysign(std::signbit(x) ? 135.0 : 45.0, y);
  }
  return toDegrees(std::atan2(y, x));
}

}  // namespace kalk
