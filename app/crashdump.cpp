// The crash-dump handler. Everything the handler needs (folders, the UTC
// offset, the alternate stack, a loaded unwinder) is prepared at
// installation; the handler itself only uses async-signal-safe calls
// (open, write, close, mkdir, time, getpid, raise, sigaction) plus glibc's
// backtrace and backtrace_symbols_fd, which are safe once the first call to
// backtrace has loaded the unwinder.
#include "app/crashdump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t pathCapacity = 4096;
constexpr int maxFrames = 128;

// Installation state, written before the handlers go in and only read after.
char firstFolder[pathCapacity];
char secondFolder[pathCapacity];
long utcOffsetSeconds = 0;

// 0 no dump yet, 1 one thread is writing it, 2 written (or given up).
std::atomic<int> dumpState{0};
std::atomic<long> dumpingThread{0};

long currentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

void writeText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Digits of value in base 10 or 16 into out (at least minDigits, zero padded).
void formatNumber(unsigned long long value, unsigned base, int minDigits, char* out)
{
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && n < 32);
    while (n < minDigits && n < 32) {
        digits[n++] = '0';
    }
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    out[n] = '\0';
}

void writeNumber(int fd, long long value)
{
    char text[34];
    if (value < 0) {
        text[0] = '-';
        formatNumber(0ULL - static_cast<unsigned long long>(value), 10, 1, text + 1);
    } else {
        formatNumber(static_cast<unsigned long long>(value), 10, 1, text);
    }
    writeText(fd, text);
}

void writeAddress(int fd, const void* address)
{
    char text[34] = "0x";
    formatNumber(reinterpret_cast<std::uintptr_t>(address), 16, 2 * sizeof(void*), text + 2);
    writeText(fd, text);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// mkdir -p without allocating.
void makeFolders(const char* folder)
{
    char path[pathCapacity];
    std::size_t length = std::strlen(folder);
    if (length == 0 || length >= pathCapacity) {
        return;
    }
    std::memcpy(path, folder, length + 1);
    for (std::size_t i = 1; i < length; ++i) {
        if (path[i] == '/') {
            path[i] = '\0';
            mkdir(path, 0755);
            path[i] = '/';
        }
    }
    mkdir(path, 0755);
}

// Creates folder/<local time>.dmp, replacing a file of that name; -1 when
// it cannot.
int createDumpFile(const char* folder, char* path)
{
    const std::size_t length = std::strlen(folder);
    if (length == 0 || length + crashDumpNameSize + 1 >= pathCapacity) {
        return -1;
    }
    makeFolders(folder);
    std::memcpy(path, folder, length);
    path[length] = '/';
    formatCrashDumpName(static_cast<std::int64_t>(time(nullptr)) + utcOffsetSeconds, path + length + 1);
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Writes the dump; info is null for std::terminate, whose reason is given.
void writeDump(int signal, const siginfo_t* info, const char* reason)
{
    char path[pathCapacity];
    int fd = createDumpFile(firstFolder, path);
    if (fd < 0) {
        fd = createDumpFile(secondFolder, path);
    }
    if (fd < 0) {
        writeText(STDERR_FILENO, "hDumpFile == null\n");
        return;
    }
    writeText(fd, "Lumivex crash dump\nreason: ");
    if (info != nullptr) {
        writeText(fd, signalName(signal));
        writeText(fd, " (signal ");
        writeNumber(fd, signal);
        writeText(fd, ", code ");
        writeNumber(fd, info->si_code);
        writeText(fd, ")\n");
        if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) {
            writeText(fd, "address: ");
            writeAddress(fd, info->si_addr);
            writeText(fd, "\n");
        } else if (info->si_code <= 0) {
            writeText(fd, "sent by process: ");
            writeNumber(fd, info->si_pid);
            writeText(fd, "\n");
        }
    } else {
        writeText(fd, "std::terminate\n");
        if (reason != nullptr) {
            writeText(fd, "exception: ");
            writeText(fd, reason);
            writeText(fd, "\n");
        }
    }
    writeText(fd, "process: ");
    writeNumber(fd, getpid());
    writeText(fd, "\nthread: ");
    writeNumber(fd, currentThreadId());
    char threadName[17] = {};
    if (prctl(PR_GET_NAME, threadName, 0, 0, 0) == 0) {
        writeText(fd, " ");
        writeText(fd, threadName);
    }
    writeText(fd, "\nbacktrace:\n");
    void* frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    backtrace_symbols_fd(frames, count, fd);
    close(fd);
}

// Claims the one dump of the process. A second thread that crashes while the
// first writes waits for it (a few seconds at most), so the process does not
// end half-way through the file; a crash inside the writer itself does not.
bool claimDump()
{
    int expected = 0;
    if (dumpState.compare_exchange_strong(expected, 1)) {
        dumpingThread.store(currentThreadId());
        return true;
    }
    if (dumpingThread.load() != currentThreadId()) {
        for (int i = 0; i < 500 && dumpState.load() == 1; ++i) {
            const timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    return false;
}

void restoreDefaultAction(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The fatal-signal handler (the stand-in for the unhandled-exception filter).
void writeCrashDump(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    if (claimDump()) {
        writeDump(signal, info, nullptr);
        dumpState.store(2);
    }
    // End with the same signal: pending while this handler runs, delivered
    // with the default action as it returns (a fault would recur anyway).
    restoreDefaultAction(signal);
    raise(signal);
    errno = savedErrno;
}

[[noreturn]] void writeCrashDumpOnTerminate()
{
    if (claimDump()) {
        const char* reason = "none active";
        std::string what;
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = e.what();
                reason = what.c_str();
            } catch (...) {
                reason = "not a std::exception";
            }
        }
        writeDump(SIGABRT, nullptr, reason);
        dumpState.store(2);
    }
    restoreDefaultAction(SIGABRT);
    std::abort();
}

void copyPath(const QString& folder, char* out)
{
    const QByteArray encoded = folder.isEmpty() ? QByteArray() : QFile::encodeName(QDir::cleanPath(folder));
    if (encoded.size() >= static_cast<int>(pathCapacity)) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    out[encoded.size()] = '\0';
}

// Whether the folder exists and can be written, or could be created: its
// nearest existing ancestor is a writable folder.
bool folderWritable(const QString& folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    QString probe = QDir::cleanPath(QDir(folder).absolutePath());
    while (true) {
        const QByteArray encoded = QFile::encodeName(probe);
        struct stat st;
        if (stat(encoded.constData(), &st) == 0) {
            return S_ISDIR(st.st_mode) && access(encoded.constData(), W_OK | X_OK) == 0;
        }
        const QString parent = QFileInfo(probe).path();
        if (parent == probe) {
            return false;
        }
        probe = parent;
    }
}

void prepareAlternateStack()
{
    // Big enough for the handler and the unwinder; never freed, like the
    // handler it serves.
    const std::size_t size = 64 * 1024 + static_cast<std::size_t>(SIGSTKSZ);
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        return;
    }
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
    }
}

} // namespace

