// The number grammar of input tokens: ScanNumber and ParseNumber.
#include "number_read.h"
#include "number_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace kalk {
namespace {

// Decimal digits of a whole number, most significant first, for building
// exact values far beyond what a double literal can say.
std::string times(std::string digits, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    carry += static_cast<std::uint64_t>(*it - '0') * factor;
    *it = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  while (carry > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return digits;
}

std::string power(std::uint32_t base, int exponent) {
  std::string digits = "1";
  for (int i = 0; i < exponent; ++i) digits = times(digits, base);
  return digits;
}

// Lowers the last digit by one; the callers' numbers do not end in 0.
std::string lessOne(std::string digits) {
  --digits.back();
  return digits;
}

// ---------------------------------------------------------------------------
// The number grammar
// ---------------------------------------------------------------------------

struct Accepted {
  std::string token;
  double value;
};

void expectNumber(const std::string& token, double value) {
  double v = 12345;
  ASSERT_TRUE(ParseNumber(token, &v)) << token.substr(0, 80);
  if (std::isnan(value)) {
    EXPECT_TRUE(std::isnan(v)) << token << " gave " << v;
  } else {
    EXPECT_EQ(bits(v), bits(value))
        << token.substr(0, 80) << " gave " << std::hexfloat << v << " instead of " << value;
  }
}

void expectNoNumber(const std::string& token) {
  double v = 12345;
  EXPECT_FALSE(ParseNumber(token, &v)) << token.substr(0, 80);
  EXPECT_EQ(v, 12345) << "refusing " << token.substr(0, 80) << " changed the value";
}

void expectAccepted(const std::vector<Accepted>& cases) {
  for (const Accepted& c : cases) expectNumber(c.token, c.value);
}

void expectRefused(const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) expectNoNumber(token);
}

// Plain integers are read several digits at a time: every length around the
// 15 digits that take that path, each position holding a byte that is no
// digit but lies next to one, or is one with its high bit set.
TEST(ParseNumber, PlainIntegersOfEveryLengthAndPosition) {
  const std::string digits = "9876543210987654321";
  const char near_digits[] = {'/',    ':',    ' ',    'a',    '\x80', '\xb0',
                              '\xb9', '\xba', '\xf9', '\xfa', '\xff'};
  for (std::size_t length = 1; length <= 18; ++length) {
    const std::string token = digits.substr(0, length);
    SCOPED_TRACE(token);
    expectNumber(token, std::stod(token));
    expectNumber("-" + token, -std::stod(token));
    for (std::size_t at = 0; at < length; ++at) {
      for (char bad : near_digits) {
        std::string wrong = token;
        wrong[at] = bad;
        expectNoNumber(wrong);
      }
    }
  }
}

// The evaluator reads each token with ScanNumber straight from the line:
// the token ends at the first separator, and what follows it must not
// change the outcome, although the fast cases read differently with more
// bytes behind the token (four digits at a time, from_chars up to the end).
TEST(ScanNumber, ReadsTheTokenUpToItsSeparatorAlikeWhateverFollows) {
  struct Case {
    const char* text;
    std::size_t length;
    bool number;
    double value;
  } cases[] = {
      {"12 x", 2, true, 12},
      {"-7", 2, true, -7},
      {"+.5 1", 3, true, 0.5},
      {"1.5e3\t+", 5, true, 1500},
      {"5.", 2, true, 5},
      {".5e1 ", 4, true, 5},
      {"0x1p3 9", 5, true, 8},
      {"1_000\n", 5, true, 1000},
      {"3 4 x", 1, true, 3},
      {"1e", 2, false, 0},
      {"1e+ 2", 3, false, 0},
      {"inf 1", 3, true, kInf},
      {"-", 1, false, 0},
      {"+-5", 3, false, 0},
      {".", 1, false, 0},
      {"x 1", 1, false, 0},
      {"", 0, false, 0},
      {" 1", 0, false, 0},
      {"1e400 2", 5, false, 0},
      {"007", 3, true, 7},
      {"-0 ", 2, true, -0.0},
      {"5\v 1", 2, false, 0},
      {"5kg", 3, false, 0},
      {"123456789012345 ", 15, true, 123456789012345},
      {"1234567890123456", 16, true, 1234567890123456},
      {"99999999999999999999 ", 20, true, 1e20},
  };
  for (const Case& c : cases) {
    double v = 12345;
    const Scanned scanned = ScanNumber(c.text, &v);
    EXPECT_EQ(scanned.length, c.length) << c.text;
    EXPECT_EQ(scanned.number, c.number) << c.text;
    if (c.number) {
      EXPECT_EQ(bits(v), bits(c.value)) << c.text;
    } else {
      EXPECT_EQ(v, 12345) << c.text << ": a token that is no number changed the value";
    }
  }
  const std::string alphabet = "0123456789012345.eE+-_x \tinfa";
  const std::string tails[] = {"", " ", " 1234", "\t5.5e5", "\n0x1p1 7"};
  std::mt19937 rng(15);
  for (int round = 0; round < 200000; ++round) {
    std::string text(rng() % 24, ' ');
    for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
    double value = 0;
    const Scanned scanned = ScanNumber(text, &value);
    const std::string token = text.substr(0, scanned.length);
    ASSERT_EQ(token.find_first_of(" \t"), std::string::npos) << "'" << text << "'";
    ASSERT_TRUE(scanned.length == text.size() || text[scanned.length] == ' ' ||
                text[scanned.length] == '\t')
        << "'" << text << "'";
    for (const std::string& tail : tails) {
      double again = 0;
      const Scanned alone = ScanNumber(token + tail, &again);
      ASSERT_EQ(alone.length, token.size()) << "'" << token + tail << "'";
      ASSERT_EQ(alone.number, scanned.number) << "'" << token + tail << "' and '" << text << "'";
      if (scanned.number) {
        ASSERT_EQ(bits(again), bits(value)) << "'" << token + tail << "'";
      }
    }
  }
}

TEST(ParseNumber, DecimalForms) {
  expectAccepted({
      {"5", 5},
      {"5.", 5},
      {".5", 0.5},
      {"007.50", 7.5},
      {"+5", 5},
      {"-5", -5},
      {"-.25", -0.25},
      {"0", 0},
      {"1e3", 1000},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"1e-3", 0.001},
      {"1.5E-1", 0.15},
      {".5e1", 5},
      {"5.e1", 50},
      {"1e0003", 1000},
      {"123456789012345678", 123456789012345678.0},
      {"0.1", 0.1},
      {"3.14159", 3.14159},
      {"-2.5e-3", -0.0025},
  });
}

