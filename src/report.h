// The text of the listings that look at the data without changing it:
// `summary`, a list of statistics and `hist`. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "number_print.h"
#include "stats.h"

namespace kalk {

/// One line of a listing of figures: its name and value, and whether the
/// value is a count, shown as a whole number in any display mode.
struct Figure {
  std::string_view name;
  double value = 0;
  bool whole = false;
};

/// The lines of a listing of figures, each ending in a line feed: the names
/// filled to one width, one more than the widest name (or than `widest`),
/// then the values printed as `display` asks (counts as whole numbers).
std::string FiguresText(std::span<const Figure> figures, Display display, std::size_t widest = 0);

/// The lines of `summary` (FiguresText): count, the values skipped as
/// missing when `skipped` is not zero, the NaN values when there are, then
/// min, q1, median, mean, q3, max and stdev of the other values. Only the
/// counts when there are no other values.
std::string SummaryText(const Summary& summary, Display display, std::size_t skipped = 0);

/// The lines of a list of statistics (FiguresText), each of `values`.
std::string StatisticsText(std::span<const NamedStatistic> statistics,
                           std::span<const double> values, Display display);

/// The lines of `hist`, each ending in a line feed: per bin its edges,
/// "[lo, hi)" and "[lo, hi]" for the last bin, filled to the widest label,
/// a bar scaled to the fullest bin and the count; then "not finite: N" when
/// values were left out. Lines stay within `columns` while that leaves a
/// bar room for ten characters. Bars are of eighth blocks when `utf8`, else
/// of "#".
std::string HistogramText(const Histogram& histogram, int columns, bool utf8);

/// Whether a locale name, as LC_ALL, LC_CTYPE or LANG hold it, names UTF-8
/// as its character set ("C.UTF-8", "de_DE.utf8@euro").
bool LocaleIsUtf8(std::string_view name);

}  // namespace kalk
