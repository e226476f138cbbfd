/*
 * Turns figures, statistics and histogram bins into aligned plain text, each line ending in a line
 * feed. Summaries and statistics lists are first gathered as figures, and one routine then pads
 * and prints them all. A histogram takes two passes, since the bars can only be sized once the
 * widest label and the longest count are known. Nothing is kept between calls.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kalk {

std::string FiguresText(std::span<const Figure> figures, Display display, std::size_t widest) {
  for (const Figure& f : figures) widest = std::max(widest, f.name.size());
  std::string text;
  for (const Figure& f : figures) {
    text += f.name;
    // Never negative, as widest is at least every name's length: "count" beside "median" gets 6 +
    // 1 - 5 = 2 spaces.
    text.append(widest + 1 - f.name.size(), ' ');
    if (f.whole) {
      AppendResult(&text, f.value);
    } else {
      AppendDisplayed(&text, f.value, display);
    }
    text.push_back('\n');
  }
  return text;
}

std::string SummaryText(const Summary& s, Display display, std::size_t skipped) {
  // The width stays that of "median" when only the counts are shown.
  constexpr std::size_t kMedian = 6;
  std::vector<Figure> lines = {{"count", static_cast<double>(s.count), true}};
  if (skipped != 0) lines.push_back({"skipped", static_cast<double>(skipped), true});
  if (s.nan != 0) lines.push_back({"NaN", static_cast<double>(s.nan), true});
  // The count includes the NaN values, so equality means no number is left to describe.
  if (s.count > s.nan) {
    lines.insert(lines.end(), {{"min", s.min},
                               {"q1", s.q1},
                               {"median", s.median},
                               {"mean", s.mean},
                               {"q3", s.q3},
                               {"max", s.max},
                               {"stdev", s.stdev}});
  }
  return FiguresText(lines, display, kMedian);
}

std::string StatisticsText(std::span<const NamedStatistic> statistics,
                           std::span<const double> values, Display display) {
  std::vector<Figure> lines;
  lines.reserve(statistics.size());
  for (const NamedStatistic& s : statistics) lines.push_back({s.name, s.Of(values), s.whole});
  return FiguresText(lines, display);
}

namespace {

// One eighth to seven eighths of a character cell, then the full block.
constexpr std::string_view kEighths[] = {"▏", "▎", "▍", "▌", "▋", "▊", "▉"};
constexpr std::string_view kFull = "█";
constexpr std::size_t kLeastBar = 10;

// Needs `fullest` to be at least `count`, or the bar outgrows `room`. With 3 of 8, room 10 and
// UTF-8, the length is 0.375 * 80 = 30 eighths: three full blocks, then the six-eighths one.
void appendBar(std::string* out, std::size_t count, std::size_t fullest, std::size_t room,
               bool utf8) {
  if (count == 0) return;
  const std::size_t steps = utf8 ? 8 : 1;
  const double share = static_cast<double>(count) / static_cast<double>(fullest);
  // A bin that holds anything shows at least the smallest step.
  const auto length =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(share * room * steps)));
  if (!utf8) {
    out->append(length, '#');
    return;
  }
  for (std::size_t i = 0; i < length / 8; ++i) out->append(kFull);
  // A remainder of 0 has no glyph, so remainder 1 sits at index 0.
  if (length % 8 != 0) out->append(kEighths[length % 8 - 1]);
}

}  // namespace

std::string HistogramText(const Histogram& h, int columns, bool utf8) {
  std::string text;
  const std::size_t bins = h.counts.size();
  std::vector<std::string> labels(bins);
  std::size_t widest = 0;
  for (std::size_t i = 0; i < bins; ++i) {
    std::string& label = labels[i];
    label = "[";
    AppendResult(&label, h.edges[i]);
    label += ", ";
    // Edges must number one more than the counts.
    AppendResult(&label, h.edges[i + 1]);
    label += i + 1 < bins ? ")" : "]";
    widest = std::max(widest, label.size());
  }
  // With no bins there is no largest element to dereference.
  const std::size_t fullest = bins == 0 ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
  const std::size_t digits = std::to_string(fullest).size();
  // One column is left free: a line that fills the terminal's last column
  // wraps on some terminals.
  const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
  // The two ones are the spaces after the label and after the bar.
  const std::size_t used = widest + 1 + 1 + digits;
  // Comparing before subtracting keeps the unsigned difference from wrapping. For 80 columns,
  // labels of 10 and counts of 3 digits, the room is 79 - 15 = 64.
  const std::size_t room = width > used + kLeastBar ? width - used : kLeastBar;
  for (std::size_t i = 0; i < bins; ++i) {
    text += labels[i];
    text.append(widest - labels[i].size() + 1, ' ');
    appendBar(&text, h.counts[i], fullest, room, utf8);
    if (h.counts[i] != 0) text.push_back(' ');
    text += std::to_string(h.counts[i]);
    text.push_back('\n');
  }
  if (h.not_finite != 0) text += "not finite: " + std::to_string(h.not_finite) + "\n";
  return text;
}

bool LocaleIsUtf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  // Without an '@', find gives npos and substr keeps the whole rest.
  codeset = codeset.substr(0, codeset.find('@'));
  std::string plain;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    // Lowercases ASCII by hand, so the result does not depend on the current locale.
    plain.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return plain == "utf8";
}

}  // namespace kalk
