/*
 * Books a final load failure in the store's counters and the error report, then counts a damaged
 * file against its online resource.
 */
#include "players/LoadFailure.h"

#include "engine/EngineRecords.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {

void reportLoadFailedForGood(PlayerApp& app, const PlayRecord& record, const std::string& sourceTag,
                             const std::string& errorText, bool damaged) {
  auto& store = app.store;
  store.Global_FalhasLoaders += 1;
  store.cacheAccess.add_itemErrorsCount(record.folder + "/" + record.cachename);
  app.shell.errorReport.PutOnlineError(sourceTag + " -> 0::" + errorText,
                                       FormFields{{"uida", record.uida}, {"uidv", record.uidv}});
  if (!damaged) return;
  auto& table = store.cacheFiles.Global_cacheResources_Status;
  // The count rises before the test, so from 0 the third damaged failure deletes the cached file.
  // A resource without a status entry is neither counted nor deleted.
  if (auto status = table.find(record.onlineresource); status != table.end() && ++status->second.count_fails > 2)
    store.cacheFiles.deleteResourceInCache(record.folder, record.cachename, record.onlineresource);
}

}  // namespace krw
