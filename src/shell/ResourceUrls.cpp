/*
 * Turns the text of a resource locator into a URL ready to request and remembers the result in
 * Global_URLs under the trimmed text. getURL calls parseURL at first use; parseURL keeps plain
 * text as it is, or checks the parts of a JSON object and composes one URL per host of a named
 * group. updateURLStatus then counts outcomes and moves a group's resource on after a failure. A
 * refused locator keeps its record with an empty URL, so it is neither parsed nor traced again.
 */
#include "shell/ResourceUrls.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "shell/UrlText.h"

namespace krw {
namespace {

using nlohmann::json;

std::string trimmed(const std::string& text) {
  static const char* space = " \t\n\r\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A member as text: strings as they are, numbers as written, anything else counts as absent.
std::string memberText(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

LocatorParts partsOf(const json& object) {
  LocatorParts parts{memberText(object, "scheme"), memberText(object, "user"),    memberText(object, "pass"),
                     memberText(object, "host"),   memberText(object, "port"),    memberText(object, "path"),
                     memberText(object, "query"),  memberText(object, "fragment")};
  // A scheme left open, by omission or as "AUTO", becomes http before refusalOf sees it, which
  // would refuse an empty one.
  if (parts.scheme.empty() || parts.scheme == "AUTO") parts.scheme = "http";
  if (parts.port == "0") parts.port = "";
  return parts;
}

bool isSchemeText(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  // isalnum depends on the C locale, so the c < 128 test keeps accented bytes out of the scheme.
  return std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return c < 128 && (std::isalnum(c) || c == '+' || c == '-' || c == '.'); });
}

// "." and ".." segments (also percent-encoded) would climb out of the group entry's path.
bool hasDotSegment(const std::string& path) {
  size_t start = 0;
  for (;;) {
    // Without a further "/" find gives npos, which min cuts to the path's length, so the last
    // segment is checked too before the loop ends.
    const auto end = std::min(path.find('/', start), path.size());
    std::string segment = path.substr(start, end - start);
    // Lower case comes first so that "%2E" and "%2e" both turn into ".": "a/%2E%2e/b" yields the
    // segment ".." and is refused.
    std::transform(segment.begin(), segment.end(), segment.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t at; (at = segment.find("%2e")) != std::string::npos;) segment.replace(at, 3, ".");
    if (segment == "." || segment == "..") return true;
    if (end == path.size()) return false;
    start = end + 1;
  }
}

// Why the locator's parts cannot make a safe URL, or "" when they can.
std::string refusalOf(const LocatorParts& parts, bool namesGroup) {
  if (!isSchemeText(parts.scheme)) return "scheme";
  // A group's name is replaced by each of its entries, so only a literal host has to pass this
  // test.
  if (!namesGroup && !isHostPortText(parts.host)) return "host";
  if (!parts.port.empty() && !isPortText(parts.port)) return "port";
  if (hasDotSegment(parts.path)) return "path";
  return "";
}

// The locator as a trace line may show it: never the user or the password.
std::string traceText(const std::string& text, const json& value) {
  if (value.is_object()) {
    json shown = value;
    for (const char* secret : {"user", "pass"})
      if (shown.contains(secret)) shown[secret] = "***";
    return shown.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  if (!value.is_discarded() && !value.is_null()) return value.dump(-1, ' ', false, json::error_handler_t::replace);
  // Text that starts like JSON but did not parse may hold a password member, which redaction made
  // for URLs could miss, so none of it is shown.
  if (!text.empty() && (text[0] == '{' || text[0] == '[')) return "(unreadable locator)";
  return redactUrlForTrace(text);
}

}  // namespace

std::string unparse_url(const LocatorParts& parts) {
  std::string url;
  if (!parts.scheme.empty()) url += parts.scheme + "://";
  if (!parts.user.empty()) url += escapeUserInfo(parts.user);
  if (!parts.pass.empty()) url += ":" + escapeUserInfo(parts.pass);
  if (!parts.user.empty() || !parts.pass.empty()) url += "@";
  url += parts.host;
  if (!parts.port.empty() && parts.port != "0") url += ":" + parts.port;
  if (!parts.path.empty()) url += (parts.path[0] == '/' ? "" : "/") + escapeUrlPart(parts.path, "?@");
  if (!parts.query.empty()) url += "?" + escapeUrlPart(parts.query, "");
  if (!parts.fragment.empty()) url += "#" + escapeUrlPart(parts.fragment, "");
  return url;
}

void ResourceUrls::parseURL(const std::string& url) {
  const std::string text = trimmed(url);
  if (text.empty() || Global_URLs.count(text)) return;
  ResolvedUrl& record = Global_URLs[text];

  // The false turns exceptions off: text that is not JSON, such as an ordinary URL, comes back as
  // a discarded value.
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || value.is_null()) {
    record.url.formated = text;
    if (ctx_.trace.wanted(kTraceInfo)) ctx_.trace(kTraceInfo, "parseURL plain", traceText(text, value));
    return;
  }
  if (!value.is_object() || memberText(value, "host").empty()) {
    if (ctx_.trace.wanted(kTraceInfo))
      ctx_.trace(kTraceInfo, "parseURL without host, nothing to download:", traceText(text, value));
    return;
  }

