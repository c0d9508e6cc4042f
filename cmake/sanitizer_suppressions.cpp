// fontconfig keeps its font caches until the process ends and frees them in no way the leak
// checker can follow; they are not ours to free while the text renderer may still use them.
// GLib drops its first quark table on purpose when a program registers more than 2048 quarks, as
// GStreamer does; GLib has no frame pointers, so its stack ends in GLib and cannot be told apart
// any closer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libglib-2.0.so\n"; }
