// The printed forms of a double.
#include "number_print.h"
#include "number_values.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kalk {
namespace {

// ---------------------------------------------------------------------------
// The result form
// ---------------------------------------------------------------------------

TEST(FormatResult, Examples) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {5, "5"},
      {3.5, "3.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100000, "100000"},
      {123456, "123456"},
      {999999, "999999"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {0.00001, "1e-05"},
      {9.5e-5, "9.5e-05"},
      {-2.5, "-2.5"},
      {-1e-5, "-1e-05"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1.5e-7, "1.5e-07"},
      {2.5e100, "2.5e+100"},
      {1e21, "1e+21"},
      {1e-300, "1e-300"},
      {100, "100"},
      {120000, "120000"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},
      {9007199254740992.0, "9.007199254740992e+15"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {kMinSubnormal, "5e-324"},
      {-kMinSubnormal, "-5e-324"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
      {NAN, "NaN"},
      {-NAN, "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatResult(c.value), c.text) << std::hexfloat << c.value;
  }
}

// Whole numbers below 10^6 are written by a path of their own, two digits
// at a time: every one of them, either sign, as printf writes it.
TEST(FormatResult, EveryWholeNumberBelowAMillion) {
  char want[16];
  char got[kResultMax];
  for (int n = 1; n < 1'000'000; ++n) {
    for (int sign : {1, -1}) {
      std::snprintf(want, sizeof want, "%d", sign * n);
      const char* end = WriteResult(got, sign * static_cast<double>(n));
      ASSERT_EQ(std::string_view(got, static_cast<std::size_t>(end - got)), want);
    }
  }
  EXPECT_EQ(FormatResult(1e6), "1e+06");
  EXPECT_EQ(FormatResult(999999.5), "999999.5");
}

TEST(FormatResult, AppendsToWhatIsThere) {
  std::string s = "= ";
  AppendResult(&s, 1e6);
  AppendResult(&s, -0.5);
  EXPECT_EQ(s, "= 1e+06-0.5");
}

// The significant digits and the power of ten of a printed result form,
// after checking that it keeps to the form's rules.
struct Printed {
  std::string digits;
  int power = 0;
};

::testing::AssertionResult readForm(const std::string& s, Printed* p) {
  std::size_t i = s[0] == '-' ? 1 : 0;
  std::size_t e = s.find('e');
  std::string mantissa = s.substr(i, e == std::string::npos ? std::string::npos : e - i);
  std::size_t point = mantissa.find('.');
  std::string whole = mantissa.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : mantissa.substr(point + 1);
  auto fail = [&](const char* why) { return ::testing::AssertionFailure() << s << ": " << why; };
  if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos ||
      fraction.find_first_not_of("0123456789") != std::string::npos) {
    return fail("not digits");
  }
  if (point != std::string::npos && (fraction.empty() || fraction.back() == '0')) {
    return fail("empty fraction or trailing zero");
  }
  if (e != std::string::npos) {
    if (whole.size() != 1 || whole == "0")
      return fail("exponent form needs one nonzero digit first");
    std::string exp = s.substr(e + 1);
    if (exp.size() < 3 || (exp[0] != '+' && exp[0] != '-') ||
        exp.find_first_not_of("0123456789", 1) != std::string::npos ||
        (exp.size() > 3 && exp[1] == '0')) {
      return fail("bad exponent");
    }
    p->digits = whole + fraction;
    p->power = std::stoi(exp);
    if (p->power >= -4 && p->power < 6) return fail("exponent form for a plain power");
    return ::testing::AssertionSuccess();
  }
  if (whole.size() > 1 && whole[0] == '0') return fail("leading zero");
  if (whole != "0") {
    p->power = static_cast<int>(whole.size()) - 1;
    p->digits = whole + fraction;
  } else {
    std::size_t nz = fraction.find_first_not_of('0');
    if (nz == std::string::npos) return fail("zero with a fraction");
    p->power = -1 - static_cast<int>(nz);
    p->digits = fraction.substr(nz);
  }
  p->digits.erase(p->digits.find_last_not_of('0') + 1);
  if (p->power < -4 || p->power >= 6) return fail("plain form for an exponent power");
  return ::testing::AssertionSuccess();
}

bool readsBack(const std::string& text, double v) {
  return bits(std::strtod(text.c_str(), nullptr)) == bits(v);
}

// The printed form reads back to v, and no decimal with one significant
// digit fewer does. Those that could are the two neighbours of v at that
// precision; printf's correctly rounded digits, one up and one down, cover
// both.
void checkShortest(double v) {
  std::string text = FormatResult(v);
  ASSERT_TRUE(readsBack(text, v)) << std::hexfloat << v << " printed as " << text;
  Printed p;
  ASSERT_TRUE(readForm(text, &p)) << std::hexfloat << v;
  int n = static_cast<int>(p.digits.size());
  double a = std::fabs(v);
  char buf[64];

  // Of the strings with n digits, the one nearest to v, when it reads back.
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, a);
  if (readsBack(buf, a)) {
    std::string nearest(buf, std::strchr(buf, 'e'));
    nearest.erase(std::remove(nearest.begin(), nearest.end(), '.'), nearest.end());
    ASSERT_EQ(p.digits, nearest) << std::hexfloat << v << " printed as " << text;
  }
  if (n == 1) return;

  std::snprintf(buf, sizeof buf, "%.*e", n - 2, a);
  char* e = std::strchr(buf, 'e');
  std::string d(buf, e);
  d.erase(std::remove(d.begin(), d.end(), '.'), d.end());
  std::uint64_t m = std::stoull(d);
  int scale = std::atoi(e + 1) - (n - 2);
  std::uint64_t lowest = 1;
  for (int i = 0; i < n - 2; ++i) lowest *= 10;
  std::uint64_t below = m - 1;
  int below_scale = scale;
  if (m == lowest) {  // 100 - 1 would lose a digit: the neighbour below is 999 at one power less
    below = 10 * m - 1;
    below_scale = scale - 1;
  }
  struct {
    std::uint64_t mantissa;
    int scale;
  } shorter[] = {{m, scale}, {m + 1, scale}, {below, below_scale}};
  for (const auto& s : shorter) {
    std::string candidate = std::to_string(s.mantissa) + "e" + std::to_string(s.scale);
    ASSERT_FALSE(readsBack(candidate, a))
        << std::hexfloat << v << " printed as " << text << ", but " << candidate << " is shorter";
  }
}

TEST(FormatResult, ShortestOfRandomBitPatterns) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < kRuns; ++i) {
    double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v) || v == 0) continue;
    checkShortest(v);
    if (HasFatalFailure()) return;
  }
}

