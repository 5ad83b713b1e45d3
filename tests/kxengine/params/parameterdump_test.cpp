// Parameter text dump: the golden dump of a default record, value formatting,
// where the file goes and what happens when it cannot be written; the panel
// snapshot copy, splitDoubles and formatByteSize.
#include "kxengine/params/parameterdump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// The path is relative to the source root. findGolden() joins it to the current folder and then to
// its parents, so moving the data file means changing this string.
const char* const kGoldenPath = "tests/kxengine/params/data/parameterdump_default.txt";

// The golden file lives in the source tree; tests run from its root, but a
// run from a build folder finds it by walking up.
QString findGolden()
{
    QDir dir = QDir::current();
    // The loop looks in the current folder and at most five parents. With up = 0 the start folder
    // is tested, and with up = 5 the fifth parent; the climb after that leads to a folder that is
    // not searched.
    for (int up = 0; up < 6; ++up) {
        const QString candidate = dir.filePath(QString::fromLatin1(kGoldenPath));
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
        // cdUp() fails at the top of the file system, where trying again would only test the same
        // folder.
        if (!dir.cdUp()) {
            break;
        }
    }
    // A null QString counts as empty, which is what the golden test asserts on before it reads
    // anything.
    return QString();
}

// A file that cannot be opened comes back as a message text instead of an error. The comparison
// that follows then fails and shows the path. Two unreadable files still compare unequal, because
// each message holds its own path.
QString readText(const QString& path)
{
    QFile file(path);
    // The Text flag turns "\r\n" into "\n" while reading, so a golden file checked out with
    // Windows line ends compares the same.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QStringLiteral("<cannot read %1>").arg(path);
    }
    return QString::fromUtf8(file.readAll());
}

// This counts line ends, not lines: "a\nb" gives 1 and "a\nb\n" gives 2. A count of 96 for 96
// lines therefore also says that the last line is terminated.
int lineCount(const QString& text)
{
    return text.count(QLatin1Char('\n'));
}

// A fixed time makes the file name predictable. The one-digit month, day and second show up in the
// expected names as "05", "01" and "09", so zero padding is tested too.
const QDateTime kStamp(QDate(2024, 5, 1), QTime(13, 45, 9));

