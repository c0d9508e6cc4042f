#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// Names that come from outside (playlist folders and cache names, asset paths, keys read back
// from stored tables) become parts of paths below the storage root. They are accepted only in
// these forms, so that no such name can point a read, write or delete anywhere else.

// One path segment: not empty, not "." or "..", no "/" and no control character, and not ending
// like the temporary file of an unfinished write (which the next start would remove). Anything
// else is an ordinary file name here ("promo..jpg", "12:30.jpg").
bool isSafeSegment(std::string_view name);

// Segments joined by "/", each a safe segment (so neither absolute, nor ending in "/", nor
// holding a "." or ".." step).
bool isSafeRelativePath(std::string_view path);

// `folder` / `relative` when `relative` is a safe relative path and the result, with links
// resolved as far as it exists, still lies strictly below `folder`.
std::optional<std::string> resolveBelow(const std::string& folder, std::string_view relative);

// `folder` / `sub` / `relative` when it lies below `folder` and below `folder` / `sub` alike, in
// the sense above: the two checks in one, with one walk of the path when it holds no link.
std::optional<std::string> resolveBelow(const std::string& folder, std::string_view sub, std::string_view relative);

}  // namespace krw