// Short decimals come back as their own digits: a double holds any 15.
TEST(FormatResult, ShortestOfNiceValues) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> count(1, 15);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-307, 308);
  for (int i = 0; i < kRuns; ++i) {
    std::string digits;
    digits += static_cast<char>('1' + digit(rng) % 9);
    for (int k = count(rng); k > 1; --k) digits += static_cast<char>('0' + digit(rng));
    int power = i % 4 == 0 ? exponent(rng) : i % 40 - 20;
    std::string text = digits + "e" + std::to_string(power - static_cast<int>(digits.size()) + 1);
    double v = std::strtod(text.c_str(), nullptr);
    if (std::fabs(v) > DBL_MAX || v < DBL_MIN) continue;
    checkShortest(v);
    if (HasFatalFailure()) return;
    Printed p;
    ASSERT_TRUE(readForm(FormatResult(v), &p));
    digits.erase(digits.find_last_not_of('0') + 1);
    ASSERT_EQ(p.digits, digits) << text;
    ASSERT_EQ(p.power, power) << text;
  }
}

// ---------------------------------------------------------------------------
// The fixed forms
// ---------------------------------------------------------------------------

TEST(FormatFixed, Examples) {
  struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1e20, 6, "100000000000000000000.000000"},
      {1, 6, "1.000000"},
      {-2.5, 6, "-2.500000"},
      {0.0, 6, "0.000000"},
      {-0.0, 6, "-0.000000"},
      {-1e-7, 6, "-0.000000"},
      {5e-7, 6, "0.000000"},    // just below 5e-7 in binary
      {1.5e-6, 6, "0.000002"},  // just above
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {2.675, 2, "2.67"},  // 2.67499999...
      {-0.0, 2, "-0.00"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.1, 20, "0.10000000000000000555"},
      {kMinSubnormal, 6, "0.000000"},
      {kInf, 6, "+Inf"},
      {-kInf, 2, "-Inf"},
      {NAN, 6, "NaN"},
      {-NAN, 2, "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << std::hexfloat << c.value;
  }
  std::string max = FormatFixed(-DBL_MAX, 6);
  EXPECT_EQ(max.size(), 1 + 309 + 7u);
  EXPECT_EQ(max.substr(0, 18), "-17976931348623157");
  EXPECT_EQ(max.substr(max.size() - 8), "8.000000");
}

