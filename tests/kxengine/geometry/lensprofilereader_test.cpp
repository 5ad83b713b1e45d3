// The lens-profile reader on small profile files: texts, frames and models,
// element texts and attributes, the ignored sections, and files that must be
// refused (malformed, unopenable, not regular, too large, declaring
// entities) without hanging, leaking or writing past the frame table.

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "kxengine/geometry/lensprofile.h"

using namespace kxengine;

namespace {

// Opening part of each well-formed profile here; the list items go between it and tail. It
// declares the prefixes rdf and stCamera that the items use, so an item cannot be parsed without
// it. Its first line is the XML declaration, which NoEntityIsEverExpanded cuts off by searching
// for the first line break.
const char* const head = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmlns:stCamera="http://ns.adobe.com/photoshop/1.0/camera-profile">
   <photoshop:CameraProfiles>
    <rdf:Seq>
)";
// Closes the elements that head leaves open, in reverse order. Text that ends without it is
// malformed, which RefusedFiles makes use of.
const char* const tail = R"(    </rdf:Seq>
   </photoshop:CameraProfiles>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// One list item: shot values as attributes, the models inside.
std::string frameItem(const std::string& focal, const std::string& extraInside = "",
                      const std::string& vignetteError = "0.2")
{
    // The extra text stands after the shot attributes and before the perspective model. Its
    // elements can therefore replace attribute values, and a model placed in it becomes the first
    // model of the item.
    return R"(     <rdf:li>
      <rdf:Description stCamera:ProfileName="Test profile" stCamera:Lens="Test Lens 24-70mm"
        stCamera:CameraPrettyName="Test Camera" stCamera:LensPrettyName="Pretty Lens"
        stCamera:CameraRawProfile="True" stCamera:SensorFormatFactor="1.5"
        stCamera:FocalLength=")" +
           focal + R"(" stCamera:FocusDistance="1.5" stCamera:ApertureValue="4">
       <stCamera:Model>Cam One</stCamera:Model>
)" + extraInside +
           R"(       <stCamera:PerspectiveModel stCamera:Version="2" stCamera:FocalLengthX="0.8"
         stCamera:FocalLengthY="0.81" stCamera:ImageXCenter="0.49" stCamera:ImageYCenter="0.51"
         stCamera:RadialDistortParam1="0.01" stCamera:RadialDistortParam2="-0.02"
         stCamera:RadialDistortParam3="0.003" stCamera:TangentialDistortParam1="0.0004"
         stCamera:ResidualMeanError="0.5">
        <stCamera:ChromaticRedGreenModel stCamera:RadialDistortParam1="0.0001"
          stCamera:ScaleFactor="1.001" stCamera:ResidualMeanError="0.1"/>
        <stCamera:ChromaticGreenModel stCamera:RadialDistortParam1="0.0002" stCamera:ResidualMeanError="0.1"/>
        <stCamera:ChromaticBlueGreenModel stCamera:RadialDistortParam1="0.0003"
          stCamera:ScaleFactor="0.999" stCamera:ResidualMeanError="0.1"/>
        <stCamera:VignetteModel stCamera:VignetteModelParam1="-0.3" stCamera:VignetteModelParam2="0.1"
          stCamera:VignetteModelParam3="-0.01" stCamera:ResidualMeanError=")" +
           vignetteError + R"("/>
       </stCamera:PerspectiveModel>
      </rdf:Description>
     </rdf:li>
)";
}

