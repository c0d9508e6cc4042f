#pragma once
#include <string>
#include <string_view>

#include "platform/codec/Json.h"

namespace krw {

// One undelivered play-log message as a line of "logs/analytics.log": the timestamp, "#", the
// message and ";". So that any text keeps to its one line and splits back exactly, "%", carriage
// returns and line feeds are written as %25, %0D and %0A, and a "#" of the timestamp as %23;
// ordinary messages (Base64 status texts, item texts without those characters) stay as they are.
std::string playLogLine(std::string_view timestamp, std::string_view msg);

// A status message of the play log: the Base64 text of the record's compact JSON, one byte per
// character, with a line feed after every 76 characters.
std::string fromObject_toJSON_B64(const Json& record);

}  // namespace krw
