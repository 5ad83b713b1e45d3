// The code tables of the standard interpreters, texts exactly as shown
// (the trailing blank of orientation 2 included).
#include "metadata/standardinterpreters.h"

namespace kxexif {

namespace {

// Contrast and sharpness share one table.
const std::map<unsigned, std::string> softHardChoices = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};

} // namespace

// Codes start at 1, so 0 has no row and is not the same as 9, which has the text "Unknown".
OrientationInterpreter::OrientationInterpreter()
    : ChoiceInterpreter({{1, "Horizontal (normal)"},
                         {2, "Mirror horizontal "},
                         {3, "Rotate 180"},
                         {4, "Mirror vertical"},
                         {5, "Mirror horizontal and rotate 270 CW"},
                         {6, "Rotate 90 CW"},
                         {7, "Mirror horizontal and rotate 90 CW"},
                         {8, "Rotate 270 CW"},
                         {9, "Unknown"}})
{
}

// Code 0 has a row of its own here, so it shows a word rather than falling through as a missing
// code.
UnitsInterpreter::UnitsInterpreter() : ChoiceInterpreter({{0, "Unknown"}, {1, "inches"}, {2, "cm"}}) {}

// Just two codes have a text; any other number, such as 5, counts as missing from the table.
CompressionInterpreter::CompressionInterpreter()
    : ChoiceInterpreter({{1, "Uncompressed"}, {6, "JPEG Compression"}})
{
}

PhotometricInterpreter::PhotometricInterpreter() : ChoiceInterpreter({{2, "RGB"}, {6, "YCbCr"}}) {}

PlanarConfigInterpreter::PlanarConfigInterpreter()
    : ChoiceInterpreter({{1, "Chunky format"}, {2, "Planar format"}})
{
}

// Code 0 means that no program was defined, which differs from a code above 8, for which there is
// no row.
ExposureProgramInterpreter::ExposureProgramInterpreter()
    : ChoiceInterpreter({{0, "Not defined"},
                         {1, "Manual"},
                         {2, "Normal program"},
                         {3, "Aperture priority"},
                         {4, "Shutter priority"},
                         {5, "Creative program"},
                         {6, "Action program"},
                         {7, "Portrait mode"},
                         {8, "Landscape mode"}})
{
}

// The table is a map, not an array indexed by code, so the jump from 6 to 255 needs no filler
// rows.
MeteringModeInterpreter::MeteringModeInterpreter()
    : ChoiceInterpreter({{0, "Unknown"},
                         {1, "Average"},
                         {2, "Center weighted"},
                         {3, "Spot"},
                         {4, "Multispot"},
                         {5, "Pattern"},
                         {6, "Partial"},
                         {255, "Other"}})
{
}

// The codes are sparse: 5 to 8 and 16 have no row. When adding a row, give its code explicitly,
// because position in the list carries no meaning.
LightSourceInterpreter::LightSourceInterpreter()
    : ChoiceInterpreter({{0, "Unknown"},
                         {1, "Daylight"},
                         {2, "Fluorescent"},
                         {3, "Tungsten"},
                         {4, "Flash"},
                         {9, "Fine weather"},
                         {10, "Cloudy weather"},
                         {11, "Shade"},
                         {12, "Daylight fluorescent"},
                         {13, "Day white fluorescent"},
                         {14, "Cool white fluorescent"},
                         {15, "White fluorescent"},
                         {17, "Standard light A"},
                         {18, "Standard light B"},
                         {19, "Standard light C"},
                         {20, "D55"},
                         {21, "D65"},
                         {22, "D75"},
                         {23, "D50"},
                         {24, "ISO studio tungsten"}})
{
}