// Each test has its own folder. The LensProfile constructor does all the reading, so read only
// wraps a body into a complete file and returns the result, while refusal turns the constructor's
// exception into a string that can be compared.
class ProfileReader : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content)
    {
        return geometrytest::writeFile(folder.filePath(QString::fromStdString(name)).toStdString(), content);
    }

    LensProfile read(const std::string& body)
    {
        return LensProfile(write("profile.lcp", std::string(head) + body + tail));
    }

    // The reader's message for a refused file.
    std::string refusal(const std::string& path)
    {
        // Only LensProfileError counts as a refusal; an exception of another type leaves this
        // method and fails the test.
        try {
            LensProfile profile(path);
        } catch (const LensProfileError& error) {
            return error.what();
        }
        // Returned when the file was accepted. It differs from the error message, so an unexpected
        // success shows up in the comparison.
        return "read";
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(ProfileReader, TextsFramesAndModels)
{
    const LensProfile profile = read(frameItem("24") + frameItem("70"));
    EXPECT_EQ(profile.profileName, "Test profile");
    EXPECT_EQ(profile.lens, "Test Lens 24-70mm");
    EXPECT_EQ(profile.cameraModel, "Cam One");
    EXPECT_EQ(profile.cameraPrettyName, "Test Camera");
    EXPECT_EQ(profile.lensPrettyName, "Pretty Lens");
    EXPECT_TRUE(profile.isRawProfile);
    EXPECT_FALSE(profile.isFisheye);
    EXPECT_FLOAT_EQ(profile.sensorFormatFactor, 1.5f);
    ASSERT_EQ(profile.frameCount(), 2);
    // The second frame is examined because its focal length of 70 shows that frames keep the order
    // of the file and that the first one was not overwritten.
    const LensProfileFrame& f = profile.frames[1];
    EXPECT_FLOAT_EQ(f.focalLength, 70.f);
    EXPECT_FLOAT_EQ(f.focusDistance, 1.5f);
    EXPECT_FLOAT_EQ(f.aperture, 4.f);
    EXPECT_FLOAT_EQ(f.distortion.focalLengthX, 0.8f);
    EXPECT_FLOAT_EQ(f.distortion.focalLengthY, 0.81f);
    EXPECT_FLOAT_EQ(f.distortion.centerX, 0.49f);
    EXPECT_FLOAT_EQ(f.distortion.centerY, 0.51f);
    EXPECT_FLOAT_EQ(f.distortion.params[0], 0.01f);
    EXPECT_FLOAT_EQ(f.distortion.params[2], 0.003f);
    // The tangential parameter follows the three radial ones in the same array, so its first value
    // sits at index 3.
    EXPECT_FLOAT_EQ(f.distortion.params[3], 0.0004f);
    EXPECT_DOUBLE_EQ(f.distortion.meanError, 0.5);
    EXPECT_FLOAT_EQ(f.chromaticRedGreen.scaleFactor, 1.001f);
    EXPECT_FLOAT_EQ(f.chromaticGreen.params[0], 0.0002f);
    EXPECT_FLOAT_EQ(f.chromaticBlueGreen.scaleFactor, 0.999f);
    EXPECT_FLOAT_EQ(f.vignette.params[0], -0.3f);
    EXPECT_FLOAT_EQ(f.vignette.params[1], 0.1f);
    EXPECT_TRUE(f.hasUsableModel(0) && f.hasUsableModel(1) && f.hasUsableModel(2));
}

TEST_F(ProfileReader, ElementTextsSplitJoinedAndNested)
{
    // A character reference splits the text into several calls; text before
    // a nested element is handled under the nested element's name.
    const std::string inside = R"(       <stCamera:FocalLength>2&#52;.5</stCamera:FocalLength>
       <stCamera:FocusDistance>25000</stCamera:FocusDistance>
       <stCamera:ApertureValue>2<stCamera:ApertureValue>.8</stCamera:ApertureValue></stCamera:ApertureValue>
       <stCamera:SensorFormatFactor>   </stCamera:SensorFormatFactor>
)";
    const LensProfile profile = read(frameItem("10", inside));
    ASSERT_EQ(profile.frameCount(), 1);
    // The character reference stands for the digit 4, so the pieces "2", "4" and ".5" must be
    // joined before conversion. The result also replaces the attribute value 10, which came
    // earlier.
    EXPECT_FLOAT_EQ(profile.frames[0].focalLength, 24.5f);
    // Focus distances are capped: 25000 in the file becomes 10000.
    EXPECT_FLOAT_EQ(profile.frames[0].focusDistance, 10000.f);
    // The pieces "2" and ".8" on either side of the nested tag form one number, not 2 followed by
    // 0.8.
    EXPECT_FLOAT_EQ(profile.frames[0].aperture, 2.8f);
    // The blank element changed nothing.
    EXPECT_FLOAT_EQ(profile.sensorFormatFactor, 1.5f);
}

