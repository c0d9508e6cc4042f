#pragma once
#include "platform/net/UrlCoding.h"

namespace krw {

class PlayerApp;

// The changing device facts the main-playlist poll posts, and only those: what identifies the
// player went with the first load.
FormFields pollForm(PlayerApp& app);

}  // namespace krw