TEST(FormatFixed, ManyDecimalsOfTheSmallestSubnormal) {
  std::string s = "x";
  AppendFixed(&s, kMinSubnormal, 1100);
  ASSERT_EQ(s.size(), 1 + 2 + 1100u);
  EXPECT_EQ(s.substr(0, 3 + 323), "x0." + std::string(323, '0'));
  EXPECT_EQ(s.substr(3 + 323, 17), "49406564584124654");
}

// glibc's printf prints the exact binary value, rounded half to even.
TEST(FormatFixed, AgreesWithPrintf) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> whole(-2'000'000, 2'000'000);
  std::vector<char> buf(400);
  for (int i = 0; i < kRuns * 2 / 3; ++i) {
    double v;
    switch (i % 3) {
      case 0: v = std::bit_cast<double>(rng()); break;
      case 1:  // k / 2^j: among them the exact halfway cases of both forms
        v = std::ldexp(whole(rng), -static_cast<int>(rng() % 12) - 1);
        break;
      default:
        v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 90);
        break;
    }
    if (!std::isfinite(v)) continue;
    for (int decimals : {6, 2}) {
      std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
      ASSERT_EQ(FormatFixed(v, decimals), buf.data()) << std::hexfloat << v;
    }
  }
}

// Whole numbers take a shorter way; it must print what printf prints, at
// every number of decimals, on both sides of where it stops (10^15).
TEST(FormatFixed, WholeNumbersAgreeWithPrintf) {
  std::mt19937_64 rng(5);
  std::vector<double> values = {0.0,
                                -0.0,
                                1,
                                -1,
                                9,
                                10,
                                999999999999999,
                                1e15,
                                -1e15,
                                1e15 + 2,
                                9007199254740992.0,
                                123456789012345,
                                -500000500000};
  for (int i = 0; i < 2000; ++i) {
    double v = static_cast<double>(rng() >> (rng() % 64));
    values.push_back(i % 2 == 0 ? v : -v);
  }
  char buf[400];
  for (double v : values) {
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      ASSERT_EQ(FormatFixed(v, decimals), buf) << std::hexfloat << v << " " << decimals;
    }
  }
}

// The exponent form of the display mode "N sci".
TEST(AppendExponent, Examples) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1234.56, 3, "1.235e+03"}, {1234.56, 0, "1e+03"},     {0.000123456, 2, "1.23e-04"},
      {9.9999, 2, "1.00e+01"},  // rounding carries into the exponent
      {0.125, 1, "1.2e-01"},    // halfway, to even
      {0.375, 1, "3.8e-01"},     {1e-300, 3, "1.000e-300"}, {-DBL_MAX, 2, "-1.80e+308"},
      {0, 2, "0.00e+00"},        {-0.0, 0, "-0e+00"},       {0.1, 17, "1.00000000000000006e-01"},
      {HUGE_VAL, 3, "+Inf"},     {-HUGE_VAL, 0, "-Inf"},    {std::nan(""), 5, "NaN"},
  };
  for (const Case& c : cases) {
    std::string s = "x";
    AppendExponent(&s, c.value, c.decimals);
    EXPECT_EQ(s, std::string("x") + c.text) << std::hexfloat << c.value << " " << c.decimals;
  }
}

TEST(AppendExponent, AgreesWithPrintf) {
  std::mt19937_64 rng(17);
  char buf[64];
  for (int i = 0; i < kRuns / 3; ++i) {
    double v = i % 2 == 0
                   ? std::bit_cast<double>(rng())
                   : std::ldexp(static_cast<double>(rng() >> 20), -static_cast<int>(rng() % 40));
    if (!std::isfinite(v)) continue;
    int decimals = static_cast<int>(rng() % (kMaxDecimals + 1));
    std::snprintf(buf, sizeof buf, "%.*e", decimals, v);
    std::string s;
    AppendExponent(&s, v, decimals);
    ASSERT_EQ(s, buf) << std::hexfloat << v << " " << decimals;
  }
}

