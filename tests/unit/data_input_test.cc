/*
 * Feeds lines of data to a DataInput tied to a calculator and checks what reaches the stack, what
 * goes to the failure stream and where reading ends. Most rows build their options with small
 * helpers, then pass an optional header line followed by the data lines, all against a fresh
 * calculator, so no state carries from row to row. A counter held by the test supplies the line
 * numbers that messages show, so it has to be advanced before each call. The last test covers the
 * step before this, turning option text into a field number, a field name or a delimiter.
 */
#include "data_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc.h"
#include "calc_cases.h"
#include "memout.h"

namespace kalk {
namespace {

// Lines read by a DataInput: what they push, what they say, where the data
// ends and how many missing values were skipped.
struct ReadCase {
  const char* name;
  DataOptions options;
  std::vector<const char*> lines;  ///< after the header, when `header` is set
  Values stack;
  const char* err;
  // Counts within `lines`, so a header is left out, whereas the line numbers in `err` do count it.
  std::size_t refused_at = 0;  ///< the line (from 1) that ended the data; 0: none
  // Counts fields rather than lines: "1 NA NaN 2 n/a" read with every field alone gives 3.
  std::size_t skipped = 0;
  const char* header = nullptr;
};

// An `n` of 0 takes every field of the line. A `delimiter` of 0 splits at runs of blanks, so "
// 2\t20" has 20 as its second field and no empty field in front.
DataOptions field(std::size_t n, char delimiter = 0, bool skip = false) {
  DataOptions o;
  o.field = n;
  o.delimiter = delimiter;
  o.skip_missing = skip;
  return o;
}

// A name means nothing until a header line has been read, so rows using this also set `header`.
DataOptions named(const char* name, char delimiter = 0) {
  DataOptions o;
  o.field_name = name;
  o.delimiter = delimiter;
  return o;
}

// Values read before a refusal stay on the stack: "1;x;2" leaves 1. A field must be one number as
// a whole, so "1 2" between commas is refused. With skipping on, a nan counts as missing; without
// it, it is pushed as a value. Refusals of a word name -n when every field is read and -f when one
// is chosen.
TEST(DataInput, ReadsTheFieldAndRefusesWhatIsNoNumber) {
  const double nan = std::nan("");
  const ReadCase cases[] = {
      {"the field of blank-split lines",
       field(2),
       {"1 10 x", " 2\t20", "3   30  "},
       {10, 20, 30},
       ""},
      {"every field", field(0, ','), {"1,2", "3"}, {1, 2, 3}, ""},
      {"quotes", field(2, ','), {"\"a,b\",\"2.5\""}, {2.5}, ""},
      {"number forms", field(1), {"1e3", "0x10", "-inf", "1_000"}, {1000, 16, -HUGE_VAL, 1000}, ""},
      {"NaN is a value without skipping", field(1), {"nan"}, {nan}, ""},
      {"blank lines hold nothing", field(2, ','), {"", "  ", "1,2"}, {2}, ""},
      {"no such field", field(3), {"1 2 3", "4 5"}, {3}, "line 2: error: no field 3\n", 2},
      {"a word",
       field(1),
       {"1", "-", "2"},
       {1},
       "line 2: -: error: not a number; -f takes numbers only\n",
       2},
      {"a word among every field",
       field(0, ';'),
       {"1;x;2"},
       {1},
       "line 1: x: error: not a number; -n takes numbers only\n",
       1},
      {"two numbers in one field",
       field(1, ','),
       {"1 2,3"},
       {},
       "line 1: 1 2: error: not a number; -f takes numbers only\n",
       1},
      {"an empty field",
       field(2, ','),
       {"1,"},
       {},
       "line 1: error: an empty field; -f takes numbers only, --skip-na skips missing values\n",
       1},
      {"a missing value",
       field(1),
       {"N/A"},
       {},
       "line 1: N/A: error: a missing value; -f takes numbers only, --skip-na skips missing "
       "values\n",
       1},
      {"missing values skipped",
       field(2, ',', true),
       {"a,1", "b,", "c,NA", "d,nan", "e,null", "f,3"},
       {1, 3},
       "",
       0,
       4},
      {"missing values skipped among every field",
       field(0, 0, true),
       {"1 NA NaN 2 n/a"},
       {1, 2},
       "",
       0,
       3},
      {"a word is still refused when skipping",
       field(1, 0, true),
       {"NA", "x"},
       {},
       "line 2: x: error: not a number; -f takes numbers only\n",
       2,
       1},
      {"by name", named("qty"), {"1 2 3", "4 5 6"}, {3, 6}, "", 0, 0, "id price qty"},
      {"by a quoted name", named("price", ','), {"1,2"}, {2}, "", 0, 0, "\"id\",\"price\""},
      {"the first name after a byte order mark",
       named("id", ','),
       {"1,2"},
       {1},
       "",
       0,
       0,
       "\xEF\xBB\xBFid,price"},
      {"a doubled quote in a quoted name stands for one",
       named("size \"in\"", ','),
       {"1,2"},
       {2},
       "",
       0,
       0,
       "id,\"size \"\"in\"\"\""},
      {"the first of two equal names", named("a"), {"1 2"}, {1}, "", 0, 0, "a a"},
      {"a name the header lacks",
       named("total"),
       {"1 2"},
       {},
       "line 1: error: the header has no field named total\n",
       0,
       0,
       "id price"},
      {"a name is escaped in the message",
       named("t\x1b"),
       {},
       {},
       "line 1: error: the header has no field named t\\x1b\n",
       0,
       0,
       "a"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemOut out, err;
    auto calc = NewCalc(out.file());
    calc->SendFailuresTo(err.file());
    std::uint64_t line = 0;
    // Captured by reference, so a message shows the counter's value at the time of the call.
    calc->SetLineSource([&line] { return line; });
    DataInput data(*calc, c.options);
    bool header_ok = true;
    if (c.header != nullptr) {
      line = 1;
      header_ok = data.Header(c.header);
    }
    std::size_t refused_at = 0;
    // After a failed header no data line is read, so `refused_at` stays 0 and the stack stays
    // empty.
    for (std::size_t i = 0; header_ok && i < c.lines.size(); ++i) {
      ++line;
      const Outcome o = data.Line(c.lines[i]);
      if (o != Outcome::kContinue) {
        EXPECT_EQ(o, Outcome::kRefused);
        refused_at = i + 1;
        break;
      }
    }
    // Compared with SameValues because a row expects NaN, which is unequal to itself under ==.
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
    EXPECT_EQ(err.Take(), c.err);
    EXPECT_EQ(refused_at, c.refused_at);
    EXPECT_EQ(calc->skipped_missing, c.skipped);
    EXPECT_EQ(out.Take(), "");
  }
}

TEST(DataInput, ALineOfManyFieldsIsReadInPlace) {
  std::string line;
  for (int i = 0; i < 100000; ++i) line += "1,";
  // The 100001st field ends with the line instead of a delimiter, and it alone is pushed.
  line += "7";
  MemOut out;
  auto calc = NewCalc(out.file());
  DataInput data(*calc, field(100001, ','));
  EXPECT_EQ(data.Line(line), Outcome::kContinue);
  EXPECT_TRUE(SameValues(calc->stack.values(), {7}));
}

// With a header, text that reads as a number is still a number: "3" is field 3 and "-0" is out of
// range, while "+3" is taken as a name. 18446744073709551617 is 2^64 + 1, which would pass as
// field 1 if it wrapped in 64 bits.
TEST(DataInput, FieldAndDelimiterOptions) {
  struct Case {
    const char* text;
    bool header;
    bool ok;
    std::size_t field;
    const char* name;
    const char* error;
  } fields[] = {
      {"1", false, true, 1, "", ""},
      {"2147483647", false, true, 2147483647, "", ""},
      {"0", false, false, 0, "", "fields are numbered from 1 to 2147483647"},
      {"-1", false, false, 0, "", "fields are numbered from 1 to 2147483647"},
      {"-0", true, false, 0, "", "fields are numbered from 1 to 2147483647"},
      {"2147483648", false, false, 0, "", "fields are numbered from 1 to 2147483647"},
      {"18446744073709551617", true, false, 0, "", "fields are numbered from 1 to 2147483647"},
      {"", true, false, 0, "", "a field's number or name is empty"},
      {"qty", false, false, 0, "", "a field's name needs -H, whose header line names the fields"},
      {"qty", true, true, 0, "qty", ""},
      {"3", true, true, 3, "", ""},
      {"+3", true, true, 0, "+3", ""},
  };
  for (const Case& c : fields) {
    SCOPED_TRACE(c.text);
    // Starting from default options shows that a refused text leaves both field and name unset.
    DataOptions o;
    std::string error;
    EXPECT_EQ(ReadFieldOption(c.text, c.header, &o, &error), c.ok);
    EXPECT_EQ(o.field, c.field);
    EXPECT_EQ(o.field_name, c.name);
    EXPECT_EQ(error, c.error);
  }
  // A delimiter is a single byte, so the two-byte "\xc2\xa7" is refused. Backslash and t together
  // stand for a tab, yet a lone backslash is itself a delimiter. The double quote is refused,
  // since it encloses fields.
  struct Delimiter {
    const char* text;
    bool ok;
    char delimiter;
  } delimiters[] = {
      {",", true, ','},
      {"\t", true, '\t'},
      {"\\t", true, '\t'},
      {" ", true, ' '},
      {";", true, ';'},
      {"", false, 0},
      {",,", false, 0},
      {"\xc2\xa7", false, 0},
      {"\"", false, 0},
      {"\\", true, '\\'},
      {"\\n", false, 0},
      // Lines end at these, so they never split one.
      {"\n", false, 0},
      {"\r", false, 0},
  };
  for (const Delimiter& d : delimiters) {
    SCOPED_TRACE(d.text);
    DataOptions o;
    std::string error;
    EXPECT_EQ(ReadDelimiterOption(d.text, &o, &error), d.ok);
    EXPECT_EQ(o.delimiter, d.delimiter);
    // A message is set exactly when the text is refused.
    EXPECT_EQ(error.empty(), d.ok);
  }
}

}  // namespace
}  // namespace kalk
