#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalk {
namespace {

using Words = std::vector<std::string>;

// Puts each word in brackets so that empty words and words with blanks can be told apart in a
// failure trace: {"", "2 3 +"} becomes "[][2 3 +]". No words at all give an empty string.
std::string joined(const Words& words) {
  std::string s;
  for (const std::string& w : words) s += "[" + w + "]";
  return s;
}

// kalk's own table, bound to fresh variables for each case.
struct Options {
  // These start out false, so a true value after parsing can only come from the command line.
  bool batch = false, debug = false, version = false, help = false;
  // Must equal kDefault, which the cases without a config option expect to find here unchanged.
  // The same path in the table below is a separate copy, used for the help text.
  std::string config = "/home/u/.kalk.lua";
  // Stays empty when no display option takes effect, as when "--" comes before "--fix=2".
  std::string display;  ///< "fix<N>" or "sci<N>" for the display options given last
  // A row for a boolean sets the first pointer, one for a text the second, and a number row leaves
  // both null and gives a callback with its lowest and highest value. A letter of 0 means the
  // option has only its long name. The rows are deliberately not in alphabetical order, which lets
  // the summary test see the sorting. Row 4 has to stay the config option, since a later test
  // changes it by index.
  std::vector<OptionSpec> table{
      {"batchmode", 'b', "batch mode", &batch, nullptr, ""},
      {"debug", 'd', "debug mode", &debug, nullptr, ""},
      {"version", 'v', "show version", &version, nullptr, ""},
      {"help", 'h', "show usage", &help, nullptr, ""},
      {"config", 'c', "config file (lua format)", nullptr, &config, "/home/u/.kalk.lua"},
      {"fix", 0, "print results with this many decimals (0 to 17)", nullptr, nullptr, "",
       [this](int n) { display = "fix" + std::to_string(n); }, 0, 17},
      {"sci", 0, "print results in exponent form with this many decimals (0 to 17)", nullptr,
       nullptr, "", [this](int n) { display = "sci" + std::to_string(n); }, 0, 17},
  };
  // Has to be spelled out: declaring any copy constructor, even a deleted one, suppresses the
  // implicit default constructor that "Options o;" needs.
  Options() = default;
  Options(const Options&) = delete;  // the table points into this object
};

// What config holds when the command line leaves it alone; keep it the same as the initial value
// in Options.
constexpr const char* kDefault = "/home/u/.kalk.lua";

// One command line that must parse, with the state expected afterwards. The four booleans are
// positional in the rows, in the order batch, debug, version, help, and args holds the words left
// over as arguments.
struct Accepted {
  Words argv;
  bool batch, debug, version, help;
  std::string config;
  Words args;
};

TEST(ParseOptions, AcceptedCommandLines) {
  // Some rows worth tracing: in "-bd=0" the value belongs to the last letter, so batch is true and
  // debug false. In "-cbd" the letter c takes the rest of the word, giving config "bd" and setting
  // neither boolean. In "-d -- -b -- --config" only the first "--" is dropped; the second is
  // already an argument. In "-c -- -d" the "--" is the value of c, so it does not end the options
  // and -d still counts.
  const Accepted cases[] = {
      {{}, false, false, false, false, kDefault, {}},
      {{"2", "3", "+"}, false, false, false, false, kDefault, {"2", "3", "+"}},
      // Every word is examined, also after leftover arguments.
      {{"2", "3", "+", "-d"}, false, true, false, false, kDefault, {"2", "3", "+"}},
      {{"1", "-c", "x.lua", "2", "--debug", "3"},
       false,
       true,
       false,
       false,
       "x.lua",
       {"1", "2", "3"}},
      {{"-bd", "1", "2", "3", "+"}, true, true, false, false, kDefault, {"1", "2", "3", "+"}},
      {{"-db"}, true, true, false, false, kDefault, {}},
      {{"-bdvh"}, true, true, true, true, kDefault, {}},
      {{"--batchmode", "--debug", "--version", "--help"}, true, true, true, true, kDefault, {}},
      {{"-v", "-h"}, false, false, true, true, kDefault, {}},
      // A lone "-" is the subtraction operator, "--" ends the options.
      {{"5", "3", "-"}, false, false, false, false, kDefault, {"5", "3", "-"}},
      {{"--", "-5", "3", "+"}, false, false, false, false, kDefault, {"-5", "3", "+"}},
      {{"5", "--", "-3", "+"}, false, false, false, false, kDefault, {"5", "-3", "+"}},
      {{"-d", "--", "-b", "--", "--config"},
       false,
       true,
       false,
       false,
       kDefault,
       {"-b", "--", "--config"}},
      {{"-", "--"}, false, false, false, false, kDefault, {"-"}},
      {{"", "a-b", "2 3 +"}, false, false, false, false, kDefault, {"", "a-b", "2 3 +"}},
      // "=value" on booleans; a separate word is never a boolean's value.
      {{"--debug=false"}, false, false, false, false, kDefault, {}},
      {{"--debug=true"}, false, true, false, false, kDefault, {}},
      {{"-b=false"}, false, false, false, false, kDefault, {}},
      {{"-d=1"}, false, true, false, false, kDefault, {}},
      {{"-bd=0"}, true, false, false, false, kDefault, {}},
      {{"--debug", "false"}, false, true, false, false, kDefault, {"false"}},
      {{"-b", "0"}, true, false, false, false, kDefault, {"0"}},
      // Repeats: the last one wins.
      {{"-d", "--debug=false"}, false, false, false, false, kDefault, {}},
      {{"--debug=false", "-d"}, false, true, false, false, kDefault, {}},
      {{"-b", "-b"}, true, false, false, false, kDefault, {}},
      {{"-c", "a", "--config=b"}, false, false, false, false, "b", {}},
      {{"--config=b", "-ca"}, false, false, false, false, "a", {}},
      // The forms of a text value.
      {{"--config=/tmp/x.lua"}, false, false, false, false, "/tmp/x.lua", {}},
      {{"--config", "/tmp/x.lua"}, false, false, false, false, "/tmp/x.lua", {}},
      {{"-c/tmp/x.lua"}, false, false, false, false, "/tmp/x.lua", {}},
      {{"-c=/tmp/x.lua"}, false, false, false, false, "/tmp/x.lua", {}},
      {{"-c", "/tmp/x.lua"}, false, false, false, false, "/tmp/x.lua", {}},
      {{"--config="}, false, false, false, false, "", {}},
      {{"-c="}, false, false, false, false, "", {}},
      {{"--config=a=b"}, false, false, false, false, "a=b", {}},
      {{"-c==x"}, false, false, false, false, "=x", {}},
      {{"--config", ""}, false, false, false, false, "", {}},
      {{"-bcpath"}, true, false, false, false, "path", {}},
      {{"-cbd"}, false, false, false, false, "bd", {}},
      {{"-bc", "p", "q"}, true, false, false, false, "p", {"q"}},
      // The next word is the value whatever it looks like.
      {{"--config", "-d"}, false, false, false, false, "-d", {}},
      {{"-c", "--debug", "x"}, false, false, false, false, "--debug", {"x"}},
      {{"-c", "-"}, false, false, false, false, "-", {}},
      {{"-c", "--", "-d"}, false, true, false, false, "--", {}},
      {{"--config", "---"}, false, false, false, false, "---", {}},
  };
  for (const Accepted& c : cases) {
    // All rows share one test, so the trace is what names the failing command line.
    SCOPED_TRACE(joined(c.argv));
    Options o;
    const ParseResult r = ParseOptions(o.table, c.argv);
    // Stops the test at the first refused row and prints the parser's message, as the values
    // compared below mean little after a refusal.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(o.batch, c.batch);
    EXPECT_EQ(o.debug, c.debug);
    EXPECT_EQ(o.version, c.version);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.config, c.config);
    EXPECT_EQ(r.args, c.args);
  }
}