TEST(ParseNumber, HexadecimalForms) {
  expectAccepted({
      {"0x1p-2", 0.25},
      {"0x1.8p1", 3},
      {"0X1P2", 4},
      {"0xAbp0", 171},
      {"0xabP+1", 342},
      {"0x.8p1", 1},
      {"0x8.p0", 8},
      {"-0x1p0", -1},
      {"+0x1p0", 1},
      {"0x10p-4", 1},
      {"0x0p0", 0},
      {"-0x0p0", -0.0},
      {"0x1.fffffffffffffp1023", DBL_MAX},
      {"0x1p-1022", DBL_MIN},
      {"0x1p-1074", kMinSubnormal},
  });
}

// Whole numbers in hexadecimal, octal and binary, with underscores as the
// other forms allow them: exact, or refused rather than rounded. A
// hexadecimal float keeps its meaning.
TEST(ParseNumber, WholeNumberLiterals) {
  expectAccepted({
      {"0xff", 255},
      {"0XFF", 255},
      {"0xAbC", 2748},
      {"-0x1f", -31},
      {"+0x10", 16},
      {"0x1e5", 485},
      {"0x0", 0},
      {"-0x0", -0.0},
      {"0x000000000000000000000000000001", 1},
      {"0b1010", 10},
      {"0B11", 3},
      {"-0b1", -1},
      {"0o17", 15},
      {"0O777", 511},
      {"0x_ff", 255},
      {"0xf_f", 255},
      {"0b1_0_1_0", 10},
      {"0o_1_7", 15},
      {"0x1fffffffffffff", 9007199254740991.0},   // 53 bits
      {"0x20000000000000", 9007199254740992.0},   // 2^53
      {"0x3ffffffffffffe", 18014398509481982.0},  // 53 bits, the last one 0
      {"0xfffffffffffff800", 18446744073709549568.0},
      {"0x10000000000000000", 18446744073709551616.0},  // 2^64
      {"0b" + std::string(53, '1') + std::string(971, '0'), DBL_MAX},
      {"0x1p4", 16},  // still a float: 1 * 2^4
      {"0xffp3", 2040},
  });
  const std::vector<std::string> inexact = {
      "0x20000000000001",
      "0x3fffffffffffff",
      "-0x20000000000001",
      "0xffffffffffffffff",
      "0b1" + std::string(1024, '0'),
      "0o" + std::string(19, '7'),
  };
  expectRefused(inexact);
  for (const std::string& token : inexact) EXPECT_TRUE(IsInexactWholeLiteral(token)) << token;
  const std::vector<std::string> malformed = {
      "0b2",   "0o8",   "0xg",   "0b",      "0o",   "0x_",  "0x__1", "0xf_", "0b1__0",
      "0b_",   "0b1.0", "0o1e5", "0x1.8",   "00x1", "0bx1", "0b1 ",  "_0x1", "0x1_p0",
      "+-0x1", "0b-1",  "0xf f", "0x@F900", "0x`",  "0xG",  "0b/",
  };
  expectRefused(malformed);
  for (const std::string& token : malformed) EXPECT_FALSE(IsInexactWholeLiteral(token)) << token;
  for (const char* token : {"0x1p0", "12", "0xff", "1e400", "foo"}) {
    EXPECT_FALSE(IsInexactWholeLiteral(token)) << token;
  }
}