// This uses the overload without a time stamp, so the name can only be checked against a pattern,
// while the content has to match the golden file exactly. A change to a default or to the layout
// of the dump needs the golden file changed with it.
TEST(ParameterDump, DefaultRecordMatchesTheGoldenFile)
{
    const QString golden = findGolden();
    ASSERT_FALSE(golden.isEmpty()) << "golden file not found from " << QDir::currentPath().toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString path;
    ASSERT_TRUE(dumpAllParams(ProcessingSettings(), tmp.path(), &path));
    // The temporary folder starts empty, so the dump has to create the DataFile subfolder by
    // itself.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(tmp.path()).absoluteFilePath(QStringLiteral("DataFile")));
    // The anchors leave no room for a " (2)" before the extension: the first dump into a new
    // folder must get the plain name.
    const QRegularExpression name(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d- AllParams\\.txt$"));
    EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    // Both sides become std::string because GoogleTest prints that type as readable text when the
    // comparison fails.
    EXPECT_EQ(readText(path).toStdString(), readText(golden).toStdString());
}

// Each row changes one field of a default record and reads back one line of the dump by its
// position. A line added to or removed from the dump shifts the positions after it, so those rows
// and the total of 96 have to move together.
TEST(ParameterDump, LinesShowTheRecordsValues)
{
    struct Case {
        const char* name;
        void (*change)(ProcessingSettings&);
        // The index counts from zero, so 95 is the last of the 96 lines.
        int line;
        const char* expected;
    };
    // The texts must match to the character, including the blank after "=" that some lines have
    // and others lack: "Black= -16384" but "Roundness=7". Six significant digits turn 1.23456789
    // into 1.23457. The skin-tone line shows only the first number of the list, so {1.0, 0.2, 0.3}
    // reads as 1, and an empty list reads as 0.
    const Case cases[] = {
        {"small double in %g form", [](ProcessingSettings& s) { s.exposure.Clip = 1e-05; }, 3, "Clip= 1e-05"},
        {"six significant digits", [](ProcessingSettings& s) { s.exposure.exposure_Compensation = 1.23456789; }, 4,
         "exposure_Compensation= 1.23457"},
        {"negative int", [](ProcessingSettings& s) { s.exposure.Black = -16384; }, 8, "Black= -16384"},
        {"flag set", [](ProcessingSettings& s) { s.exposure.Auto = true; }, 2, "Auto= 1"},
        {"text as it is", [](ProcessingSettings& s) { s.sharpening.Method = "rld"; }, 38, "Method=rld"},
        {"white-balance setting", [](ProcessingSettings& s) { s.whiteBalance.Setting = "AUTO"; }, 63, "Setting=AUTO"},
        {"skin-tone curve kind", [](ProcessingSettings& s) { s.vibrance.SkinTonesCurve = {1.0, 0.2, 0.3}; }, 76,
         "SkinTonesCurve=1"},
        {"empty skin-tone list reads as no curve", [](ProcessingSettings& s) { s.vibrance.SkinTonesCurve.clear(); },
         76, "SkinTonesCurve=0"},
        {"mixer rows in order", [](ProcessingSettings& s) { s.channelMixer.Green[2] = -5000; }, 84, "Green=-5000"},
        {"last line", [](ProcessingSettings& s) { s.pcVignette.Roundness = 7; }, 95, "Roundness=7"},
    };
    for (const Case& c : cases) {
        // A new record for each row keeps one row's change out of the next.
        ProcessingSettings settings;
        c.change(settings);
        const QStringList lines = parameterDumpLines(settings);
        // This has to be an ASSERT, since the next statement indexes the list and a shorter one
        // would be read past its end.
        ASSERT_EQ(lines.size(), 96) << c.name;
        EXPECT_EQ(lines[c.line].toStdString(), c.expected) << c.name;
    }
}

// Three dumps share one time stamp, so their plain names collide. The first keeps the plain name
// and the later ones get " (2)" and " (3)", with the earlier files left as they were.
TEST(ParameterDump, SecondDumpOfTheSameSecondGetsItsOwnFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ProcessingSettings first;
    ProcessingSettings second;
    // The two records differ in this value only. If the second dump had overwritten the first
    // file, that file would read 77 instead of the default 30.
    second.softLight.Strength = 77;
    QString firstPath;
    QString secondPath;
    QString thirdPath;
    ASSERT_TRUE(dumpAllParams(first, tmp.path(), kStamp, &firstPath));
    ASSERT_TRUE(dumpAllParams(second, tmp.path(), kStamp, &secondPath));
    // The third dump finds both the plain name and " (2)" taken, which shows that the number goes
    // on counting instead of stopping at 2.
    ASSERT_TRUE(dumpAllParams(second, tmp.path(), kStamp, &thirdPath));
    EXPECT_EQ(QFileInfo(firstPath).fileName(), QStringLiteral("2024-05-01 13-45-09- AllParams.txt"));
    EXPECT_EQ(QFileInfo(secondPath).fileName(), QStringLiteral("2024-05-01 13-45-09- AllParams (2).txt"));
    EXPECT_EQ(QFileInfo(thirdPath).fileName(), QStringLiteral("2024-05-01 13-45-09- AllParams (3).txt"));
    const QString firstText = readText(firstPath);
    const QString secondText = readText(secondPath);
    // A dump appended to an existing file would give 192 line ends here.
    EXPECT_EQ(lineCount(firstText), 96);
    EXPECT_EQ(lineCount(secondText), 96);
    // The leading "\n" ties the heading to the start of a line, and the trailing one stops
    // "Strength=30" from matching a longer number such as 300.
    EXPECT_TRUE(firstText.contains(QStringLiteral("\n[SoftLight]\nEnabled=0\nStrength=30\n")));
    EXPECT_TRUE(secondText.contains(QStringLiteral("\n[SoftLight]\nEnabled=0\nStrength=77\n")));
}

// XDG_DATA_HOME is pointed at a temporary folder for the length of one dump, so the default
// location can be tested without writing into the real user's data. The variable belongs to the
// whole process and has to be put back before any assertion can leave the test.
TEST(ParameterDump, DefaultLocationIsTheUsersDataFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // qgetenv() returns an empty array both for an unset variable and for one set to nothing. This
    // flag keeps the two apart when the variable is restored.
    const bool hadSaved = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
    // The location has to be asked for while the variable is changed; after the restore it would
    // name the real folder.
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString path;
    // An empty folder argument selects the default location. The result is stored and asserted
    // later, because a failing ASSERT here would return at once and skip the restore.
    const bool written = dumpAllParams(ProcessingSettings(), QString(), kStamp, &path);
    if (hadSaved) {
        qputenv("XDG_DATA_HOME", saved);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    ASSERT_TRUE(written);
    EXPECT_TRUE(path.startsWith(tmp.path())) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dataLocation).absoluteFilePath(QStringLiteral("DataFile")));
    // The dump must not fall back to a DataFile folder under the working directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("DataFile/2024-05-01 13-45-09- AllParams.txt"))));
}