// The display options: "=N" or the next word, the last one given wins.
TEST(ParseOptions, DisplayOptions) {
  // The callbacks write the option's name and number into display, so one string shows both which
  // option came last and what number it received. "--fix=02" is expected as "fix2" because the
  // callback gets the integer 2, not the text.
  struct Case {
    Words argv;
    std::string display;
    Words args;
  } cases[] = {
      {{"--fix=2", "1", "3", "/"}, "fix2", {"1", "3", "/"}},
      {{"--fix", "0", "+"}, "fix0", {"+"}},
      {{"--sci=17"}, "sci17", {}},
      {{"--fix=02"}, "fix2", {}},
      {{"--fix=2", "--sci=3"}, "sci3", {}},
      {{"--sci=3", "--fix=2"}, "fix2", {}},
      {{"-b", "--fix", "5", "-d"}, "fix5", {}},
      {{"--", "--fix=2"}, "", {"--fix=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.argv));
    Options o;
    const ParseResult r = ParseOptions(o.table, c.argv);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(o.display, c.display);
    EXPECT_EQ(r.args, c.args);
  }
}

// Tries each spelling in both the long and the short form, since "=value" can follow either.
TEST(ParseOptions, EverySpellingOfABoolean) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    for (const std::string& word : {std::string("--batchmode=") + t, std::string("-b=") + t}) {
      SCOPED_TRACE(word);
      Options o;
      EXPECT_TRUE(ParseOptions(o.table, {word}).ok);
      EXPECT_TRUE(o.batch);
    }
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    for (const std::string& word : {std::string("--batchmode=") + f, std::string("-b=") + f}) {
      SCOPED_TRACE(word);
      Options o;
      // The leading -b sets batch to true first. Without it batch would be false from the start,
      // and a false spelling that was accepted but ignored would still pass.
      EXPECT_TRUE(ParseOptions(o.table, {"-b", word}).ok);
      EXPECT_FALSE(o.batch);
    }
  }
}