TEST_F(ProfileReader, ProfileWideValuesEndWithTheFirstModel)
{
    std::string second = frameItem("70");
    // 17 is the length of the replaced lens name, and 23 below is that of the replaced attribute
    // with its quotes.
    second.replace(second.find("Test Lens 24-70mm"), 17, "Other lens");
    second.replace(second.find(R"(CameraRawProfile="True")"), 23, R"(CameraRawProfile="true")");
    // This model comes before the item's own one and carries names as attributes. They must not
    // count, because the profile-wide values are closed once a model starts.
    const std::string lensInModel = R"(       <stCamera:PerspectiveModel stCamera:Lens="Inside" stCamera:Model="Inside">
       </stCamera:PerspectiveModel>
)";
    const LensProfile profile = read(frameItem("24", lensInModel) + second);
    EXPECT_EQ(profile.lens, "Test Lens 24-70mm");
    EXPECT_EQ(profile.cameraModel, "Cam One");
    // The second item says "true", which reads as false, so this also shows that its value was not
    // taken over.
    EXPECT_TRUE(profile.isRawProfile);
    // Only exactly "True" is true.
    const LensProfile lower = read(second);
    // Read alone, the same item comes before any model, so its values do count now.
    EXPECT_FALSE(lower.isRawProfile);
    EXPECT_EQ(lower.lens, "Other lens");
}

TEST_F(ProfileReader, IgnoredSectionsAndFisheye)
{
    const std::string item = R"(     <rdf:li>
      <rdf:Description stCamera:FocalLength="35">
       <stCamera:AlternateLensNames><rdf:Seq>
         <rdf:li>Alt name</rdf:li><rdf:li><stCamera:FocalLength>99</stCamera:FocalLength></rdf:li>
       </rdf:Seq></stCamera:AlternateLensNames>
       <stCamera:AlternateLensIDs><rdf:Seq><rdf:li>123</rdf:li></rdf:Seq></stCamera:AlternateLensIDs>
       <stCamera:FisheyeModel stCamera:RadialDistortParam1="0.5">
        <stCamera:VignetteModel stCamera:VignetteModelParam1="-0.5">
         <stCamera:VignetteModelPiecewiseParam><rdf:Seq>
          <rdf:li>0.1, 0.9</rdf:li><rdf:li><stCamera:VignetteModelParam1>7</stCamera:VignetteModelParam1></rdf:li>
         </rdf:Seq></stCamera:VignetteModelPiecewiseParam>
        </stCamera:VignetteModel>
       </stCamera:FisheyeModel>
      </rdf:Description>
     </rdf:li>
)";
    const LensProfile profile = read(item);
    // The list items inside the ignored sections neither start nor end a frame, so only the outer
    // item is stored.
    ASSERT_EQ(profile.frameCount(), 1);
    // A fisheye model sets the flag for the whole profile, but its parameters go to the same
    // distortion model as those of a perspective one.
    EXPECT_TRUE(profile.isFisheye);
    // The 99 inside the alternate names did not reach the frame, and neither did the 7 inside the
    // piecewise parameters checked two lines below.
    EXPECT_FLOAT_EQ(profile.frames[0].focalLength, 35.f);
    EXPECT_FLOAT_EQ(profile.frames[0].distortion.params[0], 0.5f);
    EXPECT_FLOAT_EQ(profile.frames[0].vignette.params[0], -0.5f);
}

