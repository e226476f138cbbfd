// The engineering form of a double.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "number.h"

namespace kalk {

namespace {

// Rounds the digit string `d` (most significant first) at its end, half to
// even, given the first digit cut off and whether any later one is not 0.
// Returns whether a carry ran out of the first digit.
bool roundUp(std::string* d, char cut, bool rest) {
  const bool odd = !d->empty() && (d->back() - '0') % 2 == 1;
  if (cut < '5' || (cut == '5' && !rest && !odd)) return false;
  for (std::size_t i = d->size(); i > 0; --i) {
    if ((*d)[i - 1] != '9') {
      ++(*d)[i - 1];
      return false;
    }
    (*d)[i - 1] = '0';
  }
  return true;
}

}  // namespace

void AppendEngineering(std::string* out, double value, int decimals) {
  if (std::isnan(value)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out->append(value > 0 ? "+Inf" : "-Inf");
    return;
  }
  if (decimals < 0) decimals = 0;
  const auto n = static_cast<std::size_t>(decimals);
  if (std::signbit(value)) out->push_back('-');
  const double a = std::fabs(value);
  if (a == 0) {
    out->append("0");
    if (n > 0) out->append(".").append(n, '0');
    out->append("e+00");
    return;
  }

  // The exact decimal value: a double with binary exponent e has at most
  // 53 - e binary places, and as many decimal ones, 1074 at the most.
  int e2;
  std::frexp(a, &e2);
  const int places = e2 >= 53 ? 0 : (53 - e2 > 1074 ? 1074 : 53 - e2);
  char buf[1 + 309 + 1 + 1074];
  const char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, places).ptr;

  // Digits without the point; digit i stands for 10^(whole - 1 - i).
  std::string digits;
  int whole = 0;
  for (const char* p = buf; p < end; ++p) {
    if (*p == '.') {
      whole = static_cast<int>(p - buf);
    } else {
      digits.push_back(*p);
    }
  }
  if (whole == 0) whole = static_cast<int>(digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  const int power = whole - 1 - static_cast<int>(first);  // of the first digit
  int group = power >= 0 ? power / 3 * 3 : -((-power + 2) / 3 * 3);

  // Keep the digits down to 10^(group - decimals), rounding off the rest.
  const std::size_t keep = static_cast<std::size_t>(power - group + 1) + n;
  std::string mantissa = digits.substr(first, keep);
  char cut = '0';
  bool rest = false;
  if (first + keep < digits.size()) {
    cut = digits[first + keep];
    rest = digits.find_first_not_of('0', first + keep + 1) != std::string::npos;
  }
  mantissa.resize(keep, '0');
  if (roundUp(&mantissa, cut, rest)) mantissa.insert(0, 1, '1');
  std::size_t int_digits = mantissa.size() - n;
  if (int_digits > 3) {
    // Rounded up to 1000: the next group's 1.
    group += 3;
    mantissa.assign(1 + n, '0');
    mantissa[0] = '1';
    int_digits = 1;
  }

  out->append(mantissa, 0, int_digits);
  if (n > 0) out->append(".").append(mantissa, int_digits, n);
  out->push_back('e');
  out->push_back(group < 0 ? '-' : '+');
  const int magnitude = group < 0 ? -group : group;
  if (magnitude < 10) out->push_back('0');
  out->append(std::to_string(magnitude));
}

}  // namespace kalk
