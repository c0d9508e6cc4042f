// fontconfig keeps its font caches until the process ends and frees them in no way the leak
// checker can follow; they are not ours to free while the text renderer may still use them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
