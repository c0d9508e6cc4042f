#pragma once
#include <string>

#include "platform/codec/Json.h"

namespace krw {

// A status message of the play log: the Base64 text of the record's compact JSON. Remote
// management owns it; this stands in until its own lands (see NeighbourStandIns.cpp).
std::string fromObject_toJSON_B64(const Json& record);

}  // namespace krw