TEST(ParseNumber, Underscores) {
  expectAccepted({
      {"1_000", 1000},
      {"1_0_0_0", 1000},
      {"-1_000.000_5", -1000.0005},
      {"1_2.3_4e1_0", 12.34e10},
      {"1e-0_3", 0.001},
      {"0x_1p0", 1},
      {"0x1_0p0", 16},
      {"0xF_F.8p0", 255.5},
      {"0x.0_8p4", 0.5},
      {"0x1p1_0", 1024},
      {"0x_Ap-1", 5},
  });
  expectRefused({"_1",      "1_",      "1__0",    "1_.5",   "1._5",     "_.5",      "1e_5",
                 "1_e5",    "1e5_",    "1e+_5",   "1e_+5",  "-_1",      "+_1",      "0_x1p0",
                 "0x__1p0", "0x_p0",   "0x_.8p0", "0x1_p0", "0x1_.8p0", "0x1._8p0", "0x1p_1",
                 "0x1p1_",  "0x1p+_1", "_",       "1_000_"});
}

TEST(ParseNumber, Words) {
  expectAccepted({
      {"inf", kInf},
      {"Inf", kInf},
      {"INF", kInf},
      {"+inf", kInf},
      {"-inf", -kInf},
      {"infinity", kInf},
      {"Infinity", kInf},
      {"-INFINITY", -kInf},
      {"+InFiNiTy", kInf},
      {"nan", NAN},
      {"NaN", NAN},
      {"NAN", NAN},
      {"nAn", NAN},
  });
  expectRefused({"+nan", "-nan", "infin", "infinit", "infinityy", "in", "i", "n", "na", "nana",
                 "nan(1)", "nan1", "inf1", "1inf", "-infinit", "+-inf", "Inf.", "ınf"});
}

TEST(ParseNumber, SignedZero) {
  expectAccepted({
      {"-0", -0.0},
      {"-0.0", -0.0},
      {"-.0", -0.0},
      {"-0e5", -0.0},
      {"+0", 0.0},
      {"0e999999999999999999999", 0.0},
      {"-0e-999999999999999999999", -0.0},
      {"0.000e400", 0.0},
  });
}

