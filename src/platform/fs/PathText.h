#pragma once
#include <string>
#include <string_view>

namespace krw {

// Paths as text, "/"-separated, with the rules of POSIX path names: nothing here looks at the
// disk, so none of these can fail or see a link.

// name below folder: "a" + "b" is "a/b", "a/" + "b" is "a/b", "a" + "" is "a/"; a name that is
// absolute stands alone.
std::string joinPath(std::string_view folder, std::string_view name);
// Everything before the last name: "/a/b" gives "/a", "/a" gives "/", "a" gives "", and a path
// ending in "/" gives itself without that "/".
std::string parentPath(std::string_view path);
// The last name: "/a/b.jpg" gives "b.jpg", "/a/" gives "".
std::string fileName(std::string_view path);
// The same path without "." steps, ".." steps that follow a name, or repeated "/": "/a/./b/../c"
// gives "/a/c". A trailing "/" stays; what goes up to nothing is ".".
std::string lexicallyNormal(std::string_view path);

}  // namespace krw