void formatCrashDumpName(std::int64_t localSeconds, char* out)
{
    // Civil date from a day count (proleptic Gregorian), without the C
    // library's locale-bound and lock-taking time functions.
    std::int64_t days = localSeconds / 86400;
    std::int64_t secondsOfDay = localSeconds % 86400;
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0) {
        year = 0;
    }
    const std::int64_t fields[] = {month, day, secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60};
    char* p = out;
    formatNumber(static_cast<unsigned long long>(year), 10, 4, p);
    p += std::strlen(p);
    for (std::int64_t field : fields) {
        *p++ = '_';
        formatNumber(static_cast<unsigned long long>(field), 10, 2, p);
        p += 2;
    }
    std::memcpy(p, ".dmp", 5);
}

void installCrashDumpHandler()
{
    // The application folder's sibling, whatever the working folder is.
    const QString besideApplication = QCoreApplication::applicationDirPath() + QStringLiteral("/../dmp");
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    installCrashDumpHandler(besideApplication,
                            dataLocation.isEmpty() ? QString() : dataLocation + QStringLiteral("/dmp"));
}

void installCrashDumpHandler(const QString& folder, const QString& fallbackFolder)
{
    const bool primaryFirst = folderWritable(folder) || !folderWritable(fallbackFolder);
    copyPath(primaryFirst ? folder : fallbackFolder, firstFolder);
    copyPath(primaryFirst ? fallbackFolder : folder, secondFolder);

    // Local time without localtime_r in the handler: the offset of now. A
    // daylight-saving change later in the session shifts names by an hour.
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) {
        utcOffsetSeconds = local.tm_gmtoff;
    }

    // Loads the unwinder now rather than inside the handler.
    void* frames[4];
    backtrace(frames, 4);

    prepareAlternateStack();
    dumpState.store(0);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = writeCrashDump;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals) {
        sigaction(signal, &action, nullptr);
    }
    std::set_terminate(writeCrashDumpOnTerminate);
}

QString crashDumpFolder()
{
    return QFile::decodeName(firstFolder);
}
