// Crash dumps: a child process installs the handler and crashes; the dump
// file must exist under the time-stamped name, hold the signal, address,
// thread and a backtrace, and the child must still die of its signal.
#include "app/crashdump.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct ChildEnd {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    std::string errorOutput;
};

// Runs body in a forked child with its standard error captured; body is
// expected not to return.
ChildEnd runChild(const std::function<void()>& body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDERR_FILENO);
        alarm(20); // a hung handler ends as SIGALRM, not as a hung test
        body();
        _exit(100);
    }
    close(pipeFds[1]);
    ChildEnd end;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        end.errorOutput.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    end.signalled = WIFSIGNALED(status);
    end.signal = end.signalled ? WTERMSIG(status) : 0;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

// Kept out of line and opaque so the store reaches the processor.
[[gnu::noinline]] void writeTo(std::uintptr_t address)
{
    volatile std::uintptr_t opaque = address;
    *reinterpret_cast<volatile int*>(opaque) = 1;
}

[[gnu::noinline]] int recurse(volatile int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) { // never: the depth only grows
        return 0;
    }
    return recurse(depth + 1) + frame[0];
}

QStringList dumpFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Name);
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The names a dump written between the two moments may carry.
QStringList namesBetween(const QDateTime& before, const QDateTime& after)
{
    QStringList names;
    for (QDateTime t = before.addSecs(-1); t <= after.addSecs(1); t = t.addSecs(1)) {
        names << t.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + QStringLiteral(".dmp");
    }
    return names;
}

struct CrashCase {
    const char* name;
    int signal;
    std::function<void()> crash;
    const char* expectedText;
};

TEST(CrashDump, FatalSignalWritesNamedDumpAndEndsWithTheSignal)
{
    const CrashCase cases[] = {
        {"invalid write", SIGSEGV, [] { writeTo(0x10); }, "address: 0x0000000000000010"},
        {"stack overflow on the alternate stack", SIGSEGV, [] { recurse(0); }, "reason: SIGSEGV"},
        {"abort", SIGABRT, [] { std::abort(); }, "reason: SIGABRT"},
        {"bus error", SIGBUS, [] { raise(SIGBUS); }, "reason: SIGBUS"},
        {"illegal instruction", SIGILL, [] { raise(SIGILL); }, "reason: SIGILL"},
        {"arithmetic error", SIGFPE, [] { raise(SIGFPE); }, "reason: SIGFPE"},
        // Thrown on a thread of its own, where nothing (not even the test
        // framework) catches it.
        {"uncaught exception", SIGABRT,
         [] { std::thread([] { throw std::runtime_error("render failed: out of tiles"); }).join(); },
         "exception: render failed: out of tiles"},
        {"std::terminate without exception", SIGABRT, [] { std::terminate(); }, "reason: std::terminate"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        const QString folder = temp.path() + QStringLiteral("/app/../dmp");
        const QDateTime before = QDateTime::currentDateTime();
        const ChildEnd end = runChild([&] {
            installCrashDumpHandler(folder, QString());
            c.crash();
        });
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_TRUE(end.signalled);
        EXPECT_EQ(end.signal, c.signal) << end.errorOutput;

        const QString dmp = temp.path() + QStringLiteral("/dmp");
        const QStringList files = dumpFiles(dmp);
        ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
        EXPECT_TRUE(namesBetween(before, after).contains(files[0])) << files[0].toStdString();
        const QString text = readAll(dmp + '/' + files[0]);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Lumivex crash dump\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expectedText))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\nprocess: \\d+\nthread: \\d+"))))
            << text.toStdString();
        // backtrace_symbols_fd lines name the binary and an address.
        const int trace = text.indexOf(QStringLiteral("backtrace:\n"));
        ASSERT_GE(trace, 0);
        EXPECT_TRUE(text.mid(trace).contains(QRegularExpression(QStringLiteral("\\[0x[0-9a-f]+\\]"))))
            << text.toStdString();
    }
}

