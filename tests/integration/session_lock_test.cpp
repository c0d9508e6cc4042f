// The session's lock and unlock read from a login manager on a private D-Bus daemon: a stand-in
// service owns the login manager's name, answers for this process's session and signals on it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/SessionLock.h"

namespace krw {
namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";
constexpr const char* kManagerXml = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>)";

// Drives the default main context by hand, as no main loop runs here: it dispatches what is ready,
// asks done, then sleeps 2 ms. It returns false once the monotonic deadline has passed. With a
// done that is always false it is a plain wait that still handles D-Bus traffic.
bool runUntil(const std::function<bool()>& done, double seconds = 5) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    g_usleep(2000);
  }
  return false;
}

class SessionLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address = g_test_dbus_get_bus_address(bus_);
  }
  void TearDown() override {
    for (GDBusConnection* c : peers_) {
      g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
    if (nodeInfo_) g_dbus_node_info_unref(nodeInfo_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Opens a separate connection on each call, so two peers have different unique names on the bus
  // and the sender of a signal can be told apart. The fixture keeps the reference and closes the
  // connection in TearDown; callers must not release it.
  GDBusConnection* peer() {
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    peers_.push_back(c);
    return c;
  }

  // The login manager: its name, and the session of whatever process asks.
  GDBusConnection* loginManager() {
    GDBusConnection* c = peer();
    GVariant* owned = g_dbus_connection_call_sync(
        c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_TRUE(owned);
    if (owned) g_variant_unref(owned);
    nodeInfo_ = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
    // The handler uses nothing but the invocation. GDBus runs it from the main context, so a
    // question is answered only while runUntil iterates.
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* call,
           gpointer) { g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kSessionPath)); },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(c, "/org/freedesktop/login1", nodeInfo_->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    return c;
  }

  // A null destination makes the signal a broadcast; the flush sends it out before the test takes
  // its next step.
  static void emit(GDBusConnection* from, const char* member, const char* path = kSessionPath) {
    g_dbus_connection_emit_signal(from, nullptr, path, "org.freedesktop.login1.Session", member, nullptr, nullptr);
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }

  std::string address;
  std::vector<bool> changes;

 private:
  GTestDBus* bus_ = nullptr;
  GDBusNodeInfo* nodeInfo_ = nullptr;
  std::vector<GDBusConnection*> peers_;
};

TEST_F(SessionLockTest, TheLoginManagersLockAndUnlockOfThisSessionArriveAndNoOneElsesDo) {
  GDBusConnection* manager = loginManager();
  SessionLock lock([this](bool locked) { changes.push_back(locked); }, address);
  ASSERT_TRUE(runUntil([&] { return !lock.sessionPath().empty(); }));
  EXPECT_EQ(lock.sessionPath(), kSessionPath);

  emit(peer(), "Lock");  // another peer of the bus, on the same object
  emit(manager, "Lock", "/org/freedesktop/login1/session/other");
  // Right sender and right path, but neither a lock nor an unlock.
  emit(manager, "PauseDevice");
  emit(manager, "Lock");
  emit(manager, "Unlock");
  ASSERT_TRUE(runUntil([&] { return changes.size() >= 2; }));
  // Two changes end the wait above at once; the extra 0.3 s lets a wrongly accepted signal arrive
  // too and spoil the exact comparison.
  runUntil([] { return false; }, 0.3);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(SessionLockTest, WithoutABusOrALoginManagerNothingIsRead) {
  // First no daemon at all, then a running daemon on which nobody owns the login manager's name.
  for (const std::string& where : {std::string("unix:path=/nonexistent/bus"), address}) {
    SCOPED_TRACE(where);
    SessionLock lock([this](bool locked) { changes.push_back(locked); }, where);
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(lock.sessionPath(), "");
  }
  // Gone while its question is on the way: the late answer finds nothing.
  loginManager();
  {
    SessionLock lock([this](bool locked) { changes.push_back(locked); }, address);
  }
  runUntil([] { return false; }, 0.5);
  EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace krw
