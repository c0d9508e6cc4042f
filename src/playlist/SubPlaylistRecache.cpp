/*
 * Makes the next parserSubXML run parse in full despite an unchanged version; mode 0 withdraws
 * this.
 */
#include "playlist/Playlist.h"

namespace krw {

void Playlist::_set_refazer_cache_subxml(const std::string& key, int mode) {
  if (key.empty()) return;
  if (SubPlaylistState* state = subPlaylistState(key)) state->refazer_cache = mode != 0;
}

}  // namespace krw
