// The trigonometric functions in degrees, for the angle mode "deg". The
// argument is reduced modulo 360 exactly (fmod is), and the angles whose
// values are exact (multiples of 30 and 45 where the value is rational or
// a root of one half) give those values: 30 sin is 0.5, 90 cos is 0, 45 tan
// is 1, 1 asin is 90. Pure functions; any thread.
#pragma once

namespace kalk {

double SinDegrees(double x);
double CosDegrees(double x);
double TanDegrees(double x);
/// The arc functions give degrees.
double AsinDegrees(double x);
double AcosDegrees(double x);
double AtanDegrees(double x);
/// The angle of the point (x, y) in degrees, from -180 to 180, as atan2(y, x).
double Atan2Degrees(double y, double x);

}  // namespace kalk