  const LocatorParts parts = partsOf(value);
  if (!parts.pass.empty()) {
    // Both forms are registered before the trace lines below, because the locator carries the
    // password raw and the composed URL carries it percent-encoded.
    ctx_.keepSecret(parts.pass);
    ctx_.keepSecret(escapeUserInfo(parts.pass));
  }
  const auto group = hostGroups_.Global_URLPaths.find(parts.host);
  // A group without hosts does not count, which keeps the index accesses below off an empty list;
  // its name is then tested as a literal host.
  const bool namesGroup = group != hostGroups_.Global_URLPaths.end() && !group->second.urls.empty();
  if (const std::string why = refusalOf(parts, namesGroup); !why.empty()) {
    ctx_.trace(kTraceError, "parseURL refused (unsafe " + why + "):", traceText(text, value));
    return;
  }

  record.url.scheme = parts.scheme;
  record.url.path = parts.path;
  record.url.query = parts.query;
  if (namesGroup) {
    for (const auto& entry : group->second.urls) {
      LocatorParts onHost = parts;
      onHost.host = entry;
      record.urls_formated.push_back(unparse_url(onHost));
    }
    // The resource starts on the group's current host but keeps its own copy of the index, so a
    // later move of the group does not move it.
    record.group = {group->first, group->second.index};
    record.url.host = group->second.urls[group->second.index];
    record.url.formated = record.urls_formated[group->second.index];
  } else {
    record.url.host = parts.host;
    record.url.formated = unparse_url(parts);
  }
  if (ctx_.trace.wanted(kTraceInfo))
    ctx_.trace(kTraceInfo, "parseURL", traceText(text, value), "->", redactUrlForTrace(record.url.formated));
}

std::string ResourceUrls::getURL(const std::string& resource) {
  const std::string text = trimmed(resource);
  if (!Global_URLs.count(text)) parseURL(text);
  const auto it = Global_URLs.find(text);
  return it == Global_URLs.end() ? text : it->second.url.formated;
}

bool ResourceUrls::updateURLStatus(const std::string& resource, bool ok, bool rotate) {
  const std::string text = trimmed(resource);
  const auto it = Global_URLs.find(text);
  if (text.empty() || it == Global_URLs.end()) return false;

  ResolvedUrl& record = it->second;
  ++(ok ? record.status.success : record.status.error);
  record.status.last = ok;
  if (!ok && rotate && !record.group.name.empty()) {
    // With three URLs, index 1 moves to 2, and index 2 gives 3, which is not below 3 and wraps to
    // 0; with one URL it stays at 0.
    const int next = record.group.index + 1;
    record.group.index = next < static_cast<int>(record.urls_formated.size()) ? next : 0;
    record.url.formated = record.urls_formated[record.group.index];
    if (ctx_.trace.wanted(kTraceInfo))
      ctx_.trace(kTraceInfo, "updateURLStatus failure moves", record.group.name, "resource to",
                 redactUrlForTrace(record.url.formated));
  }
  return true;
}

}  // namespace krw