// Two ways to fail are tried, one at making the folder and one at opening the file. Both must
// return false and leave the caller's path string as it was.
TEST(ParameterDump, FailuresReachTheCaller)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    // A file where the folder should be: the folder cannot be made.
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    {
        // Opening for writing creates the empty file, and the inner scope closes it before the
        // dump runs into it.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A recognisable starting value shows whether a failed dump writes to its output argument.
    QString path = QStringLiteral("untouched");
    EXPECT_FALSE(dumpAllParams(ProcessingSettings(), blocker, kStamp, &path));
    EXPECT_EQ(path, QStringLiteral("untouched"));

    // A folder that takes no new files (even for root): the file cannot be
    // opened.
    if (!QFileInfo(QStringLiteral("/proc/self")).isDir()) {
        // GTEST_SKIP() returns from the test, so only the second failure is left out; the checks
        // above have already run.
        GTEST_SKIP() << "no /proc";
    }
    const QString base = tmp.filePath(QStringLiteral("base"));
    ASSERT_TRUE(QDir().mkpath(base));
    // The link stands where the dump expects its subfolder. The folder therefore exists already,
    // but /proc accepts no new files, so the failure moves on to the opening step.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self"), base + QStringLiteral("/DataFile")));
    EXPECT_FALSE(dumpAllParams(ProcessingSettings(), base, kStamp, &path));
    EXPECT_EQ(path, QStringLiteral("untouched"));
}

// The overload with one argument copies from the panel's static snapshot. The test separates three
// kinds of field: those that take the snapshot's zeros, those that get constants whatever the
// snapshot holds, and those the copy does not touch.
TEST(ApplySliderSnapshot, StaticSnapshotWritesZerosAndThePanelsConstants)
{
    ProcessingSettings target;
    // These four values differ from the defaults. HighlightReconstruction must drop to false,
    // while the curve, Amount and ReservedValue must come through unchanged.
    target.exposure.ToneCurvePoints1 = {1.0, 0.0, 0.0, 1.0, 1.0};
    target.exposure.HighlightReconstruction = true;
    target.vignetting.Amount = 20;
    target.sharpening.ReservedValue = 3.0;
    applySliderSnapshot(target);

    struct Row {
        const char* field;
        double actual;
        double expected;
    };
    // Zeros where the default is something else, such as Clip (0.02), Temperature (6504) and
    // ClampOOG (true), show that the fields were really written. The threshold changes from its
    // default four-point form with 20 and 80 on the left to a two-point one with 60 and 0.
    const Row rows[] = {
        {"exposure.Auto", double(target.exposure.Auto), 0},
        {"exposure.Clip", target.exposure.Clip, 0},
        {"exposure.ClampOOG", double(target.exposure.ClampOOG), 0},
        {"exposure.ShadowCompr from the snapshot", double(target.exposure.ShadowCompr), 0},
        {"exposure.HighlightReconstruction", double(target.exposure.HighlightReconstruction), 0},
        {"whiteBalance.Temperature", double(target.whiteBalance.Temperature), 0},
        {"whiteBalance.Enabled", double(target.whiteBalance.Enabled), 0},
        {"vibrance.AvoidColorShift from the snapshot", double(target.vibrance.AvoidColorShift), 0},
        {"channelMixer.Red[0]", double(target.channelMixer.Red[0]), 0},
        {"sharpening.Threshold.BottomLeft", double(target.sharpening.Threshold.BottomLeft), 60},
        {"sharpening.Threshold.TopLeft", double(target.sharpening.Threshold.TopLeft), 0},
        {"sharpening.Threshold.BottomRight", double(target.sharpening.Threshold.BottomRight), 0},
        {"sharpening.Threshold.TopRight", double(target.sharpening.Threshold.TopRight), 0},
        {"sharpening.Threshold.FourPoints", double(target.sharpening.Threshold.FourPoints), 0},
        {"sharpening.Threshold.StartsAtFull", double(target.sharpening.Threshold.StartsAtFull), 0},
        {"sharpening.EdgedetectionRadius", target.sharpening.EdgedetectionRadius, 1.9},
        {"sharpening.EdgeTolerance", double(target.sharpening.EdgeTolerance), 1800},
        {"sharpening.HalocontrolAmount", double(target.sharpening.HalocontrolAmount), 85},
        {"sharpening.DeconvAmount", double(target.sharpening.DeconvAmount), 100},
        {"sharpening.DeconvRadius", target.sharpening.DeconvRadius, 0.75},
        {"sharpening.DeconvIterations", double(target.sharpening.DeconvIterations), 30},
        {"sharpening.DeconvDamping", double(target.sharpening.DeconvDamping), 0},
        {"not named: vignetting.Amount", double(target.vignetting.Amount), 20},
        {"not named: sharpening.ReservedValue", target.sharpening.ReservedValue, 3.0},
    };
    for (const Row& r : rows) {
        // Exact comparison of doubles is fine here, since the values are plain literals that go
        // through no arithmetic.
        EXPECT_EQ(r.actual, r.expected) << r.field;
    }
    EXPECT_EQ(target.sharpening.Method, "usm");
    // The default is "Camera", so this text was written by the copy. The empty skin-tone list in
    // the next check replaces a default of one zero in the same way.
    EXPECT_EQ(target.whiteBalance.Setting, "AUTO");
    EXPECT_TRUE(target.vibrance.SkinTonesCurve.empty());
    EXPECT_EQ(target.exposure.ToneCurvePoints1, (std::vector<double>{1.0, 0.0, 0.0, 1.0, 1.0}));
}