// A command line that must be refused, with the complete message expected for it.
struct Refused {
  Words argv;
  std::string error;
};

TEST(ParseOptions, ErrorMessages) {
  const Refused cases[] = {
      {{"--foo"}, "unknown flag: --foo"},
      {{"--foo=bar"}, "unknown flag: --foo"},
      {{"1", "2", "--nope"}, "unknown flag: --nope"},
      {{"--b"}, "unknown flag: --b"},
      {{"--Debug"}, "unknown flag: --Debug"},
      {{"--deb"}, "unknown flag: --deb"},
      {{"--debugx=1"}, "unknown flag: --debugx"},
      {{"5", "-3", "+"}, "unknown shorthand flag: '3' in -3"},
      {{"-5.5"}, "unknown shorthand flag: '5' in -5.5"},
      {{"-bx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-bxd"}, "unknown shorthand flag: 'x' in -xd"},
      {{"-batchmode"}, "unknown shorthand flag: 'a' in -atchmode"},
      {{"-B"}, "unknown shorthand flag: 'B' in -B"},
      {{"-=x"}, "unknown shorthand flag: '=' in -=x"},
      {{"-b-"}, "unknown shorthand flag: '-' in --"},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'"},
      {{"-\""}, "unknown shorthand flag: '\"' in -\""},
      // The rest of the word is from outside too: escaped like the letter.
      {{"-\t"}, "unknown shorthand flag: '\\t' in -\\t"},
      // A letter outside ASCII is named whole; a stray byte is escaped.
      {{"-b\xc3\xa9x"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9x"},
      {{"-\xe6\x97\xa5"}, "unknown shorthand flag: '\xe6\x97\xa5' in -\xe6\x97\xa5"},
      {{"-\xff"}, "unknown shorthand flag: '\\xff' in -\\xff"},
      {{"-\xc3"}, "unknown shorthand flag: '\\xc3' in -\\xc3"},
      {{"--config"}, "flag needs an argument: --config"},
      {{"-d", "--config"}, "flag needs an argument: --config"},
      {{"-c"}, "flag needs an argument: 'c' in -c"},
      {{"-bc"}, "flag needs an argument: 'c' in -c"},
      {{"x", "-dbc"}, "flag needs an argument: 'c' in -c"},
      {{"---"}, "bad flag syntax: ---"},
      {{"---debug"}, "bad flag syntax: ---debug"},
      {{"--="}, "bad flag syntax: --="},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--debug=maybe"},
       "invalid argument \"maybe\" for \"-d, --debug\" flag: parsing \"maybe\": not a valid "
       "boolean"},
      {{"--debug="},
       "invalid argument \"\" for \"-d, --debug\" flag: parsing \"\": not a valid boolean"},
      {{"-b=yes"},
       "invalid argument \"yes\" for \"-b, --batchmode\" flag: parsing \"yes\": not a valid "
       "boolean"},
      {{"-vd=no"},
       "invalid argument \"no\" for \"-d, --debug\" flag: parsing \"no\": not a valid boolean"},
      {{"--help=tRUE"},
       "invalid argument \"tRUE\" for \"-h, --help\" flag: parsing \"tRUE\": not a valid boolean"},
      {{"-v=\"1\"\n"},
       "invalid argument \"\\\"1\\\"\\n\" for \"-v, --version\" flag: parsing \"\\\"1\\\"\\n\": "
       "not a valid boolean"},
      // Number options take whole numbers in their range, and nothing else.
      {{"--fix=18"},
       "invalid argument \"18\" for \"--fix\" flag: parsing \"18\": not a whole number from 0 to "
       "17"},
      {{"--sci=-1"},
       "invalid argument \"-1\" for \"--sci\" flag: parsing \"-1\": not a whole number from 0 to "
       "17"},
      {{"--fix", "two"},
       "invalid argument \"two\" for \"--fix\" flag: parsing \"two\": not a whole number from 0 to "
       "17"},
      {{"--fix=2.5"},
       "invalid argument \"2.5\" for \"--fix\" flag: parsing \"2.5\": not a whole number from 0 to "
       "17"},
      {{"--fix="},
       "invalid argument \"\" for \"--fix\" flag: parsing \"\": not a whole number from 0 to 17"},
      {{"--fix=99999999999"},
       "invalid argument \"99999999999\" for \"--fix\" flag: parsing \"99999999999\": "
       "not a whole number from 0 to 17"},
      {{"1", "2", "--fix"}, "flag needs an argument: --fix"},
      // They have no letter: a zero byte names none.
      {{std::string("-\0", 2)}, "unknown shorthand flag: '\\x00' in -\\x00"},
      // A word from outside shows escaped and, when long, its start.
      {{"--\x1b]2;x\a"}, "unknown flag: --\\x1b]2;x\\a"},
      {{"---\x1b[2J"}, "bad flag syntax: ---\\x1b[2J"},
      {{"--" + std::string(100, 'z')}, "unknown flag: --" + std::string(60, 'z') + "..."},
      {{"--fix=" + std::string(100, '7')},
       "invalid argument \"" + std::string(60, '7') + "\"... for \"--fix\" flag: parsing \"" +
           std::string(60, '7') + "\"...: not a whole number from 0 to 17"},
      // The first error is the one reported.
      {{"--foo", "-x"}, "unknown flag: --foo"},
      {{"-x", "--foo"}, "unknown shorthand flag: 'x' in -x"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(joined(c.argv));
    Options o;
    const ParseResult r = ParseOptions(o.table, c.argv);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// With a test for operands, a word that the parser would refuse at its first
// letter and that the test accepts is an argument; every other word keeps
// its meaning, and an unknown option is marked as one.
TEST(ParseOptions, OperandsThatLookLikeOptions) {
  // The size is tested first because a lone "-" has no second character to read. Only that second
  // character counts: "-2x" passes, while "-q" and "--2" do not.
  auto negative = [](std::string_view w) { return w.size() > 1 && w[1] >= '0' && w[1] <= '9'; };
  // The unknown column is compared with unknown_option: true for a name or letter missing from the
  // table, false for a known option with a missing or invalid value. batch comes last with a
  // default so that most rows can omit it. It is true for the refused "-b2", because b has taken
  // effect before the parser reaches the 2, and the word's second character is b, so the operand
  // test does not accept it.
  struct Case {
    Words argv;
    bool ok;
    Words args;
    std::string error;
    bool unknown;
    bool batch = false;
  } cases[] = {
      {{"3", "-2", "x"}, true, {"3", "-2", "x"}, "", false},
      {{"-2", "-b", "-3"}, true, {"-2", "-3"}, "", false, true},
      {{"-c", "-2"}, true, {}, "", false},  // a value stays a value
      {{"-2x"}, true, {"-2x"}, "", false},  // the test decides
      {{"-b2"}, false, {}, "unknown shorthand flag: '2' in -2", true, true},
      {{"-q"}, false, {}, "unknown shorthand flag: 'q' in -q", true},
      {{"--2"}, false, {}, "unknown flag: --2", true},
      {{"-c"}, false, {}, "flag needs an argument: 'c' in -c", false},
      {{"--debug=2"},
       false,
       {},
       "invalid argument \"2\" for \"-d, --debug\" flag: parsing \"2\": not a valid boolean",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.argv));
    Options o;
    const ParseResult r = ParseOptions(o.table, c.argv, negative);
    // Compared with the expected value rather than required to be true, since the rows mix
    // accepted and refused lines and all fields are checked for both.
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.args, c.args);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.unknown_option, c.unknown);
    EXPECT_EQ(o.batch, c.batch);
  }
  // Without one, a negative number is refused as before.
  Options o;
  // Same words as the first row above, but with no operand test passed.
  EXPECT_EQ(ParseOptions(o.table, {"3", "-2", "x"}).error, "unknown shorthand flag: '2' in -2");
}

// With the display options, which have no letter: their long names line up
// with the others'.
TEST(OptionSummary, KalkTable) {
  // Lines are expected in order of long name, although the table lists version before help and
  // config after both. The word after a name shows the kind of value: string, int, or nothing for
  // a boolean. The longest left part, "  -c, --config string", has 21 characters and is followed
  // by three blanks, so each description starts after 24 characters.
  Options o;
  EXPECT_EQ(
      OptionSummary(o.table, "kalk"),
      "Usage of kalk:\n"
      "  -b, --batchmode       batch mode\n"
      "  -c, --config string   config file (lua format) (default \"/home/u/.kalk.lua\")\n"
      "  -d, --debug           debug mode\n"
      "      --fix int         print results with this many decimals (0 to 17)\n"
      "  -h, --help            show usage\n"
      "      --sci int         print results in exponent form with this many decimals (0 to 17)\n"
      "  -v, --version         show version\n");
}

// The default shown is the table's, not the value the command line set.
TEST(OptionSummary, ShowsTheDefaultQuoted) {
  Options o;
  // Index 4 is the config row. The new default holds a quote, a backslash, a tab and a control
  // byte, so the expected line below shows each of them escaped. It stands in the description part
  // and leaves the column where it was.
  o.table[4].default_text = "/home/\"q\"\\dir\t\x01/.kalk.lua";
  // Sets config to "other.lua", which must not show up in the summary. A failed parse would make
  // the comparison below pointless, hence the fatal check.
  ASSERT_TRUE(ParseOptions(o.table, {"-c", "other.lua"}).ok);
  EXPECT_EQ(
      OptionSummary(o.table, "./kalk"),
      "Usage of ./kalk:\n"
      "  -b, --batchmode       batch mode\n"
      "  -c, --config string   config file (lua format) "
      "(default \"/home/\\\"q\\\"\\\\dir\\t\\x01/.kalk.lua\")\n"
      "  -d, --debug           debug mode\n"
      "      --fix int         print results with this many decimals (0 to 17)\n"
      "  -h, --help            show usage\n"
      "      --sci int         print results in exponent form with this many decimals (0 to 17)\n"
      "  -v, --version         show version\n");
}

// The column follows the longest left part of the table at hand; a text
// option without a default shows none, as Go's flag package leaves out an
// empty one.
TEST(OptionSummary, SortsAndAlignsAnyTable) {
  bool z = false, a = false;
  std::string n;
  const std::vector<OptionSpec> table = {
      {"zeta", 'z', "last", &z, nullptr, ""},
      {"name", 'n', "a name", nullptr, &n, ""},
      {"alpha", 'a', "first", &a, nullptr, ""},
  };
  EXPECT_EQ(OptionSummary(table, "p"),
            "Usage of p:\n"
            "  -a, --alpha         first\n"
            "  -n, --name string   a name\n"
            "  -z, --zeta          last\n");
  EXPECT_EQ(OptionSummary({table[0], table[2]}, "p"),
            "Usage of p:\n"
            "  -a, --alpha   first\n"
            "  -z, --zeta    last\n");
}

// The usage text's option lines come from the same table, in its order:
// names filled to 20 columns, a longer one followed by one blank; options
// without a usage line are left out.
TEST(OptionUsage, ListsTheTableInOrderInTwentyColumns) {
  // As no command line is parsed here, two rows can share q without affecting each other.
  bool z = false, q = false;
  std::string n;
  // usage_value is appended to the long name exactly as given, so it brings its own separator:
  // "=N" yields --name=N and " X" yields --longer-than-it X. The quiet row has no usage text and
  // must not appear in the output.
  const std::vector<OptionSpec> table = {
      {.name = "zeta", .letter = 'z', .help = "", .flag = &z, .usage = "last"},
      {.name = "quiet", .letter = 'q', .help = "", .flag = &q},
      {.name = "name", .letter = 0, .help = "", .text = &n, .usage_value = "=N", .usage = "a name"},
      {.name = "longer-than-it",
       .letter = 'l',
       .help = "",
       .flag = &q,
       .usage_value = " X",
       .usage = "long"},
  };
  // "  -z, --zeta" has 12 characters and gets 8 blanks to reach 20. "  -l, --longer-than-it X"
  // already has 24, so a single blank separates it from its text. A row without a letter is
  // indented so that its long name lines up with the others.
  EXPECT_EQ(OptionUsage(table),
            "  -z, --zeta        last\n"
            "      --name=N      a name\n"
            "  -l, --longer-than-it X long\n");
}

TEST(Quote, Cases) {
  const struct {
    // Both are std::string so that a row can contain a zero byte, given with an explicit length.
    // In "\xc3(" the first byte announces a continuation that does not follow, so it is escaped
    // alone and the parenthesis is kept as an ordinary character.
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"abc /~", "\"abc /~\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"it's", "\"it's\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
      {"\x01\x1b\x1f", "\"\\x01\\x1b\\x1f\""},
      {"\x7f", "\"\\x7f\""},
      // Printable UTF-8 stays as it is.
      {"\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\""},
      // Ill-formed bytes are escaped one by one.
      {"\xff", "\"\\xff\""},
      {"\xc3", "\"\\xc3\""},
      {"\xc3(", "\"\\xc3(\""},
      {"\xe2\x82", "\"\\xe2\\x82\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},
      {"\xe0\x80\xaf", "\"\\xe0\\x80\\xaf\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
      {"\x80x", "\"\\x80x\""},
      // Invisible characters are escaped by code point.
      {"\xc2\x85", "\"\\u0085\""},
      {"\xc2\xa0", "\"\\u00a0\""},
      {"\xe2\x80\x8b", "\"\\u200b\""},
      {"\xe2\x80\xae", "\"\\u202e\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},
      {"\xf4\x8f\xbf\xbf", "\"\\U0010ffff\""},
  };
  for (const auto& c : cases) {
    // The raw input is printed on failure because these rows have no trace to name them.
    EXPECT_EQ(Quote(c.in), c.out) << c.in;
  }
}

// The display modes' options come from their table: one with N sets the
// mode where it stands, the last such wins; one without N wins over those,
// the earlier row of the table (hex, oct, bin) over the later.
TEST(ModeOptions, SetTheModesInTheirOrderOfPrecedence) {
  struct Case {
    Words args;
    Display want;
    const char* error;
  } cases[] = {
      {{}, {}, ""},
      {{"--fix=3"}, {Display::kFixed, 3}, ""},
      {{"--fix=3", "--sci=2"}, {Display::kExponent, 2}, ""},
      {{"--eng", "17"}, {Display::kEngineering, 17}, ""},
      {{"--hex", "--fix=3"}, {Display::kHex, 0}, ""},
      {{"--bin", "--oct"}, {Display::kOctal, 0}, ""},
      {{"--bin", "--hex", "--oct"}, {Display::kHex, 0}, ""},
      {{"--fix=18"},
       {},
       "invalid argument \"18\" for \"--fix\" flag: parsing \"18\": not a whole number from 0 "
       "to 17"},
      {{"--std"}, {}, "unknown flag: --std"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Modes modes;
    ModeOptions mode_options(&modes);
    std::vector<OptionSpec> options;
    mode_options.AddTo(&options);
    const ParseResult r = ParseOptions(options, c.args);
    EXPECT_EQ(r.error, c.error);
    if (!r.ok) continue;
    mode_options.Finish();
    EXPECT_EQ(modes.display, c.want);
  }
}

}  // namespace
}  // namespace kalk