TEST_F(ProfileReader, EndTagsMatchTheirExactLocalName)
{
    // "link" ends no list item; an unprefixed list item is one.
    const std::string link = R"(       <stCamera:link>a</stCamera:link>
       <stCamera:FocalLength>50</stCamera:FocalLength>
)";
    std::string plain = frameItem("85");
    // 8 and 9 are the lengths of the opening and closing tags being replaced; the item contains
    // one of each.
    plain.replace(plain.find("<rdf:li>"), 8, "<li>");
    plain.replace(plain.find("</rdf:li>"), 9, "</li>");
    const LensProfile profile = read(frameItem("10", link) + plain);
    ASSERT_EQ(profile.frameCount(), 2);
    // The 50 comes after the "link" element. Had that element closed the item, the frame would
    // have been stored with the attribute value 10.
    EXPECT_FLOAT_EQ(profile.frames[0].focalLength, 50.f);
    EXPECT_FLOAT_EQ(profile.frames[1].focalLength, 85.f);
}

TEST_F(ProfileReader, ValuesWithoutAFrameAndNestedItemsStoreNothingExtra)
{
    // Values before any list item have no target; a list item inside
    // another replaces it, and the outer end finds no frame to store.
    const std::string stray = R"(     <stCamera:FocalLength>12</stCamera:FocalLength>
     <stCamera:PerspectiveModel stCamera:RadialDistortParam1="0.5"/>
     <rdf:li><stCamera:FocalLength>13</stCamera:FocalLength>
)" + frameItem("24") + "     </rdf:li>\n";
    // The 12 and the first model have no frame to go to. The outer item starts a frame with 13,
    // the inner one replaces it and is stored with 24 at its end tag.
    const LensProfile profile = read(stray);
    ASSERT_EQ(profile.frameCount(), 1);
    EXPECT_FLOAT_EQ(profile.frames[0].focalLength, 24.f);
}

TEST_F(ProfileReader, AtMostTheTableOfFrames)
{
    std::string body;
    const std::string item = "     <rdf:li><rdf:Description stCamera:FocalLength=\"24\"/></rdf:li>\n";
    for (int i = 0; i < LensProfile::maxFrames + 5; ++i) {
        body += item;
    }
    // The five items beyond the table are dropped without an error, and the file still counts as
    // read.
    EXPECT_EQ(read(body).frameCount(), LensProfile::maxFrames);
}

TEST_F(ProfileReader, RejectsTheRoughestFramesAfterReading)
{
    const LensProfile profile = read(frameItem("24") + frameItem("35") + frameItem("50", "", "9.0"));
    ASSERT_EQ(profile.frameCount(), 3);
    EXPECT_FALSE(profile.frames[0].vignette.rejected);
    // The vignetting errors are 0.2, 0.2 and 9.0, an average of about 3.1 that the last frame far
    // exceeds. It stays in the table and loses only this model, as its distortion error equals
    // that of the others.
    EXPECT_TRUE(profile.frames[2].vignette.rejected);
    EXPECT_FALSE(profile.frames[2].distortion.rejected);
}

TEST_F(ProfileReader, SaysWhichFileItParsed)
{
    const std::string path = write("said.lcp", std::string(head) + tail);
    geometrytest::VerboseOutput verbose;
    const LensProfile profile(path);
    // The output must be this one line, so filtering an empty table has to stay silent. A profile
    // without frames is accepted.
    EXPECT_EQ(verbose.text(), "Parsing " + path + "\n");
    EXPECT_EQ(profile.frameCount(), 0);
}

