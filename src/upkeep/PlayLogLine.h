#pragma once
#include <string>
#include <string_view>

#include "platform/codec/Json.h"

namespace krw {

// One undelivered play-log message as a line of "logs/analytics.log": the timestamp, "#", the
// message and ";", written as they are (servers read the file in this plain form), except that
// each carriage return and line feed becomes a blank, so that one message stays one line.
std::string playLogLine(std::string_view timestamp, std::string_view msg);

// A status message of the play log: the Base64 text of the record's compact JSON, one byte per
// character, with a line feed after every 76 characters.
std::string fromObject_toJSON_B64(const Json& record);

}  // namespace krw