// The display mode "N sig": N significant digits, correctly rounded, as
// "%.Ng" without trailing zeros.
TEST(AppendSignificant, Examples) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, 12, "0.3"},
      {1234567, 12, "1234567"},
      {2598960, 12, "2598960"},
      {1e20, 12, "1e+20"},
      {2.0 / 3, 12, "0.666666666667"},
      {2.0 / 3, 3, "0.667"},
      {1e11, 12, "100000000000"},  // the exponent is N - 1: still plain
      {1e12, 12, "1e+12"},
      {100, 3, "100"},
      {100, 2, "1e+02"},
      {999.5, 3, "1e+03"},  // rounds up to the next power, and takes its form
      {99.95, 3, "100"},    // 99.9500000000000028...
      {0.0001, 3, "0.0001"},
      {0.00001234, 3, "1.23e-05"},
      {0.000099999, 2, "0.0001"},
      {2.5, 1, "2"},  // halfway, to even
      {3.5, 1, "4"},
      {-2.5, 1, "-2"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {2.675, 3, "2.67"},  // 2.67499999...
      {0.1, 17, "0.10000000000000001"},
      {1.0 / 3, 17, "0.33333333333333331"},
      {123456789, 17, "123456789"},
      {1e16, 17, "10000000000000000"},
      {DBL_MAX, 17, "1.7976931348623157e+308"},
      {DBL_MAX, 1, "2e+308"},
      {kMinSubnormal, 3, "4.94e-324"},
      {1e100, 5, "1e+100"},
      {-1234.5678, 6, "-1234.57"},
      {0, 12, "0"},
      {-0.0, 12, "-0"},
      {7, 0, "7"},                           // fewer than one digit: one
      {1.0 / 3, 40, "0.33333333333333331"},  // more than seventeen: seventeen
      {kInf, 12, "+Inf"},
      {-kInf, 3, "-Inf"},
      {NAN, 12, "NaN"},
  };
  for (const Case& c : cases) {
    std::string s = "=";
    AppendSignificant(&s, c.value, c.digits);
    EXPECT_EQ(s, std::string("=") + c.text) << std::hexfloat << c.value << " " << c.digits;
  }
}

// glibc's "%.Ng" rounds the exact binary value half to even and drops
// trailing zeros; every value and every N must print alike.
TEST(AppendSignificant, AgreesWithPrintf) {
  std::mt19937_64 rng(31);
  char buf[64];
  for (int i = 0; i < kRuns / 3; ++i) {
    double v;
    switch (i % 3) {
      case 0: v = std::bit_cast<double>(rng()); break;
      case 1:  // halfway cases of short digit strings
        v = std::ldexp(static_cast<double>(rng() % 2'000'000) - 1'000'000,
                       -static_cast<int>(rng() % 12));
        break;
      default:
        v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 90);
        break;
    }
    if (!std::isfinite(v)) continue;
    const int digits = 1 + static_cast<int>(rng() % kMaxSignificant);
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    std::string s;
    AppendSignificant(&s, v, digits);
    ASSERT_EQ(s, buf) << std::hexfloat << v << " " << digits;
  }
}

// Each display mode prints through its form; the default is the result form.
TEST(AppendDisplayed, EveryForm) {
  struct Case {
    double value;
    Display display;
    const char* text;
  } cases[] = {
      {1.0 / 3, {}, "0.3333333333333333"},
      {1e6, {}, "1e+06"},
      {1.0 / 3, {Display::kFixed, 2}, "0.33"},
      {500000500000, {Display::kFixed, 0}, "500000500000"},
      {114.99999999999999, {Display::kFixed, 2}, "115.00"},
      {1e21, {Display::kFixed, 1}, "1000000000000000000000.0"},
      {-0.0, {Display::kFixed, 3}, "-0.000"},
      {1234.56, {Display::kExponent, 3}, "1.235e+03"},
      {0.1 + 0.2, {Display::kSignificant, 12}, "0.3"},
      {HUGE_VAL, {Display::kFixed, 2}, "+Inf"},
      {std::nan(""), {Display::kExponent, 2}, "NaN"},
  };
  for (const Case& c : cases) {
    std::string s;
    AppendDisplayed(&s, c.value, c.display);
    EXPECT_EQ(s, c.text) << std::hexfloat << c.value;
  }
}

