#include "fields.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kalk {
namespace {

using namespace std::string_view_literals;

std::vector<std::string> fieldsOf(std::string_view line, char delimiter) {
  std::vector<std::string> fields;
  FieldCursor cursor(line, delimiter);
  std::string_view field;
  while (cursor.Next(&field)) fields.emplace_back(field);
  return fields;
}

struct SplitCase {
  std::string_view line;
  char delimiter;
  std::vector<std::string> fields;
};

TEST(Fields, SplitAsTheGrammarSays) {
  const SplitCase cases[] = {
      // Runs of blanks and tabs; none at either end counts.
      {"1 2 3", 0, {"1", "2", "3"}},
      {"  1 \t 2\t\t3  ", 0, {"1", "2", "3"}},
      {"", 0, {}},
      {" \t ", 0, {}},
      {"a\r", 0, {"a"}},
      // One delimiter: every one ends a field, empty fields count.
      {"1,2,3", ',', {"1", "2", "3"}},
      {"1,,3,", ',', {"1", "", "3", ""}},
      {",", ',', {"", ""}},
      {"", ',', {""}},
      {" 1 , 2 ,\t3\t", ',', {"1", "2", "3"}},
      {"1\t\t3", '\t', {"1", "", "3"}},
      {" 1\t2 ", '\t', {"1", "2"}},
      // A blank as the delimiter is no blank around a field.
      {"1  2", ' ', {"1", "", "2"}},
      {"a;b c;d", ';', {"a", "b c", "d"}},
      // Quotes: the field without them, delimiters and blanks within kept.
      {"\"1\",\"2,5\",3", ',', {"1", "2,5", "3"}},
      {" \"1\" ,2", ',', {"1", "2"}},
      {"\"a b\" c", 0, {"a b", "c"}},
      {"\"\"", ',', {""}},
      {"\"a\"\"b\",c", ',', {"a\"\"b", "c"}},
      // A quote that does not close, or text after it: the field as it stands.
      {"\"1,2", ',', {"\"1", "2"}},
      {"\"1\"2,3", ',', {"\"1\"2", "3"}},
      {"\"1\"x y", 0, {"\"1\"x", "y"}},
      {"\"a b", 0, {"\"a", "b"}},
      // Bytes that are no text stay in their field.
      {"1\0002,3"sv, ',', {std::string("1\0002", 3), "3"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(fieldsOf(c.line, c.delimiter), c.fields)
        << "line \"" << c.line << "\" delimiter " << static_cast<int>(c.delimiter);
  }
}

TEST(Fields, FindFieldCountsFromZeroAndSaysWhenThereIsNone) {
  struct Case {
    std::string_view line;
    char delimiter;
    std::size_t index;
    bool found;
    std::string_view field;
  };
  const Case cases[] = {
      {"id price qty", 0, 0, true, "id"},
      {"id price qty", 0, 2, true, "qty"},
      {"id price qty", 0, 3, false, ""},
      {"1,,3", ',', 1, true, ""},
      {"1,,3", ',', 3, false, ""},
      {"1,\"2,5\",3", ',', 2, true, "3"},
      {"", 0, 0, false, ""},
      {"x", ',', 0, true, "x"},
  };
  for (const Case& c : cases) {
    std::string_view field = "unset";
    EXPECT_EQ(FindField(c.line, c.delimiter, c.index, &field), c.found)
        << c.line << " index " << c.index;
    if (c.found) {
      EXPECT_EQ(field, c.field) << c.line << " index " << c.index;
    }
  }
}

TEST(Fields, AFieldOfMegabytesIsOneView) {
  std::string line(1'000'000, '7');
  line = "1," + line + ",3";
  std::string_view field;
  ASSERT_TRUE(FindField(line, ',', 1, &field));
  EXPECT_EQ(field.size(), 1'000'000u);
  EXPECT_EQ(field.data(), line.data() + 2);
}

TEST(Fields, MissingValues) {
  for (std::string_view missing : {"", "NA", "na", "N/A", "n/a", "null", "NULL", "Null"}) {
    EXPECT_TRUE(IsMissing(missing)) << missing;
  }
  for (std::string_view value : {"0", "NaN", "nan", "NAN", "N", "NA ", "nul", "nulls", "-"}) {
    EXPECT_FALSE(IsMissing(value)) << value;
  }
}

}  // namespace
}  // namespace kalk