// The overload with two arguments takes the snapshot from the caller. Most values differ from the
// record's defaults and from their neighbours, so a field that was skipped or copied from the
// wrong entry shows up in its row.
TEST(ApplySliderSnapshot, FilledSnapshotReachesTheRecord)
{
    SliderSnapshot snap;
    snap.exposure.Auto = true;
    snap.exposure.Clip = 0.5;
    snap.exposure.exposure_Compensation = -1.25;
    snap.exposure.Black = -300;
    snap.exposure.HighlightComprThreshold = 33;
    snap.exposure.ShadowCompr = 12;
    snap.exposure.ClampOOG = true;
    snap.shadowsHighlights.Radius = 9;
    snap.edgePreservingToneMap.Scale = 2.5;
    snap.fattalToneMapping.Anchor = 70;
    // This text and the "Camera" setting further down are there to be ignored: the record must end
    // up with "usm" and "AUTO" all the same.
    snap.sharpening.Method = "rld";
    snap.sharpening.Contrast = 44.0;
    snap.localContrast.Lightness = 1.75;
    snap.impulseDenoise.Threshold = 12;
    snap.whiteBalance.Setting = "Camera";
    snap.whiteBalance.Equal = 0.8;
    snap.whiteBalance.TemperatureBias = 0.25;
    snap.vibrance.Pastels = 40;
    snap.vibrance.Saturated = -15;
    snap.vibrance.ProtectSkins = true;
    snap.vibrance.SkinTonesCurve = {1.0, 0.1, 0.2};
    snap.channelMixer.Enabled = true;
    // The snapshot holds mixer values at a tenth of the record's scale. 100 becomes 1000, which is
    // the record's default for Red[0], and -50 becomes -500.
    snap.channelMixer.Red = {100, 0, 0};
    snap.channelMixer.Green = {-50, 100, 0};
    snap.channelMixer.Blue = {0, 10, 90};
    snap.softLight.Strength = 65;
    snap.pcVignette.Strength = -2.5;

    ProcessingSettings target;
    applySliderSnapshot(snap, target);

    struct Row {
        const char* field;
        double actual;
        double expected;
    };
    const Row rows[] = {
        {"exposure.Auto", double(target.exposure.Auto), 1},
        {"exposure.Clip", target.exposure.Clip, 0.5},
        {"exposure.exposure_Compensation", target.exposure.exposure_Compensation, -1.25},
        {"exposure.Black", double(target.exposure.Black), -300},
        {"exposure.HighlightComprThreshold", double(target.exposure.HighlightComprThreshold), 33},
        {"exposure.ShadowCompr", double(target.exposure.ShadowCompr), 12},
        {"exposure.ClampOOG", double(target.exposure.ClampOOG), 1},
        {"shadowsHighlights.Radius", double(target.shadowsHighlights.Radius), 9},
        {"edgePreservingToneMap.Scale", target.edgePreservingToneMap.Scale, 2.5},
        {"fattalToneMapping.Anchor", double(target.fattalToneMapping.Anchor), 70},
        {"sharpening.Contrast", target.sharpening.Contrast, 44.0},
        {"localContrast.Lightness", target.localContrast.Lightness, 1.75},
        {"impulseDenoise.Threshold", double(target.impulseDenoise.Threshold), 12},
        {"whiteBalance.Equal", target.whiteBalance.Equal, 0.8},
        {"whiteBalance.TemperatureBias", target.whiteBalance.TemperatureBias, 0.25},
        {"vibrance.Pastels", double(target.vibrance.Pastels), 40},
        {"vibrance.Saturated from its own entry", double(target.vibrance.Saturated), -15},
        {"vibrance.ProtectSkins", double(target.vibrance.ProtectSkins), 1},
        {"channelMixer.Enabled", double(target.channelMixer.Enabled), 1},
        {"channelMixer.Red[0] times 10", double(target.channelMixer.Red[0]), 1000},
        {"channelMixer.Green[0] times 10", double(target.channelMixer.Green[0]), -500},
        {"channelMixer.Blue[1] times 10", double(target.channelMixer.Blue[1]), 100},
        {"channelMixer.Blue[2] times 10", double(target.channelMixer.Blue[2]), 900},
        {"softLight.Strength", double(target.softLight.Strength), 65},
        {"pcVignette.Strength", target.pcVignette.Strength, -2.5},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.actual, r.expected) << r.field;
    }
    EXPECT_EQ(target.sharpening.Method, "usm") << "the snapshot's text is not taken";
    EXPECT_EQ(target.whiteBalance.Setting, "AUTO") << "the snapshot's text is not taken";
    // The list is copied whole, unlike the texts above. With the static snapshot the same copy
    // left it empty.
    EXPECT_EQ(target.vibrance.SkinTonesCurve, (std::vector<double>{1.0, 0.1, 0.2}));
}