// In EXIF this value is a set of bit fields, but the look-up takes the whole number, so each
// supported combination needs its own row. For example, 77 is 64 + 8 + 4 + 1: red-eye reduction,
// compulsory mode, return light not detected, fired. A new combination is not assembled from the
// texts of its parts.
FlashInterpreter::FlashInterpreter()
    : ChoiceInterpreter(
          {{0, "Flash did not fire"},
           {1, "Flash fired"},
           {5, "Strobe return light not detected"},
           {7, "Strobe return light detected"},
           {9, "Flash fired, compulsory flash mode"},
           {13, "Flash fired, compulsory flash mode, return light not detected"},
           {15, "Flash fired, compulsory flash mode, return light detected"},
           {16, "Flash did not fire, compulsory flash mode"},
           {24, "Flash did not fire, auto mode"},
           {25, "Flash fired, auto mode"},
           {29, "Flash fired, auto mode, return light not detected"},
           {31, "Flash fired, auto mode, return light detected"},
           {32, "No flash function"},
           {65, "Flash fired, red-eye reduction mode"},
           {69, "Flash fired, red-eye reduction mode, return light not detected"},
           {71, "Flash fired, red-eye reduction mode, return light detected"},
           {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
           {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
           {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
           {89, "Flash fired, auto mode, red-eye reduction mode"},
           {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"}})
{
}

// 65535 is the largest unsigned 16-bit number, so the key type must be able to hold it without
// turning negative; the tables use unsigned keys.
ColorSpaceInterpreter::ColorSpaceInterpreter()
    : ChoiceInterpreter({{1, "sRGB"}, {2, "Adobe RGB"}, {65535, "Uncalibrated"}})
{
}

// These codes are separate from those of the exposure program: 2 is "Auto bracket" here and
// "Normal program" there.
ExposureModeInterpreter::ExposureModeInterpreter()
    : ChoiceInterpreter({{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}})
{
}

WhiteBalanceInterpreter::WhiteBalanceInterpreter()
    : ChoiceInterpreter({{0, "Auto white balance"}, {1, "Manual white balance"}})
{
}

// Code 0 is an ordinary choice with a text, not a marker for an absent value.
SceneCaptureInterpreter::SceneCaptureInterpreter()
    : ChoiceInterpreter({{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}})
{
}

GainControlInterpreter::GainControlInterpreter()
    : ChoiceInterpreter(
          {{0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"}})
{
}

// Reads softHardChoices while the object is being constructed, so that map must already exist. It
// does, because it is defined earlier in this same file and objects of one file are initialized in
// order of definition.
ContrastInterpreter::ContrastInterpreter() : ChoiceInterpreter(softHardChoices) {}

// Has its own table since codes 1 and 2 read as low and high here, not as soft and hard.
SaturationInterpreter::SaturationInterpreter()
    : ChoiceInterpreter({{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}})
{
}

// Uses the same map as contrast, so changing a text there changes both interpreters.
SharpnessInterpreter::SharpnessInterpreter() : ChoiceInterpreter(softHardChoices) {}

ProfileEmbedPolicyInterpreter::ProfileEmbedPolicyInterpreter()
    : ChoiceInterpreter({{0, "Allow Copying"}, {1, "Embed if Used"}, {2, "Never Embed"}, {3, "No Restrictions"}})
{
}

// The numbering differs from ColorSpaceInterpreter: sRGB is 2 here but 1 there, and Adobe RGB is 3
// here but 2 there. The two tables can't be merged.
PreviewColorSpaceInterpreter::PreviewColorSpaceInterpreter()
    : ChoiceInterpreter(
          {{0, "Unknown"}, {1, "Gray Gamma 2.2"}, {2, "sRGB"}, {3, "Adobe RGB"}, {4, "ProPhoto RGB"}})
{
}

LinearSRGBInterpreter::LinearSRGBInterpreter() : ChoiceInterpreter({{0, "Linear"}, {1, "sRGB"}}) {}

// Code 1 is the text "None", a real setting and not a missing value.
DefaultBlackRenderInterpreter::DefaultBlackRenderInterpreter()
    : ChoiceInterpreter({{0, "Auto"}, {1, "None"}})
{
}

// Turns each pair of the header's list into one definition, for example "const UnitsInterpreter
// unitsInterpreter;". The same list declares the classes and the extern objects, so a new pair
// there also needs a constructor in this file.
#define KXEXIF_DEFINE_CHOICE(Class, object) const Class object;
// Must stay below softHardChoices: moved above it, the contrast and sharpness objects would be
// built from a map that is not yet constructed.
KXEXIF_STANDARD_CHOICE_INTERPRETERS(KXEXIF_DEFINE_CHOICE)
#undef KXEXIF_DEFINE_CHOICE

} // namespace kxexif
