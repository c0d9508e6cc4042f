// The main playlist as the content server sends it: the acceptance of the reply and every reader
// the player runs over an accepted document.
#include "FuzzInput.h"
#include "playlist/ControlRequest.h"
#include "playlist/MainPlaylist.h"
#include "playlist/PlaylistNumbers.h"

using namespace krw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpResponse response;
  response.status = 200;
  response.body = fuzz::text(data, size);
  ControlReply reply = classifyControlReply(response);
  if (reply.kind != ControlReply::Kind::Accepted) return 0;
  fuzz::require(reply.document.has_value());
  const MainPlaylist list(*reply.document);
  (void)list.isMainPlaylist();
  (void)list.hash(), (void)list.uidlist(), (void)list.ativacao(), (void)list.codigo(), (void)list.workinghours();
  (void)list.entretenimentos(), (void)list.assets(), (void)list.update();
  (void)asInteger(list.configText("orientation")), (void)asUnsigned(list.configText("textcolor"));
  for (const MainPlaylistItem& item : list.items()) {
    (void)item.isKnownKind(), (void)item.category(), (void)item.filesize(), (void)item.length();
    (void)item.resource_alt(), (void)item.requireonline(), (void)item.playlimit(), (void)item.subxml();
  }
  return 0;
}
