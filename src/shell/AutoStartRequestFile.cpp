/*
 * Writes and reads the small XML text that holds the count of auto-start requests. A text that
 * does not parse gives no value, while a parsed one without a usable count gives 0.
 */
#include "shell/AutoStartRequestFile.h"

#include <algorithm>
#include <charconv>

#include "platform/codec/TextParts.h"
#include "store/StoreContext.h"
#include "store/XmlText.h"

namespace krw {

namespace {
// Far above the 5 asks that matter, and far from overflowing when one is added.
constexpr long long kLargestCount = 1000000;

}  // namespace

std::string autoStartRequestFileText(int count) {
  return xmlDeclarationLine() + "<data>" + kLineEnd + "  <requests>" + std::to_string(count) + "</requests>" +
         kLineEnd + "</data>";
}

std::optional<int> autoStartRequestCount(std::string_view text) {
  const auto document = parseXmlElement(text);
  if (!document) return std::nullopt;
  const std::string_view value = trimmed(document->document_element().child("requests").text().as_string());
  // from_chars would accept a minus sign, so signs are turned away first.
  if (value.empty() || value.front() == '+' || value.front() == '-') return 0;
  long long count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  // Digits must fill the whole value, so "12a" gives 0. Twenty nines are consumed whole but do not
  // fit, and give 1000000.
  if (end != value.data() + value.size()) return 0;
  if (error == std::errc::result_out_of_range) return static_cast<int>(kLargestCount);
  if (error != std::errc()) return 0;
  return static_cast<int>(std::min(count, kLargestCount));
}

}  // namespace krw
