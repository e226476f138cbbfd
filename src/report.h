// The text of the listings that look at the data without changing it:
// `summary` and `hist`. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "number_print.h"
#include "stats.h"

namespace kalk {

/// The lines of `summary`, each ending in a line feed: count, min, q1,
/// median, mean, q3, max and stdev, the labels filled to one width and the
/// figures (but the count) printed as `display` asks. Only the count line
/// when there are no values.
std::string SummaryText(const Summary& summary, Display display);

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
