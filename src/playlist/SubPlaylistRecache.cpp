#include "playlist/Playlist.h"

namespace krw {

void Playlist::_set_refazer_cache_subxml(const std::string& key, int mode) {
  if (key.empty()) return;
  const auto state = Global_SubXMLConfigs.find(key);
  if (state == Global_SubXMLConfigs.end()) return;
  state->second.refazer_cache = mode != 0;
}

}  // namespace krw