TEST(ParseNumber, TooSmallBecomesZeroOrSubnormal) {
  expectAccepted({
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2.4e-324", 0.0},
      {"-2.4e-324", -0.0},
      {"2.5e-324", kMinSubnormal},
      {"-2.5e-324", -kMinSubnormal},
      {"5e-324", kMinSubnormal},
      {"4.9406564584124654e-324", kMinSubnormal},
      {"7.4e-324", kMinSubnormal},
      {"7.5e-324", 2 * kMinSubnormal},
      {"2.2250738585072009e-308", 0x0.fffffffffffffp-1022},
      {"2.2250738585072014e-308", DBL_MIN},
      {"1e-99999999999999999999", 0.0},
      {"1e-9223372036854775809", 0.0},
      {"-0.00000000000000000001e-400", -0.0},
      // Halfway between zero and the smallest subnormal goes to zero, the even one.
      {"0x1p-1075", 0.0},
      {"-0x1p-1075", -0.0},
      {"0x1.0000000000001p-1075", kMinSubnormal},
      {"0x3p-1075", 2 * kMinSubnormal},
      {"0x5p-1075", 2 * kMinSubnormal},
      {"0x1p-1100", 0.0},
      {"0x1p-99999999999999999999", 0.0},
      {"0xffffffffffffffffffffffffffffffffp-1200", 4 * kMinSubnormal},
  });
}

TEST(ParseNumber, TooLargeIsNoNumber) {
  expectAccepted({
      {"1e308", 1e308},
      {"-1e308", -1e308},
      {"1.7976931348623157e308", DBL_MAX},
      {"1.7976931348623158e308", DBL_MAX},
      {"0x1.fffffffffffff7ffp1023", DBL_MAX},
      {"0.0001e312", 1e308},
      {"100000000000000000000e288", 1e308},
  });
  expectRefused({"1e309", "-1e309", "1.8e308", "1.7976931348623159e308", "1e400",
                 "1e99999999999999999999", "1e9223372036854775808", "0.1e310", "0x1p1024",
                 "-0x1p1024", "0x1.fffffffffffff8p1023", "0x2p1023", "0x1p99999999999999999999",
                 "0x0.00000000000000001p1100"});
}

TEST(ParseNumber, RoundsToNearestEven) {
  // 2^53 + 1 lies halfway between two doubles; 2^53 + 3 as well.
  std::string zeros(800, '0');
  expectAccepted({
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993." + zeros, 9007199254740992.0},
      {"9007199254740993." + zeros + "1", 9007199254740994.0},
      {"9007199254740992.999999999999999999999", 9007199254740992.0},
      {"0x1.00000000000008p0", 1.0},
      {"0x1.00000000000018p0", 0x1.0000000000002p0},
      {"0x1.000000000000080000000000000000001p0", 0x1.0000000000001p0},
      {"0x1.00000000000007ffffffffffffffffffp0", 1.0},
  });
}

// ScanNumber forms a double itself when its mantissa and power of ten are
// both exact, and leaves every other decimal to from_chars: the cases on
// both sides of each of its limits.
TEST(ParseNumber, EitherSideOfTheExactConversion) {
  expectAccepted({
      {"-0.0", -0.0},
      {"0e5", 0.0},
      {"0e-400", 0.0},
      {"-0e999", -0.0},
      {"0.0000000000000000000000000", 0.0},
      // 2^53 is the largest mantissa taken; 2^53 + 1 is halfway, to even.
      {"9007199254740992", 9007199254740992.0},
      {"9007199254740993", 9007199254740992.0},
      {"900719925474099.3e1", 9007199254740992.0},
      {"9007199254740993e-1", 900719925474099.3},
      {"9007199254740991e22", 9007199254740991e22},
      {"9007199254740993e-22", 9007199254740993e-22},
      // 19 digits still fit the mantissa's word, 20 do not.
      {"1000000000000000000", 1e18},
      {"0.000000000000000001", 1e-18},
      {"1234567890123456789", 1234567890123456789.0},
      {"12345678901234567890", 12345678901234567890.0},
      {"1.2345678901234567890", 1.2345678901234567890},
      {"00000000000000000001", 1},
      {"10000000000000000000000e-22", 1},
      // Powers of ten a double holds, and the first it does not.
      {"1e22", 1e22},
      {"1e-22", 1e-22},
      {"1e23", 1e23},
      {"1e-23", 1e-23},
      {"123e21", 123e21},
      {"8.9e-23", 8.9e-23},
      {"3e-324", 0x1p-1074},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      // Runs of eight digits and more on either side of the point.
      {"12345678", 12345678},
      {"-12345678.5", -12345678.5},
      {"1234567.12345678", 1234567.12345678},
      {"0.123456789012345", 0.123456789012345},
      {"98765432109876543.25e-3", 98765432109876543.25e-3},
      // Underscores take the whole grammar's way, to the same values.
      {"1_000.000_5", 1000.0005},
      {"9_007_199_254_740_993", 9007199254740992.0},
      {"1e2_2", 1e22},
  });
  expectRefused({"1e", "1e+", ".", "-.", "1.2.3", "1e5.0", "12345678e", "1234567.x", "1__0"});
}

