// Shared by the geometry tests: pictures filled by a formula, the picture
// metadata of a shot, files written into a temporary folder, and a captured
// verbose output.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/sources/framesdata.h"

namespace geometrytest {

using Sample = std::function<float(int plane, int x, int y)>;

// Calls the formula three times for each pixel, with plane 0 for red, 1 for green and 2 for blue,
// row by row. The caller owns the returned picture.
inline std::unique_ptr<kxengine::Imagefloat> makePicture(int width, int height, const Sample& sample)
{
    auto picture = std::make_unique<kxengine::Imagefloat>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture->r(y)[x] = sample(0, x, y);
            picture->g(y)[x] = sample(1, x, y);
            picture->b(y)[x] = sample(2, x, y);
        }
    }
    return picture;
}

// One value in all three planes. Used with -1 as a destination, it marks samples that a transform
// never wrote, since smoothSample stays positive.
inline std::unique_ptr<kxengine::Imagefloat> flatPicture(int width, int height, float value)
{
    return makePicture(width, height, [value](int, int, int) { return value; });
}

// A smooth field with detail in every plane, above 1 everywhere.
inline float smoothSample(int plane, int x, int y)
{
    // Sine and cosine stay within -1 and 1, so the value lies between 3000 - 2000 - 500 = 500 and
    // 5500. The plane number shifts the phase, which keeps the three planes different and exposes
    // a mix-up of channels.
    return static_cast<float>(3000.0 + 2000.0 * std::sin(0.11 * x + 0.07 * y + plane) +
                              500.0 * std::cos(0.23 * y - 0.05 * x));
}

// Gives a writable reference into the picture. Planes other than 0 and 1 select blue, and the
// indices are not checked, so x and y must lie inside the picture.
inline float& at(kxengine::Imagefloat& picture, int plane, int x, int y)
{
    float* const* rows = plane == 0 ? picture.r.ptrs : (plane == 1 ? picture.g.ptrs : picture.b.ptrs);
    return rows[y][x];
}

// The cast only lets this overload reuse the row lookup above. Returning by value keeps a const
// picture from being written through it.
inline float at(const kxengine::Imagefloat& picture, int plane, int x, int y)
{
    return at(const_cast<kxengine::Imagefloat&>(picture), plane, x, y);
}

// The metadata of one shot; every other getter answers nothing.
class ShotMetadata : public kxengine::FramesData {
public:
    ShotMetadata() : kxengine::FramesData("shot.none") {}
    // The getters ignore their argument, so the same values are answered whatever is asked for.
    double getFNumber(unsigned) const override { return fNumber; }
    double getFocalLen(unsigned) const override { return focalLength; }
    double getFocalLen35mm(unsigned) const override { return focalLength35mm; }
    float getFocusDist(unsigned) const override { return focusDistance; }
    std::string getMake(unsigned) const override { return make; }
    std::string getModel(unsigned) const override { return model; }
    std::string getLens(unsigned) const override { return lens; }

    // Zero or empty until a test assigns it. A focal length left at 0 is itself a tested case:
    // shotProfileCorrection then returns null.
    double fNumber = 0.0;
    double focalLength = 0.0;
    double focalLength35mm = 0.0;
    float focusDistance = 0.f;
    std::string make;
    std::string model;
    std::string lens;
};

// The folder must already exist, because an output stream does not create directories. Binary mode
// keeps line ends exactly as given.
inline std::string writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    // A non-fatal check, because a fatal ASSERT needs a function that returns void. The path is
    // returned either way.
    EXPECT_TRUE(out.good()) << path;
    return path;
}

// Verbose engine options for the length of a test, and its standard output.
class VerboseOutput {
public:
    // Saves the global options pointer before replacing it. GoogleTest allows one stdout capture
    // at a time, so two of these objects must not be active together.
    VerboseOutput() : previous(kxengine::engineOptions)
    {
        options.verbose = true;
        kxengine::engineOptions = &options;
        testing::internal::CaptureStdout();
    }
    // Ends the capture if text() has not done so; otherwise standard output would stay redirected
    // for the tests that follow.
    ~VerboseOutput()
    {
        if (!taken) {
            testing::internal::GetCapturedStdout();
        }
        // The global would otherwise keep pointing at the options member after its destruction.
        kxengine::engineOptions = previous;
    }
    // Call it at most once: fetching the text also ends the capture, and a second call would find
    // none.
    std::string text()
    {
        // Text still held in the stdio buffer has to reach the redirected output before it is read
        // back.
        std::fflush(stdout);
        // Tells the destructor that the capture is already over.
        taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    // The global pointer refers to this member, so the object has to stay in place while it is
    // active.
    kxengine::EngineOptions options;
    kxengine::EngineOptions* previous;
    bool taken = false;
};

// A small lens database: a camera with an interchangeable-lens mount and
// one with a fixed lens (mount name in lower case), lenses whose makers
// have one, two and three words, and one whose maker starts with "f/".
inline const char* testLensDatabase()
{
    // "Uno" with "Dos Tres" and "Uno Dos" with "Tres" join to the same full name; the opposite
    // signs of b, 0.01 and -0.01, show which lens was chosen. Only "Gamma Delta" carries tca and
    // vignetting entries, so tests of those corrections depend on it.
    return R"(<lensdatabase version="1">
    <mount><name>Testmount</name></mount>
    <camera><maker>Testmaker</maker><model>Cam One</model><mount>Testmount</mount><cropfactor>1.5</cropfactor></camera>
    <camera><maker>Pocketco</maker><model>Pocket One</model><mount>pocketcoFixed</mount><cropfactor>5.6</cropfactor></camera>
    <lens>
        <maker>Alpha Beta</maker><model>Gamma Delta</model><mount>Testmount</mount><cropfactor>1.5</cropfactor>
        <calibration>
            <distortion model="ptlens" focal="24" a="0.01" b="-0.03" c="0.02"/>
            <tca model="linear" focal="24" kr="1.0004" kb="0.9995"/>
            <vignetting model="pa" focal="24" aperture="2.8" distance="10" k1="-0.6" k2="0.2" k3="-0.05"/>
        </calibration>
    </lens>
    <lens>
        <maker>One Two Three</maker><model>Four</model><mount>Testmount</mount><cropfactor>1.5</cropfactor>
        <calibration><distortion model="ptlens" focal="50" a="0" b="0.02" c="0"/></calibration>
    </lens>
    <lens>
        <maker>Uno</maker><model>Dos Tres</model><mount>Testmount</mount><cropfactor>1.5</cropfactor>
        <calibration><distortion model="ptlens" focal="50" a="0" b="0.01" c="0"/></calibration>
    </lens>
    <lens>
        <maker>Uno Dos</maker><model>Tres</model><mount>Testmount</mount><cropfactor>1.5</cropfactor>
        <calibration><distortion model="ptlens" focal="50" a="0" b="-0.01" c="0"/></calibration>
    </lens>
    <lens>
        <maker>f/2.8</maker><model>Epsilon</model><mount>Testmount</mount><cropfactor>1.5</cropfactor>
        <calibration><distortion model="ptlens" focal="50" a="0" b="0.03" c="0"/></calibration>
    </lens>
    <lens>
        <maker>Pocketco</maker><model>Fixed lens</model><mount>pocketcoFixed</mount><cropfactor>5.6</cropfactor>
        <calibration><distortion model="ptlens" focal="6" a="0" b="0.01" c="0"/></calibration>
    </lens>
</lensdatabase>
)";
}

} // namespace geometrytest
