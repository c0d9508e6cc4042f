/*
 * Turns levels, values and raw bytes into the text of a single trace line.
 */
#include "shell/TraceText.h"

#include <cmath>

namespace krw {

int traceLevelOf(std::string_view level) {
  if (level == "error") return 1;
  if (level == "debug") return 2;
  if (level == "info") return 3;
  return 0;
}

const char* traceLabel(int level) {
  switch (level) {
    case 2: return "DEBUG";
    case 3: return "INFO";
    default: return "ERROR";
  }
}

// The threshold is not a minimum: 3 selects info lines only, without errors, 4 selects every
// level, and 0 or less selects none.
bool traceSelects(int threshold, int level) { return threshold > 0 && (threshold == 4 || level == threshold); }

std::string traceLine(const std::string& date, int level, const std::string& values) {
  return date + " > " + traceLabel(level) + ": " + values;
}

std::string escapedTraceLine(std::string_view line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. Other control bytes
    // become hexadecimal: 0x1B gives \x1B.
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return out;
}

std::string traceText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Negative zero also compares equal to 0 and is written as "0"; std::to_chars would give "-0".
  if (v == 0) return "0";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace krw