// Random decimals of 1 to 25 digits, with a point anywhere or none and an
// exponent from -30 to 30 or none, must read bit for bit as from_chars
// reads them, alone and followed by more of the line. Most take
// ScanNumber's own conversion, the rest from_chars itself. Mantissas near
// 2^53 and the powers of ten near 10^22 come often. KALK_DECIMAL_CASES
// sets the number of cases, as 10000000 for a full run.
TEST(ScanNumber, AgreesWithFromChars) {
  long cases = kRuns / 5;
  if (const char* text = std::getenv("KALK_DECIMAL_CASES")) cases = std::atol(text);
  std::mt19937_64 rng(28);
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string token;
  for (long i = 0; i < cases; ++i) {
    std::string digits;
    if (i % 4 == 0) {
      digits = std::to_string((std::uint64_t{1} << 53) - 64 + static_cast<unsigned>(below(129)));
      if (below(2) == 0) digits += std::string(static_cast<std::size_t>(below(4)), '0');
    } else {
      const int count = 1 + below(25);
      for (int k = 0; k < count; ++k) digits.push_back(static_cast<char>('0' + below(10)));
    }
    token.clear();
    if (const int sign = below(8); sign < 2) token.push_back(sign == 0 ? '-' : '+');
    const int point = below(static_cast<int>(digits.size()) + 4);
    if (point <= static_cast<int>(digits.size())) {
      token.append(digits, 0, static_cast<std::size_t>(point)).push_back('.');
      token.append(digits, static_cast<std::size_t>(point));
    } else {
      token += digits;
    }
    if (below(3) != 0) {
      const int e = i % 4 == 1 ? 18 + below(9) - (below(2) == 0 ? 44 : 0) : below(61) - 30;
      token += below(2) == 0 ? "e" : "E";
      if (e >= 0 && below(2) == 0) token.push_back('+');
      token += std::to_string(e);
    }
    const std::size_t sign = token[0] == '-' || token[0] == '+' ? 1 : 0;
    double want = 0;
    const auto [ptr, ec] = std::from_chars(token.data() + sign, token.data() + token.size(), want);
    ASSERT_TRUE(ec == std::errc() && ptr == token.data() + token.size()) << token;
    if (token[0] == '-') want = -want;

    double got = 0;
    ASSERT_TRUE(ParseNumber(token, &got)) << token;
    ASSERT_EQ(bits(got), bits(want))
        << token << " gave " << std::hexfloat << got << " for " << want;
    const std::string line = token + (i % 2 == 0 ? " 12345678" : "\t1.5");
    const Scanned in_line = ScanNumber(line, &got);
    ASSERT_TRUE(in_line.number) << line;
    ASSERT_EQ(in_line.length, token.size()) << line;
    ASSERT_EQ(bits(got), bits(want)) << line;
  }
}

// Exact decimal expansions of the halfway points at both ends of the range:
// the rounding must look at all of their several hundred digits.
TEST(ParseNumber, LongDigitStringsRoundExactly) {
  // 2^-1075 = 5^1075 / 10^1075, halfway between 0 and the smallest subnormal.
  std::string tiny = power(5, 1075);
  // (2^54 - 1) * 2^970, halfway between the largest double and 2^1024.
  std::string huge = times(times(power(2, 970), 134217727), 134217729);
  ASSERT_EQ(huge.size(), 309u);
  ASSERT_EQ(huge.substr(0, 20), "17976931348623158079");
  expectAccepted({
      {tiny + "e-1075", 0.0},
      {"-" + tiny + "e-1075", -0.0},
      {tiny + "1e-1076", kMinSubnormal},
      {lessOne(tiny) + "e-1075", 0.0},
      {"0." + tiny + "e" + std::to_string(static_cast<int>(tiny.size()) - 1075), 0.0},
      {lessOne(huge), DBL_MAX},
      {"-" + lessOne(huge) + ".999999999999999", -DBL_MAX},
  });
  expectRefused({huge, huge + ".0", "-" + huge, huge + "1e-1"});
}

