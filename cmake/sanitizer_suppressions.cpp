// Libraries that keep what they allocate until the process ends and free it in no way the leak
// checker can follow; none of it is ours to free. fontconfig keeps its font caches while the text
// renderer may still use them; the web view's script engine keeps its atom strings.
// GLib drops its first quark table on purpose when a program registers more than 2048 quarks, as
// GStreamer and the web engine do; GLib has no frame pointers, so its stack ends in GLib and
// cannot be told apart any closer.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libglib-2.0.so\n";
}
