#pragma once
#include <string>

namespace krw {

class Clock;
class EventLoop;
class FrameClock;
class Timers;
class Stage;
class Tweens;
class FileSystem;
class HttpClient;
class KeyGenerator;
class Random;
class AppExtension;
class Permissions;
class AppStateService;
class RestartService;
class CrashReports;
class PackageInfo;
class MediaPlayer;
class RuntimeVideo;
class WebView;
class TemplateHost;
class OffLoopWork;

// Every platform service the core talks to. A backend (sim, headless, gtk) builds one and
// hands it to PlayerApp; the core never reaches a service any other way.
struct Platform {
  Clock& clock;
  EventLoop& loop;
  FrameClock& frames;
  Timers& timers;
  Stage& stage;
  Tweens& tweens;
  FileSystem& fs;
  HttpClient& http;
  KeyGenerator& keys;
  Random& random;
  AppExtension& app;
  Permissions& permissions;
  AppStateService& appState;
  RestartService& restart;
  CrashReports& crashReports;
  PackageInfo& package;
  MediaPlayer& mediaPlayer;
  RuntimeVideo& runtimeVideo;
  WebView& webView;
  TemplateHost& templates;
  OffLoopWork& offLoop;
  std::string storageBase;  // the folder under which the storage root is chosen
};

}  // namespace krw