// "0b101", "0x10", "0x1" and "0x1e5" stood here until the whole-number
// literals came (WholeNumberLiterals); every other form stays refused.
TEST(ParseNumber, RefusedForms) {
  expectRefused({"",        "+",      "-",      ".",     "+.",        "-.",     "e5",      ".e5",
                 "e",       "1e",     "1e+",    "1e-",   "1.2.3",     "1..2",   "0b102",   "5kg",
                 "0x10g",   "0x",     "0X",     "0x1.",  "0x1.8",     "0xp0",   "0x.p0",   "0x1p",
                 "0x1p+",   "0x1g",   "0x1p0x", "0x1pa", "0x1p1.0",   "0x1e5.", "-0x",     "1x",
                 "++1",     "+-1",    "--1",    "-+1",   "1e++1",     "1e5.0",  "1.5e3.0", "1,5",
                 " 1",      "1 ",     "1\v",    "\t1",   "1\xc2\xa0", "1d",     "1f",      "1L",
                 "0x0x1p0", "00x1p0", "1e1e1",  "1p3",   "E5",        "x",      "\xd9\xa1"});
  expectNoNumber(std::string("1\0", 2));
  expectNoNumber(std::string("\0", 1));
}

// Tokens of any length: a mantissa of 100 million digits is still read to
// the end, and its value decides.
TEST(ParseNumber, VeryLongTokens) {
  const std::size_t n = 100'000'000;
  const std::string ones(n, '1');
  expectNoNumber(ones);
  expectNoNumber(ones + "x");
  expectNoNumber("0x" + ones + "p0");
  {
    std::string underscored;
    underscored.reserve(2 * n + 1);
    for (std::size_t i = 0; i < n; ++i) underscored += "1_";
    underscored += '1';
    expectNoNumber(underscored);
  }
  const std::string zeros(n, '0');
  expectNumber("0." + zeros + "1", 0.0);
  expectNumber("-0." + zeros + "1", -0.0);
  expectNumber("0." + zeros + "1e100000000", 0.1);
  expectNumber(zeros + "1", 1.0);
  expectNumber("0x1" + zeros + "p-400000000", 1.0);
  expectNumber("0x0." + zeros + "1p400000004", 1.0);
}

// Every line gives the float64 bits and a decimal string; the bits of
// infinity mark a value too large.
TEST(ParseNumber, ParseNumberFxxTestData) {
  const std::filesystem::path dir = std::filesystem::path(KALK_TESTDATA_DIR) / "parse-number-fxx";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
  int files = 0;
  int failures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    ++files;
    std::ifstream in(entry.path());
    ASSERT_TRUE(in) << entry.path();
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
      ++lines;
      ASSERT_GT(line.size(), 31u) << entry.path() << ":" << lines;
      std::uint64_t want = std::stoull(line.substr(14, 16), nullptr, 16);
      std::string text = line.substr(31);
      // The same string with an underscore between every two digits, and
      // signed, must give the same bits.
      std::string underscored;
      for (char c : text) {
        if (!underscored.empty() && c >= '0' && c <= '9' && underscored.back() >= '0' &&
            underscored.back() <= '9') {
          underscored += '_';
        }
        underscored += c;
      }
      const std::uint64_t sign = std::uint64_t{1} << 63;
      struct Variant {
        std::string token;
        std::uint64_t bits;
      } variants[] = {
          {text, want}, {underscored, want}, {"+" + text, want}, {"-" + text, want | sign}};
      for (const Variant& variant : variants) {
        double v = 0;
        bool ok = ParseNumber(variant.token, &v);
        bool good = want == 0x7FF0000000000000 ? !ok : ok && bits(v) == variant.bits;
        if (!good && ++failures <= 20) {
          ADD_FAILURE() << entry.path().filename() << ":" << lines << ": " << variant.token
                        << (ok ? " gave " : " was refused") << std::hexfloat << (ok ? v : 0.0);
        }
      }
    }
    EXPECT_GT(lines, 0) << entry.path() << " holds no lines";
  }
  EXPECT_GT(files, 0) << "no .txt files in " << dir;
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kalk
