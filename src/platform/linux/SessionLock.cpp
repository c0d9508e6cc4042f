/*
 * Follows the lock state of the login session through a chain of asynchronous D-Bus steps: open
 * the bus, ask the login manager for this process's session, subscribe to that session's signals,
 * and pass Lock and Unlock to the callback. Each step starts the next from its own completion, and
 * a failure ends the chain with one log line. The pending steps hold a plain pointer to the object
 * and share one cancellable, which is how the destructor keeps late replies away from it.
 */
#include "platform/linux/SessionLock.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace krw {
namespace {

constexpr const char* kLoginManager = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

// A reply that came after the watch was destroyed says nothing to anyone.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// Takes over the error and frees it, so callers must not use it afterwards.
void sayWhy(const char* what, GError* error) {
  std::cerr << "session: " << what << ", so no lock events: " << (error ? error->message : "no reason given") << "\n";
  if (error) g_error_free(error);
}

}  // namespace

SessionLock::SessionLock(std::function<void(bool locked)> onChange, const std::string& busAddress)
    : onChange_(std::move(onChange)), cancel_(g_cancellable_new()) {
  // Serves only the connection by address; g_bus_get() needs its own finish function and so its
  // own callback below.
  const auto done = [](GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    // Must come before self is used: after a cancellation the SessionLock may already be
    // destroyed.
    if (!bus && cancelled(error)) return g_error_free(error);
    if (!bus) return sayWhy("no bus", error);
    static_cast<SessionLock*>(self)->connected(bus);
  };
  if (busAddress.empty()) {
    g_bus_get(
        G_BUS_TYPE_SYSTEM, cancel_,
        [](GObject*, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          GDBusConnection* bus = g_bus_get_finish(result, &error);
          if (!bus && cancelled(error)) return g_error_free(error);
          if (!bus) return sayWhy("no system bus", error);
          static_cast<SessionLock*>(self)->connected(bus);
        },
        this);
  } else {
    // Unlike g_bus_get(), this call has to be told that the peer is a message bus; without that
    // flag the connection does not register itself and gets no bus name.
    g_dbus_connection_new_for_address(busAddress.c_str(),
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, cancel_, done, this);
  }
}

SessionLock::~SessionLock() {
  // Callbacks still pending run later from the main context with a cancelled error, and return
  // without using this object.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  if (bus_) {
    // Unsubscribing needs the connection, so it goes before the unref. An id of 0 means the chain
    // never got as far as subscribing.
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

// Takes over the caller's reference to the bus, which the destructor releases.
void SessionLock::connected(GDBusConnection* bus) {
  bus_ = bus;
  // Because the reply type is given, GLib turns a reply of another shape into an error, and the
  // callback can unpack the path without checking its type.
  g_dbus_connection_call(
      bus_, kLoginManager, kManagerPath, kManagerInterface, "GetSessionByPID",
      g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply && cancelled(error)) return g_error_free(error);
        if (!reply) return sayWhy("no login session for this process", error);
        const gchar* path = nullptr;
        // "&o" lends a pointer into the reply instead of copying, so the reply is released only
        // after subscribe() has stored the path.
        g_variant_get(reply, "(&o)", &path);
        static_cast<SessionLock*>(self)->subscribe(path);
        g_variant_unref(reply);
      },
      this);
}

void SessionLock::subscribe(const std::string& sessionPath) {
  sessionPath_ = sessionPath;
  // Naming the sender: the bus delivers only what the login manager's own connection emits.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kLoginManager, kSessionInterface, nullptr, sessionPath_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*, gpointer self) {
        static_cast<SessionLock*>(self)->signal(member);
      },
      this, nullptr);
  std::cerr << "session: lock events from " << sessionPath_ << "\n";
}

// The subscription filters by interface and path but not by member, so the session's other signals
// arrive here too and are ignored.
void SessionLock::signal(const char* member) {
  if (std::strcmp(member, "Lock") == 0) onChange_(true);
  if (std::strcmp(member, "Unlock") == 0) onChange_(false);
}

}  // namespace krw
