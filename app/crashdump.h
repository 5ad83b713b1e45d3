// Crash dumps: when the process dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) or of std::terminate, a text dump named after the
// local time ("yyyy_MM_dd_hh_mm_ss.dmp") is written into a "dmp" folder, and
// the process still ends with its signal. The dump holds the signal, the
// faulting address, the process and thread and a backtrace.
#pragma once

#include <QString>

#include <cstdint>

// The dump folder is "dmp" beside the application folder (the folder of the
// executable's parent, so build/app/lumivex writes to build/dmp), or "dmp" in
// the user's data location when that one cannot be created or written.
// Needs the application object. Installs for the whole process; the
// alternate signal stack (for stack overflows) serves the calling thread.
void installCrashDumpHandler();

// The same with explicit folders: the dump goes to folder, or to
// fallbackFolder (may be empty) when folder cannot be written. Folders are
// created when the dump is written, not before.
void installCrashDumpHandler(const QString& folder, const QString& fallbackFolder);

// The folder the next dump tries first, as chosen at installation; empty
// before installation.
QString crashDumpFolder();

// "yyyy_MM_dd_hh_mm_ss.dmp" of a local time given as seconds since
// 1970-01-01 00:00 local; out needs crashDumpNameSize bytes and ends with
// '\0'. Async-signal-safe. Years are written with at least four digits.
constexpr int crashDumpNameSize = 40;
void formatCrashDumpName(std::int64_t localSeconds, char* out);
