#pragma once
#include <functional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;

namespace krw {

// The lock and unlock of this process's login session, from the login manager's own signals on
// D-Bus (Lock and Unlock of its session object). Only the login manager's signals count: another
// peer on the bus cannot lock the player. Without a bus, a login manager or a session for this
// process nothing is read, and one line on standard error says why.
class SessionLock {
 public:
  // onChange(true) at a lock, onChange(false) at an unlock, on GLib's main context.
  // busAddress: the bus to use; "" for the system bus.
  explicit SessionLock(std::function<void(bool locked)> onChange, const std::string& busAddress = "");
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // The session object once found; "" before and without one.
  const std::string& sessionPath() const { return sessionPath_; }

 private:
  void connected(GDBusConnection* bus);
  void subscribe(const std::string& sessionPath);
  void signal(const char* member);

  std::function<void(bool)> onChange_;
  GCancellable* cancel_;
  GDBusConnection* bus_ = nullptr;
  unsigned subscription_ = 0;
  std::string sessionPath_;
};

}  // namespace krw
