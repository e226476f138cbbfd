/*
 * Splits a line into views of its own bytes, so a field is valid only while the line's storage is.
 * Next advances p_ and reads by blanks or by delimiter_; either way it tries a closed quoted field
 * first and otherwise reads plain text from the same place. FindField starts a new cursor per call
 * and so rescans the line.
 */
#include "fields.h"

#include <cstring>

#include "text.h"

namespace kalk {

namespace {

// The blanks around a field with a delimiter: separators other than the
// delimiter itself.
bool isBlank(char c, char delimiter) { return c != delimiter && text::IsSeparator(c); }

// The quote that closes the one at `open`, stepping over doubled quotes;
// null when none does.
const char* closingQuote(const char* open, const char* end) {
  for (const char* q = open + 1; q < end; ++q) {
    if (*q != '"') continue;
    if (q + 1 < end && q[1] == '"') {
      ++q;
      continue;
    }
    return q;
  }
  return nullptr;
}

}  // namespace

bool FieldCursor::Next(std::string_view* field) {
  if (delimiter_ == 0) {
    while (p_ < end_ && text::IsSeparator(*p_)) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '"') {
      const char* close = closingQuote(p_, end_);
      if (close != nullptr && (close + 1 == end_ || text::IsSeparator(close[1]))) {
        *field = {p_ + 1, static_cast<std::size_t>(close - p_ - 1)};
        p_ = close + 1;
        return true;
      }
    }
    const char* start = p_;
    while (p_ < end_ && !text::IsSeparator(*p_)) ++p_;
    *field = {start, static_cast<std::size_t>(p_ - start)};
    return true;
  }
  if (done_) return false;
  while (p_ < end_ && isBlank(*p_, delimiter_)) ++p_;
  if (p_ < end_ && *p_ == '"') {
    if (const char* close = closingQuote(p_, end_)) {
      const char* after = close + 1;
      while (after < end_ && isBlank(*after, delimiter_)) ++after;
      // Other text after the quote leaves the field to the plain reading, where delimiters inside
      // the quotes split: "a,b"c gives "a and then b"c.
      if (after == end_ || *after == delimiter_) {
        *field = {p_ + 1, static_cast<std::size_t>(close - p_ - 1)};
        done_ = after == end_;
        p_ = done_ ? end_ : after + 1;
        return true;
      }
    }
  }
  const char* start = p_;
  const char* stop =
      static_cast<const char*>(std::memchr(p_, delimiter_, static_cast<std::size_t>(end_ - p_)));
  // After the 1 of "1," p_ equals end_ but done_ is still false, so one more call gives the empty
  // second field.
  done_ = stop == nullptr;
  if (done_) stop = end_;
  // Set before the trim below moves stop back from the delimiter.
  p_ = done_ ? end_ : stop + 1;
  while (stop > start && isBlank(stop[-1], delimiter_)) --stop;
  *field = {start, static_cast<std::size_t>(stop - start)};
  return true;
}

bool FindField(std::string_view line, char delimiter, std::size_t index, std::string_view* field) {
  FieldCursor cursor(line, delimiter);
  for (std::size_t i = 0;; ++i) {
    // On false, *field keeps the last field read, if any.
    if (!cursor.Next(field)) return false;
    if (i == index) return true;
  }
}

bool IsMissing(std::string_view field) {
  return field.empty() || text::EqualsFolded(field, "na") || text::EqualsFolded(field, "n/a") ||
         text::EqualsFolded(field, "null");
}

}  // namespace kalk
