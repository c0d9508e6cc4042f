/*
 * Runs the Linux system readers against small fake directory trees instead of the real machine.
 * Each test writes the files it needs under a temporary root, passes that root's path to a reader
 * and compares the result with what the files should yield. The time zone, time sync and network
 * readers take the root as an argument, while the machine profile gets it through its setup
 * struct. Trees are not shared between cases, so a file missing from one really is absent for the
 * reader.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "platform/linux/LinuxDeviceSetup.h"
#include "platform/linux/LinuxSystemInfo.h"

namespace krw {
namespace {

namespace fs = std::filesystem;

// A machine's /etc and /sys as the readers see them.
struct FakeMachine {
  TempDir root;

  void timezoneFile(const std::string& text) { root.write("etc/timezone", text); }
  // The link may dangle inside the fake tree, since nothing creates its target there. The zone id
  // therefore has to come from the text of the link, not from following it.
  void localtimeLink(const std::string& target) {
    // Creating a symlink does not create its parent directories, so etc must exist first.
    fs::create_directories(root.fsPath() / "etc");
    fs::create_symlink(target, root.fsPath() / "etc/localtime");
  }
  // Values get a trailing newline, as sysfs files have. An empty address thus becomes a file
  // holding only a newline, which the reader must report as an empty string.
  void interface(const std::string& name, const std::string& address, const std::string& flags,
                 const std::string& state) {
    const std::string dir = "sys/class/net/" + name + "/";
    root.write(dir + "address", address + "\n");
    root.write(dir + "flags", flags + "\n");
    root.write(dir + "operstate", state + "\n");
  }
};

TEST(LinuxTimeZone, TakesTzThenEtcTimezoneThenTheLocaltimeLink) {
  struct Case {
    const char* what;
    const char* tz;
    const char* timezoneFile;  // nullptr: none
    const char* link;          // nullptr: none
    // Empty when no source gives a usable zone id.
    std::string want;
  };
  // The first row fills all three sources with different ids, so only the right precedence gives
  // Europe/Lisbon. Later rows make one source unusable and expect the next to be used: the POSIX
  // rule falls through to /etc/timezone, and a blank /etc/timezone falls through to the link.
  const Case cases[] = {
      {"a zone id in TZ", "Europe/Lisbon", "Etc/UTC\n", "/usr/share/zoneinfo/Asia/Tokyo", "Europe/Lisbon"},
      {"TZ with a leading colon", ":America/New_York", nullptr, nullptr, "America/New_York"},
      {"TZ naming a zone file", ":/usr/share/zoneinfo/Asia/Tokyo", nullptr, nullptr, "Asia/Tokyo"},
      {"a POSIX rule in TZ is no id", "WET0WEST,M3.5.0/1,M10.5.0", "Europe/Lisbon\n", nullptr, "Europe/Lisbon"},
      {"an empty TZ", "", "Europe/Berlin\n", nullptr, "Europe/Berlin"},
      {"/etc/timezone with spaces", nullptr, "  Africa/Lagos \n", nullptr, "Africa/Lagos"},
      {"an empty /etc/timezone", nullptr, "\n", "/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
      {"a relative link with posix/", nullptr, nullptr, "../usr/share/zoneinfo/posix/Australia/Perth",
       "Australia/Perth"},
      {"a link outside the zone files", nullptr, nullptr, "/etc/some-file", ""},
      {"nothing at all", nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // A new tree for each row, or a timezone file from one case would answer for the next.
    FakeMachine m;
    if (c.timezoneFile) m.timezoneFile(c.timezoneFile);
    if (c.link) m.localtimeLink(c.link);
    EXPECT_EQ(readTimeZoneId(m.root.path(), c.tz), c.want) << c.what;
  }
}

TEST(LinuxTimeZone, AutomaticTimeWhenASyncServiceLeavesItsMark) {
  FakeMachine idle;
  EXPECT_FALSE(readAutoTime(idle.root.path()));
  for (const char* marker : {"run/systemd/timesync/synchronized", "run/chrony/chronyd.pid", "run/ntpd.pid"}) {
    FakeMachine m;
    // The marker is written empty, so its presence alone has to count, and any one of the three is
    // enough.
    m.root.write(marker, "");
    EXPECT_TRUE(readAutoTime(m.root.path())) << marker;
  }
}

TEST(LinuxNetwork, ListsInterfacesByNameWithoutLoopback) {
  FakeMachine m;
  // Bit 0 of flags is Linux's "up" flag, and it decides the active state rather than operstate:
  // tun0 (0x1091) is active though its operstate is unknown, and eth1 (0x1002) is inactive though
  // its operstate says up. The interfaces are written out of name order so that the sorting is
  // tested too.
  m.interface("wlan0", "aa:bb:cc:dd:ee:02", "0x1002", "down");
  m.interface("eth0", "aa:bb:cc:dd:ee:01", "0x1003", "up");
  m.interface("lo", "00:00:00:00:00:00", "0x9", "unknown");
  m.interface("tun0", "", "0x1091", "unknown");              // up, no hardware address
  m.interface("eth1", "aa:bb:cc:dd:ee:03", "0x1002", "up");  // carrier but taken down
  const auto list = readNetworkInterfaces(m.root.path());
  // Must stop the test on a mismatch, because the loop below indexes want, which has four entries,
  // by the length of list.
  ASSERT_EQ(list.size(), 4u);
  const std::tuple<std::string, std::string, bool> want[] = {
      {"eth0", "aa:bb:cc:dd:ee:01", true},
      {"eth1", "aa:bb:cc:dd:ee:03", false},
      {"tun0", "", true},
      {"wlan0", "aa:bb:cc:dd:ee:02", false},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, std::get<0>(want[i]));
    EXPECT_EQ(list[i].hardwareAddress, std::get<1>(want[i])) << list[i].name;
    EXPECT_EQ(list[i].active, std::get<2>(want[i])) << list[i].name;
  }
  // A tree with no sys/class/net at all gives an empty list.
  FakeMachine empty;
  EXPECT_TRUE(readNetworkInterfaces(empty.root.path()).empty());
}

TEST(LinuxMachineProfile, ManufacturerAndModelFromTheMachineUnlessTheProfileSaysOtherwise) {
  FakeMachine m;
  m.root.write("sys/class/dmi/id/sys_vendor", "Intel Corporation\n");
  m.root.write("sys/class/dmi/id/product_name", "NUC8i5BEH\n");
  LinuxDeviceSetup setup;
  setup.systemRoot = m.root.path();
  setup.launchReason = LaunchReason::Alarm;
  const DeviceProfile base = machineDeviceProfile(setup);
  // The device record is optional and is dereferenced on the following lines, so the test cannot
  // go on without it.
  ASSERT_TRUE(base.device);
  EXPECT_EQ(base.device->manufacturer, "Intel Corporation");
  EXPECT_EQ(base.device->model, "NUC8i5BEH");
  EXPECT_EQ(base.device->osVersion, DeviceProfile{}.device->osVersion) << "a current Android version by default";
  EXPECT_EQ(base.launchReason, LaunchReason::Alarm);
  EXPECT_EQ(base.applicationId, "org.kerrowan.player");
  EXPECT_FALSE(base.applicationVersion.empty());
  EXPECT_FALSE(base.system.cpuArchitecture.empty());

  // The JSON is laid over base: osVersion and model are replaced, while manufacturer and the
  // launch reason, which it does not mention, come through from base.
  const auto profile = parseDeviceProfile(R"({"device": {"osVersion": "9", "model": "Screen 7"}})", nullptr, base);
  ASSERT_TRUE(profile && profile->device);
  EXPECT_EQ(profile->device->osVersion, "9");
  EXPECT_EQ(profile->device->model, "Screen 7");
  EXPECT_EQ(profile->device->manufacturer, "Intel Corporation") << "keys left out keep the machine's facts";
  EXPECT_EQ(profile->launchReason, LaunchReason::Alarm);

  FakeMachine bare;  // no DMI (a container, an ARM board): the generic record stays
  // Only the root changes; the rest of setup carries over from above.
  setup.systemRoot = bare.root.path();
  EXPECT_EQ(machineDeviceProfile(setup).device->manufacturer, DeviceProfile{}.device->manufacturer);
}

TEST(LinuxMachineProfile, LaunchReasonNames) {
  // Matching is case-sensitive, so "Boot" is an unknown name, and unknown or empty names fall back
  // to User.
  const std::pair<const char*, LaunchReason> cases[] = {
      {"user", LaunchReason::User},       {"boot", LaunchReason::Boot}, {"alarm", LaunchReason::Alarm},
      {"restart", LaunchReason::Restart}, {"Boot", LaunchReason::User}, {"", LaunchReason::User},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(launchReasonNamed(name), want) << name;
  EXPECT_EQ(launchReasonNamed(nullptr), LaunchReason::User);
}

}  // namespace
}  // namespace krw
