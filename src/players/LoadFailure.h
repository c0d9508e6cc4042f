#pragma once
#include <string>

namespace krw {

class PlayerApp;
struct PlayRecord;

// What every item player does once an item's file has failed its last load attempt: the failure
// is counted, the cached file's error count raised, the report sent with the source tag and the
// loader's text, and a damaged file is counted towards its new download.
void reportLoadFailedForGood(PlayerApp& app, const PlayRecord& record, const std::string& sourceTag,
                             const std::string& errorText, bool damaged);

}  // namespace krw
