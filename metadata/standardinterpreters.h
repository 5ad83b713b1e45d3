// The interpreters of the standard TIFF, EXIF and DNG rows: code tables that
// turn codes into English text, and the photographic values (aperture,
// shutter, exposure bias, focal length) scaled into readable numbers. One
// object per class, built before main. Numbers are printed with a dot
// whatever the locale.
#pragma once

#include <string>

#include "metadata/interpreter.h"

namespace kxexif {

// Class and object of every code table (codes read by the effective type;
// a code missing from its table shows the raw value text).
#define KXEXIF_STANDARD_CHOICE_INTERPRETERS(X)                                                                   \
    X(OrientationInterpreter, orientationInterpreter)                                                            \
    X(UnitsInterpreter, unitsInterpreter)                                                                        \
    X(CompressionInterpreter, compressionInterpreter)                                                            \
    X(PhotometricInterpreter, photometricInterpreter)                                                            \
    X(PlanarConfigInterpreter, planarConfigInterpreter)                                                          \
    X(ExposureProgramInterpreter, exposureProgramInterpreter)                                                    \
    X(MeteringModeInterpreter, meteringModeInterpreter)                                                          \
    X(LightSourceInterpreter, lightSourceInterpreter)                                                            \
    X(FlashInterpreter, flashInterpreter)                                                                        \
    X(ColorSpaceInterpreter, colorSpaceInterpreter)                                                              \
    X(ExposureModeInterpreter, exposureModeInterpreter)                                                          \
    X(WhiteBalanceInterpreter, whiteBalanceInterpreter)                                                          \
    X(SceneCaptureInterpreter, sceneCaptureInterpreter)                                                          \
    X(GainControlInterpreter, gainControlInterpreter)                                                            \
    X(ContrastInterpreter, contrastInterpreter)                                                                  \
    X(SaturationInterpreter, saturationInterpreter)                                                              \
    X(SharpnessInterpreter, sharpnessInterpreter)                                                                \
    X(ProfileEmbedPolicyInterpreter, profileEmbedPolicyInterpreter)                                              \
    X(PreviewColorSpaceInterpreter, previewColorSpaceInterpreter)                                                \
    X(LinearSRGBInterpreter, linearSRGBInterpreter)                                                              \
    X(DefaultBlackRenderInterpreter, defaultBlackRenderInterpreter)

#define KXEXIF_DECLARE_CHOICE(Class, object)                                                                     \
    class Class : public ChoiceInterpreter<unsigned> {                                                           \
    public:                                                                                                      \
        Class();                                                                                                 \
    };                                                                                                           \
    extern const Class object;
KXEXIF_STANDARD_CHOICE_INTERPRETERS(KXEXIF_DECLARE_CHOICE)
#undef KXEXIF_DECLARE_CHOICE

// "%0.1f" of the value; "undef" below 0 or above 1000.
class FNumberInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// An APEX aperture value v shown as the f-number 2^(v/2), "%.1f"; "undef" above 1000.
class ApertureInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// Millimetres, "%.1f"; "undef" below 0 or above 1,000,000.
class FocalLengthInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// EV with its sign always shown, "%+0.2f"; "undef" below −1000 or above 1000.
class ExposureBiasInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// Seconds: "1/%.0f" of 1/t for 0 < t ≤ 0.5, else "%.1f" of t.
class ExposureTimeInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// An APEX shutter speed value v shown as the exposure time 2^(−v).
class ShutterSpeedInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// One character per byte of the value (at most count): 0 R, 1 G, 2 B, any
// other byte a blank.
class CFAInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// The unsigned 16-bit values at byte offsets 0, 2 and 4, "%d %d %d",
// whatever the tag's type.
class RawImageSegmentationInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
};

// Always the empty text; parsing any text releases the value.
class UserCommentInterpreter : public Interpreter {
public:
    std::string formatValue(const TagEntry* tag) const override;
    void parseValue(TagEntry* tag, const std::string& text) const override;
};

// XMP text: shown as the default shows it.
class UTF8BinInterpreter : public Interpreter {};

extern const FNumberInterpreter fNumberInterpreter;
extern const ApertureInterpreter apertureInterpreter;
extern const FocalLengthInterpreter focalLengthInterpreter;
extern const ExposureBiasInterpreter exposureBiasInterpreter;
extern const ExposureTimeInterpreter exposureTimeInterpreter;
extern const ShutterSpeedInterpreter shutterSpeedInterpreter;
extern const CFAInterpreter cfaInterpreter;
extern const RawImageSegmentationInterpreter rawImageSegmentationInterpreter;
extern const UserCommentInterpreter userCommentInterpreter;
extern const UTF8BinInterpreter utf8BinInterpreter;

} // namespace kxexif
