// The engineering form of the display mode "N eng".
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "number.h"

namespace kalk {
namespace {

TEST(AppendEngineering, Examples) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {12345.678, 2, "12.35e+03"},
      {0.000123, 2, "123.00e-06"},
      {999.999, 2, "1.00e+03"},  // the carry moves to the next group
      {999.4, 0, "999e+00"},
      {999.5, 0, "1e+03"},
      {-12345.678, 2, "-12.35e+03"},
      {1, 2, "1.00e+00"},
      {1000, 1, "1.0e+03"},
      {0.001, 3, "1.000e-03"},
      {0.5, 0, "500e-03"},
      {123456, 0, "123e+03"},
      {2.5, 0, "2e+00"},  // halfway, to even
      {3.5, 0, "4e+00"},
      {0.125, 1, "125.0e-03"},
      {1e21, 0, "1e+21"},
      {1e-300, 1, "1.0e-300"},
      {DBL_MAX, 2, "179.77e+306"},
      {5e-324, 2, "4.94e-324"},  // the smallest subnormal
      {0.1, 17, "100.00000000000000555e-03"},
      {0, 2, "0.00e+00"},
      {-0.0, 0, "-0e+00"},
      {HUGE_VAL, 3, "+Inf"},
      {-HUGE_VAL, 0, "-Inf"},
      {std::nan(""), 5, "NaN"},
  };
  for (const Case& c : cases) {
    std::string s = "x";
    AppendEngineering(&s, c.value, c.decimals);
    EXPECT_EQ(s, std::string("x") + c.text) << std::hexfloat << c.value << " " << c.decimals;
  }
}

// Digits without trailing zeros, and the power of ten of the first one.
struct Decimal {
  std::string digits;
  int power;
  bool operator==(const Decimal&) const = default;
};
Decimal normal(std::string digits, int power) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, power};
}

// The engineering form rounds where the exponent form with as many digits
// after the first as reach down to 10^(g - decimals) does, g being the
// value's power of ten brought down to a multiple of three; it writes the
// result with an exponent that is a multiple of three and a mantissa from 1
// to below 1000.
TEST(AppendEngineering, RoundsAsTheExponentForm) {
  std::mt19937_64 rng(21);
  char buf[80];
  for (int i = 0; i < 100000; ++i) {
    double v = i % 2 == 0
                   ? std::bit_cast<double>(rng())
                   : std::ldexp(static_cast<double>(rng() >> 20), -static_cast<int>(rng() % 80));
    if (!std::isfinite(v) || v == 0) continue;
    const int decimals = static_cast<int>(rng() % (kMaxDecimals + 1));
    std::string eng;
    AppendEngineering(&eng, v, decimals);
    SCOPED_TRACE(eng);
    const std::size_t e = eng.find('e');
    ASSERT_NE(e, std::string::npos);
    const int exponent = std::atoi(eng.c_str() + e + 1);
    ASSERT_EQ(exponent % 3, 0);
    const std::size_t sign = std::signbit(v) ? 1 : 0;
    ASSERT_EQ(eng.substr(0, sign), sign ? "-" : "");
    const std::string mantissa = eng.substr(sign, e - sign);
    const std::size_t point = decimals > 0 ? mantissa.find('.') : mantissa.size();
    ASSERT_NE(point, std::string::npos);
    ASSERT_EQ(mantissa.size() - point, decimals > 0 ? decimals + 1u : 0u);
    ASSERT_TRUE(point >= 1 && point <= 3 && mantissa[0] != '0');
    std::string eng_digits;
    for (char c : mantissa) {
      if (c != '.') eng_digits.push_back(c);
    }

    // The value's own power of ten, from more digits than can carry.
    std::snprintf(buf, sizeof buf, "%.40e", v);
    const int power = std::atoi(std::strchr(buf, 'e') + 1);
    const int group = power >= 0 ? power / 3 * 3 : -((-power + 2) / 3 * 3);
    std::string sci;
    AppendExponent(&sci, std::fabs(v), power - group + decimals);
    const std::size_t se = sci.find('e');
    std::string sci_digits;
    for (char c : sci.substr(0, se)) {
      if (c != '.') sci_digits.push_back(c);
    }
    ASSERT_EQ(normal(eng_digits, exponent + static_cast<int>(point) - 1),
              normal(sci_digits, std::atoi(sci.c_str() + se + 1)))
        << sci;
  }
}

TEST(AppendDisplayed, EngineeringForm) {
  std::string s;
  AppendDisplayed(&s, 12345.678, {Display::kEngineering, 2});
  EXPECT_EQ(s, "12.35e+03");
}

}  // namespace
}  // namespace kalk
