/*
 * Runs parseLaunchOptions on argument lists and environment maps and checks the options it returns
 * or, for bad input, that it returns none and gives a reason. The environment is passed in as a
 * map, so the variables of the machine running the tests play no part.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/LaunchOptions.h"

namespace krw {
namespace {

using Args = std::vector<std::string>;
const std::map<std::string, std::string> kEnv{{"HOME", "/home/k"}};

TEST(LaunchOptions, DefaultsAndValues) {
  std::string error;
  auto o = parseLaunchOptions({}, kEnv, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->storage, "/home/k/.local/share/kerrowan");
  EXPECT_EQ(o->backend, BackendKind::Gtk);
  EXPECT_FALSE(o->server);
  EXPECT_FALSE(o->telemetryCode);

  // An absolute XDG_DATA_HOME takes the place of .local/share under HOME.
  o = parseLaunchOptions({}, {{"HOME", "/home/k"}, {"XDG_DATA_HOME", "/data"}}, &error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->storage, "/data/kerrowan");
  // A relative XDG_DATA_HOME is to be ignored.
  o = parseLaunchOptions({}, {{"HOME", "/home/k"}, {"XDG_DATA_HOME", "data"}}, &error);
  EXPECT_EQ(o->storage, "/home/k/.local/share/kerrowan");

  o = parseLaunchOptions({"--storage", "/tmp/s", "--server", "127.0.0.1:8080", "--backend", "headless", "--language",
                          "pt-BR", "--device-profile", "dev.json", "--telemetry-code", "123+45"},
                         kEnv, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->storage, "/tmp/s");
  EXPECT_EQ(o->server, "127.0.0.1:8080");
  EXPECT_EQ(o->backend, BackendKind::Headless);
  EXPECT_EQ(o->language, "pt-BR");
  EXPECT_EQ(o->deviceProfile, "dev.json");
  EXPECT_EQ(o->telemetryCode, "123+45");
  EXPECT_EQ(parseLaunchOptions({"--backend", "sim"}, kEnv, &error)->backend, BackendKind::Sim);
  EXPECT_TRUE(parseLaunchOptions({"--help"}, kEnv, &error)->help);

  // With an empty environment an explicit storage folder is enough. A relative one is put under
  // the current folder and its dots are resolved: rel/dir/../s becomes rel/s.
  o = parseLaunchOptions({"--storage", "rel/dir/../s"}, {}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->storage, (std::filesystem::current_path() / "rel/s").string())
      << "file operations need an absolute root";
}

TEST(LaunchOptions, Refusals) {
  // A server is a host and a port and nothing else, so a path, a user name or port 0 is refused.
  // An option that needs a value is refused both without one and with an empty one.
  const Args bad[] = {
      {"--bogus", "x"},
      {"--storage"},
      {"--storage", ""},
      {"--server", "localhost"},  // no port
      {"--server", "host:0"},
      {"--server", "host:8080/path"},
      {"--server", "user@host:80"},
      {"--backend", "x11"},
      {"--language", "en us"},
      {"--language", "../x"},
      {"--telemetry-code", ""},
      {"stray"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(parseLaunchOptions(args, kEnv, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(parseLaunchOptions({}, {}, &error)) << "no storage without HOME";
}

}  // namespace
}  // namespace krw