TEST(CrashDump, DumpNamesTheCrashingThread)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const ChildEnd end = runChild([&] {
        installCrashDumpHandler(temp.path(), QString());
        std::thread worker([] { writeTo(0x20); });
        worker.join();
    });
    EXPECT_EQ(end.signal, SIGSEGV);
    const QStringList files = dumpFiles(temp.path());
    ASSERT_EQ(files.size(), 1);
    const QString text = readAll(temp.path() + '/' + files[0]);
    const QRegularExpressionMatch ids =
        QRegularExpression(QStringLiteral("\nprocess: (\\d+)\nthread: (\\d+)")).match(text);
    ASSERT_TRUE(ids.hasMatch()) << text.toStdString();
    EXPECT_NE(ids.captured(1), ids.captured(2)) << "the worker, not the main thread";
}

TEST(CrashDump, UnwritableFolderFallsBackToTheSecondFolder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A folder below a plain file can never be created, whoever runs the test.
    QFile blocker(temp.path() + QStringLiteral("/app"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = temp.path() + QStringLiteral("/app/dmp");
    const QString fallback = temp.path() + QStringLiteral("/data/Lumivex/dmp");
    const ChildEnd end = runChild([&] {
        installCrashDumpHandler(unwritable, fallback);
        writeTo(0x10);
    });
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_EQ(dumpFiles(fallback).size(), 1);
}

TEST(CrashDump, NoWritableFolderStillEndsWithTheSignal)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile blocker(temp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ChildEnd end = runChild([&] {
        installCrashDumpHandler(temp.path() + QStringLiteral("/file/a"), temp.path() + QStringLiteral("/file/b"));
        writeTo(0x10);
    });
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_NE(end.errorOutput.find("hDumpFile == null"), std::string::npos) << end.errorOutput;
}

TEST(CrashDump, FolderIsChosenAtInstallation)
{
    const ChildEnd end = runChild([] {
        // Nothing crashes here: only the choice is checked, in a child so the
        // test process keeps its own handlers.
        QTemporaryDir temp;
        installCrashDumpHandler(temp.path() + QStringLiteral("/x/../dmp"), QString());
        _exit(crashDumpFolder() == temp.path() + QStringLiteral("/dmp") ? 0 : 1);
    });
    EXPECT_FALSE(end.signalled);
    EXPECT_EQ(end.exitCode, 0);
}

TEST(CrashDump, NameIsInLocalTime)
{
    // A zone five and a half hours east of UTC, as a POSIX rule (no zone
    // database needed); the child alone takes it.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 1800);
    const ChildEnd end = runChild([&] {
        setenv("TZ", "IST-05:30", 1);
        tzset();
        installCrashDumpHandler(temp.path(), QString());
        writeTo(0x10);
    });
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 1800);
    EXPECT_EQ(end.signal, SIGSEGV);
    const QStringList files = dumpFiles(temp.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(namesBetween(before, after).contains(files[0])) << files[0].toStdString();
}

TEST(CrashDump, NameFollowsTheCalendar)
{
    // Against Qt's calendar over five centuries, leap days and negative times.
    const std::int64_t step = 7'777'777; // seconds; walks through every field
    for (std::int64_t s = -2'300'000'000LL; s < 13'000'000'000LL; s += step) {
        char name[crashDumpNameSize];
        formatCrashDumpName(s, name);
        const QString expected = QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"))
            + QStringLiteral(".dmp");
        ASSERT_EQ(QString::fromLatin1(name), expected) << s;
    }
    const struct {
        std::int64_t seconds;
        const char* name;
    } rows[] = {
        {0, "1970_01_01_00_00_00.dmp"},
        {-1, "1969_12_31_23_59_59.dmp"},
        {951782400, "2000_02_29_00_00_00.dmp"},
        {4107542399, "2100_02_28_23_59_59.dmp"},
        {4107542400, "2100_03_01_00_00_00.dmp"},
        {1709647629, "2024_03_05_14_07_09.dmp"},
    };
    for (const auto& row : rows) {
        char name[crashDumpNameSize];
        formatCrashDumpName(row.seconds, name);
        EXPECT_STREQ(name, row.name) << row.seconds;
    }
}

} // namespace