// Whole numbers below 2^64 in magnitude print in the base, every other
// value as the result form has it.
TEST(AppendInBase, WholeNumbersBelow2To64) {
  struct Case {
    double value;
    Display::Form form;
    const char* text;
  } cases[] = {
      {31, Display::kHex, "0x1f"},
      {15, Display::kOctal, "0o17"},
      {31, Display::kBinary, "0b11111"},
      {-31, Display::kHex, "-0x1f"},
      {0, Display::kHex, "0x0"},
      {-0.0, Display::kBinary, "-0b0"},
      {1e6, Display::kHex, "0xf4240"},
      {8, Display::kOctal, "0o10"},
      {18446744073709547520.0, Display::kHex, "0xfffffffffffff000"},
      {18446744073709547520.0, Display::kOctal, "0o1777777777777777770000"},
      {-9223372036854775808.0, Display::kHex, "-0x8000000000000000"},
      {9223372036854775808.0, Display::kBinary,
       "0b1000000000000000000000000000000000000000000000000000000000000000"},
      {18446744073709551616.0, Display::kHex, "1.8446744073709552e+19"},
      {-18446744073709551616.0, Display::kOctal, "-1.8446744073709552e+19"},
      {0.5, Display::kHex, "0.5"},
      {-2.25, Display::kBinary, "-2.25"},
      {4503599627370495.5, Display::kHex, "4.5035996273704955e+15"},
      {HUGE_VAL, Display::kHex, "+Inf"},
      {-HUGE_VAL, Display::kOctal, "-Inf"},
      {std::nan(""), Display::kBinary, "NaN"},
  };
  for (const Case& c : cases) {
    std::string s = "=";
    AppendDisplayed(&s, c.value, {c.form, 0});
    EXPECT_EQ(s, std::string("=") + c.text) << std::hexfloat << c.value;
  }
}

// ---------------------------------------------------------------------------
// The engineering form of the display mode "N eng"
// ---------------------------------------------------------------------------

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
void checkAsTheExponentForm(double v, int decimals) {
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

  // The value's own power of ten, from all of its exact digits, which
  // cannot carry.
  std::vector<char> buf(1000);
  std::snprintf(buf.data(), buf.size(), "%.800e", v);
  const int power = std::atoi(std::strchr(buf.data(), 'e') + 1);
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

TEST(AppendEngineering, RoundsAsTheExponentForm) {
  std::mt19937_64 rng(21);
  for (int i = 0; i < 100000; ++i) {
    double v = i % 2 == 0
                   ? std::bit_cast<double>(rng())
                   : std::ldexp(static_cast<double>(rng() >> 20), -static_cast<int>(rng() % 80));
    if (!std::isfinite(v) || v == 0) continue;
    checkAsTheExponentForm(v, static_cast<int>(rng() % (kMaxDecimals + 1)));
    if (HasFatalFailure()) return;
  }
}

// Next to a power of ten the value's own power is the hard part: a double
// just below one that no double holds has a 1 for its shortest digits.
TEST(AppendEngineering, NextToEveryPowerOfTen) {
  for (int k = -323; k <= 308; ++k) {
    const double nearest = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    for (double v : {std::nextafter(nearest, 0.0), nearest, std::nextafter(nearest, HUGE_VAL)}) {
      if (!std::isfinite(v)) continue;
      for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
        checkAsTheExponentForm(v, decimals);
        checkAsTheExponentForm(-v, decimals);
        if (HasFatalFailure()) return;
      }
    }
  }
  std::string s;
  AppendEngineering(&s, 1e24, 14);  // 999999999999999983222784
  EXPECT_EQ(s, "999.99999999999998e+21");
}

TEST(AppendDisplayed, EngineeringForm) {
  std::string s;
  AppendDisplayed(&s, 12345.678, {Display::kEngineering, 2});
  EXPECT_EQ(s, "12.35e+03");
}

}  // namespace
}  // namespace kalk
