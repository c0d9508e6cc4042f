/*
 * Turns playlist and configuration texts into numbers. playlistNumber trims the text and picks the
 * hexadecimal or the decimal reader, which accept a text as a whole or not at all; the three other
 * public functions call it and replace a missing result by not-a-number or 0.
 */
#include "playlist/PlaylistNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/codec/TextParts.h"

namespace krw {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Adds up in a double, so a long text cannot overflow an integer: "1F" gives 1 * 16 + 15 = 31. One
// foreign character rejects the whole text.
std::optional<double> hexNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  double value = 0;
  for (const char c : digits) {
    int d = 0;
    if (isDigit(c)) {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + d;
  }
  return value;
}

// digits [. digits] [e [sign] digits], at least one digit before the exponent. Words such as
// "inf" or "nan", which the library reader would take, are no numbers here.
bool isDecimalForm(std::string_view t) {
  size_t i = 0;
  size_t mantissa = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++mantissa;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++mantissa;
  }
  // "5." and ".5" pass, while "." and "e5" have no mantissa digit and fail.
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t exponentStart = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == exponentStart) return false;
  }
  return i == t.size();
}

// Takes the sign off first, because from_chars accepts no leading plus; a second sign then fails
// the form check.
std::optional<double> decimalNumber(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (!isDecimalForm(t)) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error == std::errc::result_out_of_range)
    value = std::numeric_limits<double>::infinity();
  else if (error != std::errc() || end != t.data() + t.size())
    return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::optional<double> playlistNumber(std::string_view text) {
  const std::string_view t = trimmed(text, kAllBlanks);
  if (t.empty()) return 0.0;
  // A bare "0x" and a signed "-0x10" go to the decimal reader, which refuses them at the x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return hexNumber(t.substr(2));
  return decimalNumber(t);
}

double asNumber(std::string_view text) {
  return playlistNumber(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

int asInteger(std::string_view text) {
  const auto n = playlistNumber(text);
  // The range is checked before the cast, since converting a double outside the int range is
  // undefined behaviour. Infinity fails the test and gives 0.
  if (!n || !(std::fabs(*n) < 2147483648.0)) return 0;
  return static_cast<int>(std::trunc(*n));
}

uint32_t asUnsigned(std::string_view text) {
  const auto n = playlistNumber(text);
  // The lower bound is -1 and not 0 because truncation follows: -0.5 becomes 0, and 4294967295.5
  // becomes 4294967295.
  if (!n || !(*n > -1.0 && *n < 4294967296.0)) return 0;
  return static_cast<uint32_t>(std::trunc(*n));
}

}  // namespace krw
