#pragma once
#include <string>

#include "platform/fs/StorageLock.h"

namespace krw {

// "" when the storage folder exists or can be created, this process holds its lock and a file can
// be written in it, else what stands in the way. A player that cannot keep its files cannot
// start: it says so and ends, rather than waiting on its first boot text for ever. The lock is
// taken before anything is written, so a second player on the folder changes nothing there.
std::string storageProblem(const std::string& folder, StorageLock& lock);

}  // namespace krw
