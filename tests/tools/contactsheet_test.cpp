// The contact-sheet program: an output it cannot write is refused before any
// render, and an older sheet is replaced only by a complete one.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one run of the program left behind. The tests assert finished before anything else, since
// the other fields describe a completed run only when it holds.
struct SheetRun {
    bool finished = false;
    int exitCode = -1;
    QString errors;
    QString rows;
};

// Runs the real program as a child process on a small photo. GoogleTest builds a new fixture for
// each test, so no test sees another's sheet.
class ContactSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        photo = folder.filePath(QStringLiteral("photo.png"));
        QImage picture(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Both gradients stay within a byte: red ends at 40 + 4 * 47 = 228 and green at 60
                // + 5 * 31 = 215.
                picture.setPixelColor(x, y, QColor(40 + 4 * x, 60 + 5 * y, 120));
            }
        }
        ASSERT_TRUE(picture.save(photo, "PNG"));
    }

    // Arguments go to the program as a list without a shell, so a path with spaces stays one
    // argument.
    SheetRun run(const QString& photoPath, const QString& output) const
    {
        QProcess program;
        program.setProcessEnvironment(withToolkitLeaksSuppressed());
        program.start(QStringLiteral(LUMIVEX_CONTACT_SHEET_PATH),
                      {photoPath, output, QStringLiteral("--tile"), QStringLiteral("64")});
        SheetRun result;
        result.finished = program.waitForFinished(120000);
        if (!result.finished) {
            // The second wait lets the killed process be collected, so that its exit status is
            // known below.
            program.kill();
            program.waitForFinished(5000);
        }
        // A crash or a kill has no meaningful exit code and becomes -1, which none of the tests
        // expects.
        result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        result.errors = QString::fromLocal8Bit(program.readAllStandardError());
        result.rows = QString::fromLocal8Bit(program.readAllStandardOutput());
        return result;
    }

    // The toolkit's offscreen platform leaves its screen and cursor behind at
    // exit; under LeakSanitizer that is theirs, not the program's. Stacks are
    // unwound in full so that the plugin's frames can be matched.
    QProcessEnvironment withToolkitLeaksSuppressed() const
    {
        const QString suppressions = runtimeFolder.filePath(QStringLiteral("lsan.supp"));
        QFile file(suppressions);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("leak:libqoffscreen.so\n");
        }
        // Starts from the inherited environment because the child gets exactly the set returned
        // here.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        // Appends to options already set, separated by a colon: "a=1" becomes
        // "a=1:fast_unwind_on_malloc=0". The suppressions file is closed, and so flushed, when
        // this function returns, before run starts the program.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("fast_unwind_on_malloc=0"));
        return environment;
    }

    QTemporaryDir folder;
    // Beside the folder, whose files the tests count.
    QTemporaryDir runtimeFolder;
    QString photo;
};

struct UnwritableOutput {
    const char* name;
    const char* relativePath;
};

// Paths are relative to the test's folder; the last one uses the photo itself as if it were a
// directory.
const UnwritableOutput unwritableOutputs[] = {
    {"in a folder that does not exist", "missing/sheet.png"},
    {"that is a folder", "."},
    {"below a plain file", "photo.png/sheet.png"},
};

// The program reports "rendered" on its error stream after the first render and prints its table
// after that, so the absence of both shows that it stopped earlier.
TEST_F(ContactSheetTest, RefusesAnOutputItCannotWriteBeforeRendering)
{
    for (const UnwritableOutput& c : unwritableOutputs) {
        SCOPED_TRACE(c.name);
        const QString output = folder.filePath(QLatin1String(c.relativePath));
        const SheetRun result = run(photo, output);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errors.contains(QStringLiteral("cannot write ") + output)) << result.errors.toStdString();
        EXPECT_FALSE(result.errors.contains(QStringLiteral("rendered"))) << result.errors.toStdString();
        EXPECT_TRUE(result.rows.isEmpty()) << result.rows.toStdString();
    }
    // No temporary file of the refused output may remain either.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("photo.png")});
}

TEST_F(ContactSheetTest, WritesTheSheetOfTheDefaultRecordAndEveryPreset)
{
    const QString output = folder.filePath(QStringLiteral("sheet.png"));
    const SheetRun result = run(photo, output);
    ASSERT_TRUE(result.finished);
    // Zero also means that no render failed: the program still writes a sheet with failed tiles,
    // but then returns 2.
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QImage sheet(output, "PNG");
    ASSERT_FALSE(sheet.isNull());
    // Six columns of 64-pixel tiles with 10-pixel margins; 26 tiles in 5 rows.
    EXPECT_EQ(sheet.width(), 10 + 6 * (64 + 10));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("photo.png"), QStringLiteral("sheet.png")}));
}

// The output opens successfully here and the failure comes afterwards, on reading the photo. The
// program then leaves without committing its QSaveFile, which discards the temporary file and
// leaves the old bytes in place.
TEST_F(ContactSheetTest, KeepsAnOlderSheetWhenThePhotoCannotBeRead)
{
    const QString output = folder.filePath(QStringLiteral("sheet.png"));
    // Need not be a picture: the test only compares bytes.
    const QByteArray older("an older sheet");
    {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(older), older.size());
    }
    const SheetRun result = run(folder.filePath(QStringLiteral("no such photo.png")), output);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), older);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("photo.png"), QStringLiteral("sheet.png")}));
}

} // namespace
