// Leaks of libraries outside Lumivex that LeakSanitizer should not report in
// any test: fontconfig keeps its configuration and caches until exit (the
// toolkit never calls FcFini). Read by the sanitizer runtime at start-up;
// unused in builds without it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
