#pragma once
#include <string>

namespace krw {

class FileSystem;
class Loader;

// Downloads whose bodies go into a file below the storage root rather than into memory: the
// media cache's files, the entertainment package and movie templates.

// A temporary file beside target, ".name.N.krw-part": the body goes there and becomes the target
// only once accepted; a leftover of an interrupted run goes at the next start.
std::string partialPathFor(const std::string& target);

// Whether the rest of the body the reply announces fits in the free space of the folder of
// target, with room to spare for the player's own state files; without an announced size, the
// spare room alone (a write that ran out of space leaves none).
bool downloadFits(const FileSystem& fs, const std::string& target, const Loader& loader);

}  // namespace krw