TEST_F(ProfileReader, RefusedFiles)
{
    const std::string invalid = "Invalid XML in LCP file";
    EXPECT_EQ(refusal(write("broken.lcp", std::string(head) + "<rdf:li>")), invalid);
    EXPECT_EQ(refusal(folder.filePath("missing.lcp").toStdString()), invalid);
    // A folder can be opened on Linux but is not a regular file, so it gets the same message as a
    // missing one.
    EXPECT_EQ(refusal(folder.path().toStdString()), invalid);
    // A FIFO with no writer: refused at once, not waited on.
    const std::string fifo = folder.filePath("fifo.lcp").toStdString();
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that simply
    // opened the path would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refusal(fifo), invalid);
    // A file above the size limit (sparse: no disk is written).
    const std::string large = write("large.lcp", head);
    // One byte above the limit is the smallest size that must be refused.
    ASSERT_EQ(::truncate(large.c_str(), LensProfile::maxFileBytes + 1), 0);
    EXPECT_EQ(refusal(large), invalid);
}

TEST_F(ProfileReader, NoEntityIsEverExpanded)
{
    const std::string secret = write("secret.txt", "<stCamera:FocalLength>77</stCamera:FocalLength>");
    // The entity names a file whose content would be a usable focal length. The first line of head
    // is left out because an XML declaration may stand only at the very start of a document, where
    // this text has its own.
    const std::string external = std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE x:xmpmeta [\n<!ENTITY ext SYSTEM \"") +
                                 secret + "\">\n]>\n" + (std::string(head).substr(std::string(head).find('\n') + 1)) +
                                 "     <rdf:li>&ext;</rdf:li>\n" + tail;
    EXPECT_EQ(refusal(write("external.lcp", external)), "Invalid XML in LCP file");
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        // The ten ampersands only hold the place; they are replaced below by ten references to the
        // entity defined just before.
        laughs += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">\n";
        std::string refs;
        for (int i = 0; i < 10; ++i) {
            refs += std::string("&") + char(c - 1) + ";";
        }
        laughs.replace(laughs.rfind(std::string(10, '&')), 10, refs);
    }
    // Each of the nine levels from b to j multiplies by ten, so this single reference would expand
    // to 10 * 10^9 characters.
    laughs += "]>\n<r>&j;</r>\n";
    EXPECT_EQ(refusal(write("laughs.lcp", laughs)), "Invalid XML in LCP file");
}

TEST_F(ProfileReader, NumbersReadTheSameInACommaLocale)
{
    // A German numeric locale built into the test's folder.
    const std::string locales = folder.filePath("locales").toStdString();
    ASSERT_EQ(::mkdir(locales.c_str(), 0700), 0);
    const std::string build = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
    // Systems without the tool or the locale's sources skip the test instead of failing it.
    if (std::system(build.c_str()) != 0) {
        GTEST_SKIP() << "localedef cannot build de_DE";
    }
    const char* previousPath = std::getenv("LOCPATH");
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string previousLocale = std::setlocale(LC_NUMERIC, nullptr);
    setenv("LOCPATH", locales.c_str(), 1);
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(german, nullptr);
    // Confirms that the comma is now the decimal sign for the C library; without this the test
    // could pass with the locale not in effect.
    ASSERT_EQ(std::atof("1,5"), 1.5);
    const LensProfile profile = read(frameItem("24.5"));
    // Locale and environment belong to the whole process, so both are put back before the profile
    // is checked.
    std::setlocale(LC_NUMERIC, previousLocale.c_str());
    if (previousPath) {
        setenv("LOCPATH", previousPath, 1);
    } else {
        unsetenv("LOCPATH");
    }
    ASSERT_EQ(profile.frameCount(), 1);
    // A conversion that followed the locale would stop at the point and give 24 here, and 0 and 1
    // for the two values below.
    EXPECT_FLOAT_EQ(profile.frames[0].focalLength, 24.5f);
    EXPECT_FLOAT_EQ(profile.frames[0].distortion.focalLengthY, 0.81f);
    EXPECT_FLOAT_EQ(profile.sensorFormatFactor, 1.5f);
}
