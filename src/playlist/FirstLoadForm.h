#pragma once
#include "platform/net/UrlCoding.h"

namespace krw {

class PlayerApp;

// The device facts the first load of the main playlist posts.
FormFields firstLoadForm(PlayerApp& app);

}  // namespace krw
