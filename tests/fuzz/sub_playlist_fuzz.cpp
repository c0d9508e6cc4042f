// A sub-playlist reply: its version text and the refresh period the player arms from it.
#include <cmath>

#include "FuzzInput.h"
#include "playlist/MainPlaylist.h"
#include "playlist/SubPlaylistDocument.h"
#include "store/XmlText.h"

using namespace krw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto document = parseXmlElement(fuzz::text(data, size));
  if (!document) return 0;
  const pugi::xml_node root = document->document_element();
  (void)subPlaylistHash(root);
  const double period = refreshPeriodSeconds(refreshMinutes(root));
  // A refresh timer is never armed with a period that would make it spin or never fire.
  fuzz::require(std::isfinite(period) && period >= 60 && period <= 366.0 * 24 * 3600);
  for (const MainPlaylistItem& item : MainPlaylist(root).items()) (void)item.category(), (void)item.filesize();
  return 0;
}