// Semicolons separate the items, and one at the end closes the last item instead of opening an
// empty one: "1;2" and "1;2;" both give two numbers. An empty item or one that is not a number
// counts as 0, so "1;;2;" gives 1, 0, 2. A comma is no decimal sign, which makes "1,5" a 0 too,
// and blanks around a number do no harm.
TEST(SplitDoubles, Table)
{
    struct Case {
        const char* text;
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"1;2.5;x;", {1.0, 2.5, 0.0}},
        {"1;2", {1.0, 2.0}},
        {"1;2;", {1.0, 2.0}},
        {"5", {5.0}},
        {"", {}},
        {";", {0.0}},
        {"1;;2;", {1.0, 0.0, 2.0}},
        {"-3e2; 4 ;", {-300.0, 4.0}},
        {"1,5;", {0.0}},
    };
    for (const Case& c : cases) {
        // The quotes in the message make an empty text or a stray blank visible.
        EXPECT_EQ(splitDoubles(QString::fromLatin1(c.text)), c.numbers) << '"' << c.text << '"';
    }
}

// Each unit is 1024 of the one before, and zero or less gives "0.00 " with its trailing blank and
// no unit.
TEST(FormatByteSize, Table)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 bytes are still below 1 MB, so they are shown as
    // 1023.999 KB rounded to "1024.00 KB". The 5 GB row needs more than 32 bits, hence the LL
    // suffixes.
    const Case cases[] = {
        {0, "0.00 "},
        {-5, "0.00 "},
        {std::numeric_limits<qint64>::min(), "0.00 "},
        {1, "1.00 Bytes"},
        {512, "512.00 Bytes"},
        {1023, "1023.00 Bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5LL * 1073741824LL, "5.00 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatByteSize(c.bytes).toStdString(), c.text) << c.bytes;
    }
}

} // namespace
