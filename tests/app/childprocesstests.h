// Tests that run only in a child process a parent test starts: under a
// virtual X server, or from a copy of this program in another folder. They
// are registered only when LUMIVEX_CHILD_TEST names their suite, so test
// discovery never lists them; the parent runs them and reads the result.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace childtests {

inline const char* const variable = "LUMIVEX_CHILD_TEST";

using Body = void (*)();

inline bool registerChildTest(const char* suite, const char* name, const char* file, int line, Body body)
{
    if (qgetenv(variable) != suite) {
        return false;
    }
    class ChildTest : public ::testing::Test {
    public:
        explicit ChildTest(Body body) : body(body) {}
        void TestBody() override { body(); }

    private:
        Body body;
    };
    ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line,
                            [body]() -> ::testing::Test* { return new ChildTest(body); });
    return true;
}

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QString output;

    // The child ran this test and it passed.
    bool passed(const char* suite, const char* name) const
    {
        return finished && exitCode == 0
               && output.contains(QStringLiteral("[       OK ] %1.%2").arg(QLatin1String(suite), QLatin1String(name)));
    }
};

// Runs the child tests of suite in testProgram, started through launcher
// (with its arguments first) when one is given; extra is added to the
// environment.
inline ChildRun runChild(const QString& testProgram, const QStringList& launcher, const char* suite,
                         const QProcessEnvironment& extra, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(QString::fromLatin1(variable), QString::fromLatin1(suite));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = launcher.mid(1);
    arguments << testProgram << QStringLiteral("--gtest_filter=%1.*").arg(QLatin1String(suite));
    if (launcher.isEmpty()) {
        arguments.removeFirst();
        child.start(testProgram, arguments);
    } else {
        child.start(launcher.first(), arguments);
    }
    ChildRun run;
    if (!child.waitForStarted(10000)) {
        run.output = child.errorString();
        return run;
    }
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

} // namespace childtests

#define LUMIVEX_CHILD_TEST_NAME(suite, name) suite##_##name##_childTest

// A test body that runs only in the child process of suite.
#define CHILD_TEST(suite, name)                                                                                   \
    static void LUMIVEX_CHILD_TEST_NAME(suite, name)();                                                           \
    [[maybe_unused]] static const bool LUMIVEX_CHILD_TEST_NAME(suite, name##_registered) =                        \
        childtests::registerChildTest(#suite, #name, __FILE__, __LINE__, &LUMIVEX_CHILD_TEST_NAME(suite, name));  \
    static void LUMIVEX_CHILD_TEST_NAME(suite, name)()
