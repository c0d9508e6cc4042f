#pragma once
#include <string>

namespace krw {

// A host name or address, optionally with ":" and a port of 1 to 65535: nothing that could
// carry a path, a query, credentials or a second host.
bool isHostPortText(const std::string& text);

// Decimal digits giving a port of 1 to 65535.
bool isPortText(const std::string& text);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-", ".", "_", "~").
std::string escapeUserInfo(const std::string& text);

// Percent-encodes what would end or break out of a URL part: control characters, white space,
// bytes above 127, "#", "\", the characters never allowed in a URL, "%" that starts no escape
// sequence, and each character of `alsoEscape`. Everything else, "/" included, stays.
std::string escapeUrlPart(const std::string& text, const std::string& alsoEscape);

// The URL with whatever stands before "@" in its authority replaced by "***", for trace lines.
std::string redactUrlForTrace(const std::string& url);

}  // namespace krw
