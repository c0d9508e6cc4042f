#include <cctype>

#include "shell/Shell.h"

namespace krw {

namespace {
bool isHttps(const std::string& url) {
  constexpr std::string_view kHttps = "https://";
  if (url.size() < kHttps.size()) return false;
  for (size_t i = 0; i < kHttps.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
  return true;
}
}  // namespace

// Anyone on the way can answer a plain-http request; a screen set to a secured server takes no
// restart, wipe or unpairing from such a reply. In mode 0 the server chose http, and it stands.
bool Shell::refusedOverPlainHttp(const std::string& replyUrl, const std::string& what) {
  const bool secured = Global_connectViaSSL_guard == 1 || Global_connectViaSSL_guard == 2;
  if (!secured || isHttps(replyUrl)) return false;
  myTrace(kTraceError, what, "refused: it came over plain http");
  return true;
}

}  // namespace krw
