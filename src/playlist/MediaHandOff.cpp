/*
 * Passes one file's fields on to the media cache as a single photo_video_cache call.
 */
#include "playlist/MediaHandOff.h"

#include <algorithm>

#include "shell/PlayerApp.h"
#include "store/Store.h"

namespace krw {

void handOverToMediaCache(PlayerApp& app, const MediaHandOff& file) {
  // A negative size is raised to 0 first, because -1 cast to uint64_t would become an enormous
  // size.
  app.store.mediaCache.photo_video_cache(file.cat, file.cachename, file.resource, file.resource_alt, file.subxml_name,
                                         file.subxml_item_name, file.loader_queue, false,
                                         static_cast<uint64_t>(std::max<int64_t>(file.estimatedBytes, 0)), file.md5);
}

}  // namespace krw
