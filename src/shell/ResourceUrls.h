#pragma once
#include <map>
#include <string>
#include <vector>

#include "shell/HostGroups.h"
#include "shell/ShellContext.h"

namespace krw {

// The members of a resource locator, as text ("" when absent).
struct LocatorParts {
  std::string scheme, user, pass, host, port, path, query, fragment;
};

// Composes one URL. The host goes in as given (the caller vouches for it); user and pass are
// percent-encoded whole; the path gets a leading "/" when it lacks one and, like the query and
// the fragment, has every character escaped that could end its part early.
std::string unparse_url(const LocatorParts& parts);

// What the player keeps for one resource: the URL to use now and, for a locator that names a
// host group, one URL per host of that group, so that a failure moves only this resource.
struct ResolvedUrl {
  struct Status {
    int error = 0;
    int success = 0;
    bool last = true;
  } status;
  struct Url {
    std::string formated, scheme, host, path, query;
  } url;
  struct Group {
    std::string name;
    int index = 0;
  } group;
  std::vector<std::string> urls_formated;
};

// Resolves the resource locators of playlists and settings: a plain URL, or a JSON object whose
// `host` may name a host group. Each distinct (trimmed) text is resolved once per run.
class ResourceUrls {
 public:
  ResourceUrls(const HostGroups& hostGroups, ShellContext ctx) : hostGroups_(hostGroups), ctx_(std::move(ctx)) {}

  std::map<std::string, ResolvedUrl> Global_URLs;

  // The URL to use now; "" for an unusable resource.
  std::string getURL(const std::string& resource);
  // Reports a download's final outcome; false for an empty text or one never resolved.
  bool updateURLStatus(const std::string& resource, bool ok, bool rotate = true);
  void parseURL(const std::string& url);

 private:
  const HostGroups& hostGroups_;
  ShellContext ctx_;
};

}  // namespace krw
