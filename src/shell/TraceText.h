#pragma once
#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace krw {

// The level of a trace call given as text: "error", "debug" and "info" are 1, 2 and 3; any other
// text is a level no threshold from 1 to 3 selects (its label is "ERROR").
int traceLevelOf(std::string_view level);

// "ERROR", "DEBUG" or "INFO"; every level other than 2 and 3 is labelled "ERROR".
const char* traceLabel(int level);

// Whether a line of that level is written at that threshold: none at 0 or below, every level
// at 4, otherwise only the threshold's own level.
bool traceSelects(int threshold, int level);

// date text + " > " + label + ": " + the traced values.
std::string traceLine(const std::string& date, int level, const std::string& values);

// The line with its control characters written out ("\n", "\r", "\t", "\x1B"), so that a
// traced value from outside can never start a line of its own.
std::string escapedTraceLine(std::string_view line);

// The text form of one traced value, as the runtime prints it.
inline std::string traceText(bool v) { return v ? "true" : "false"; }
inline std::string traceText(const char* v) { return v ? std::string(v) : std::string("null"); }
inline std::string traceText(std::string_view v) { return std::string(v); }
inline std::string traceText(const std::string& v) { return v; }
inline std::string traceText(char v) { return std::string(1, v); }
std::string traceText(double v);

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string traceText(T v) { return std::to_string(v); }
template <class T>
requires std::is_enum_v<T> std::string traceText(T v) { return traceText(static_cast<std::underlying_type_t<T>>(v)); }
inline std::string traceText(float v) { return traceText(static_cast<double>(v)); }
template <class T>
std::string traceText(const std::optional<T>& v) {
  return v ? traceText(*v) : std::string("null");
}

// The values joined by single blanks, in argument order.
template <class... V>
std::string traceValues(const V&... values) {
  std::string out;
  bool first = true;
  ((out += first ? "" : " ", out += traceText(values), first = false), ...);
  return out;
}

}  // namespace krw
