// The Lab curves stage of the output step: the labAdjustments group's curves
// and sliders on a Lab picture (engine units), row by row through the kernel
// of labcurvespixels.h. With the group off it only neutralises a and b for
// black-and-white without colour toning. An edit buffer's plane takes the
// pipette's value of the pixel loop for the stage's edit IDs.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kxengine/core/editsamplebuffer.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/flatcurve.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/labcurvespixels.h"

namespace kxengine {

namespace {

// The chroma table's scale by working space; any other name 1.
float chromaScaleOf(const std::string& workingProfile)
{
    static const struct {
        const char* name;
        float scale;
    } scales[] = {{"ProPhoto", 1.2f},  {"Adobe RGB", 1.8f}, {"sRGB", 2.0f},    {"WideGamut", 1.2f},
                  {"Beta RGB", 1.4f},  {"BestRGB", 1.4f},   {"BruceRGB", 1.8f}};
    for (const auto& row : scales) {
        if (workingProfile == row.name) {
            return row.scale;
        }
    }
    return 1.f;
}

void neutraliseColour(LabPlanes& lab)
{
    for (int y = 0; y < lab.height; ++y) {
        std::fill_n(lab.a[y], lab.width, 0.f);
        std::fill_n(lab.b[y], lab.width, 0.f);
    }
}

struct HueCurves {
    std::unique_ptr<FlatCurve> chroma;
    std::unique_ptr<FlatCurve> lightness;
    std::unique_ptr<FlatCurve> hue;
};

LabCurvesValues stageValues(const ProcessingSettings& s, const LabCurveTables& tables, const HueCurves& hueCurves)
{
    const LabAdjustmentSettings& lab = s.labAdjustments;
    const EngineOptions& engine = engineOptionsOrDefaults();
    LabCurvesValues v;
    v.chromapro = (lab.Chromaticity + 100.f) / 100.f;
    v.rstComplement = 100.f - static_cast<float>(lab.RedAndSkinTonesProtection);
    v.adjustr = chromaScaleOf(s.colorManagement.WorkingProfile);
    v.bwToning = s.blackWhite.Enabled && !s.colorToning.Enabled;
    v.avoidShift = !v.bwToning && (lab.AvoidColorShift || (s.colorAppearance.Gamut && s.colorAppearance.Enabled));
    v.highlight = s.exposure.HighlightReconstruction;
    v.gamutByLch = engine.labGamutClipInLch;
    v.restrictToRedSkin = lab.SkinHuesOnly;
    v.chromaReference = static_cast<float>(engine.lcCurveChromaScale);
    v.protectRed = std::clamp(static_cast<float>(engine.skinChromaTransition), 20.f, 180.f);
    v.hueFactor = std::clamp(static_cast<float>(engine.skinHueMargin), 0.1f, 1.f);
    v.skinDelta = std::clamp(static_cast<float>(engine.skinHueMargin), 0.1f, 3.5f);
    v.protectRed2 = std::clamp(0.7f * static_cast<float>(engine.skinChromaTransition), 20.f, 180.f);
    v.hueFactor2 = std::clamp(0.7f * static_cast<float>(engine.skinHueMargin), 0.1f, 1.f);
    v.denoiseFactor = s.noiseReduction.Enabled ? 1.f + static_cast<float>(s.noiseReduction.Chroma) / 500.f : 1.f;
    const ICCStore* store = ICCStore::instance();
    std::memcpy(v.xyzToWorking, store->xyzToRgbMatrix(s.colorManagement.WorkingProfile), sizeof v.xyzToWorking);
    std::memcpy(v.workingToXyz, store->rgbToXyzMatrix(s.colorManagement.WorkingProfile), sizeof v.workingToXyz);
    v.chromaByHue = hueCurves.chroma.get();
    v.lightnessByHue = hueCurves.lightness.get();
    v.hueByHue = hueCurves.hue.get();
    v.anyActive = tables.lightnessInUse || tables.aInUse || tables.bInUse || tables.chromaInUse ||
                  tables.lightnessByChromaInUse || tables.chromaByLightnessInUse || v.chromaByHue ||
                  v.lightnessByHue || v.hueByHue || lab.Chromaticity != 0;
    return v;
}

// The edit buffer's plane when its edit ID is one of this stage's; null
// otherwise.
PlanarWhateverData<float>* pipettePlaneOf(EditSampleBuffer* buffer)
{
    PlanarWhateverData<float>* plane = buffer ? buffer->planeToFill() : nullptr;
    const int id = buffer ? buffer->getEditID() : 0;
    return plane && id >= LabPipetteFirst && id <= LabPipetteLast ? plane : nullptr;
}

void clearPlane(PlanarWhateverData<float>& plane)
{
    for (int y = 0; y < plane.getHeight(); ++y) {
        std::fill_n(plane.rows[y], plane.getWidth(), 0.f);
    }
}

// The stage on the picture with the record s: its tables, its hue curves and
// its rows. destination null runs the rows into scratch rows and leaves the
// picture as it was (for the pipette alone).
void runLabCurves(const ProcessingSettings& s, const LabCurveTables& tables, LabPlanes& source,
                  LabPlanes* destination, PlanarWhateverData<float>* pipette, int pipetteID, LUTu* chromaHistogram,
                  LUTu* lightnessHistogram)
{
    HueCurves hueCurves;
    if (s.labAdjustments.Chromaticity > -100) {
        hueCurves.chroma = hueCurveFromList(s.labAdjustments.ChromaByHueCurve, 1000);
        hueCurves.lightness = hueCurveFromList(s.labAdjustments.LightnessByHueCurve, 1000);
        hueCurves.hue = hueCurveFromList(s.labAdjustments.HueByHueCurve, 1000);
    }
    LabCurvesValues values = stageValues(s, tables, hueCurves);
    values.pipetteID = pipette ? pipetteID : 0;
    if (chromaHistogram && lightnessHistogram) {
        values.chromaHistogram = chromaHistogram;
        values.lightnessHistogram = lightnessHistogram;
        values.lightnessHistogramFactor = lightnessHistogram->getSize() / 100.f;
        values.chromaHistogramFactor = chromaHistogram->getSize() / 48000.f;
    }

    const int width = destination ? std::min(source.width, destination->width) : source.width;
    const int height = destination ? std::min(source.height, destination->height) : source.height;
    if (width <= 0 || height <= 0) {
        return;
    }
    // Hue and chroma of a row side by side, then the scratch destination.
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<float> rows((destination ? 2 : 5) * w);
    float* hueRow = rows.data();
    float* chromaRow = hueRow + w;
    float* scratch = chromaRow + w;
    const int pipetteWidth = pipette ? std::min(width, pipette->getWidth()) : 0;
    std::vector<float> pipetteRow(static_cast<std::size_t>(pipetteWidth > 0 ? width : 0));
    for (int y = 0; y < height; ++y) {
        const bool piped = pipetteWidth > 0 && y < pipette->getHeight();
        float* const dL = destination ? destination->L[y] : scratch;
        float* const da = destination ? destination->a[y] : scratch + w;
        float* const db = destination ? destination->b[y] : scratch + 2 * w;
        applyLabCurvesRow(values, tables, source.L[y], source.a[y], source.b[y], dL, da, db, width, hueRow,
                          chromaRow, piped ? pipetteRow.data() : nullptr);
        if (piped) {
            std::copy_n(pipetteRow.data(), pipetteWidth, pipette->rows[y]);
        }
    }
}

} // namespace

void ImageOps::applyLabCurves(EditSampleBuffer* editBuffer, int pW, LabPlanes* source, LabPlanes* destination,
                              const LUTf& lightnessCurve, const LUTf& aCurve, const LUTf& bCurve,
                              const LUTf& chromaCurve, const LUTf& lightnessByChromaCurve,
                              const LUTf& chromaByLightnessCurve, bool lightnessCurveInUse, bool aCurveInUse,
                              bool bCurveInUse, bool chromaCurveInUse, bool lightnessByChromaInUse,
                              bool chromaByLightnessInUse, LUTu& chromaHistogram, LUTu& lightnessHistogram)
{
    if (!source || !destination) {
        return;
    }
    const ProcessingSettings& s = *settings;
    PlanarWhateverData<float>* const pipette = pipettePlaneOf(editBuffer);
    const int pipetteID = pipette ? editBuffer->getEditID() : 0;
    if (!s.labAdjustments.Enabled) {
        if (s.blackWhite.Enabled && !s.colorToning.Enabled) {
            neutraliseColour(*destination);
        }
        if (!pipette) {
            return;
        }
        if (s.colorToning.Enabled && s.colorToning.Method == "LabRegions") {
            // The Lab regions' curves take the pipette's values of neutral
            // Lab curves (no table in use, the lightness kept); the job's
            // record and the picture stay as they are.
            ProcessingSettings neutral;
            neutral.labAdjustments.Enabled = true;
            runLabCurves(neutral, LabCurveTables{}, *source, nullptr, pipette, pipetteID, nullptr, nullptr);
        } else {
            clearPlane(*pipette);
        }
        editBuffer->ready = true;
        return;
    }

    // A table that is empty cannot act, whatever its flag says.
    const auto usable = [](const LUTf& table, bool inUse) { return inUse && table.getSize() > 0; };
    LabCurveTables tables;
    tables.lightness = &lightnessCurve;
    tables.a = &aCurve;
    tables.b = &bCurve;
    tables.chroma = &chromaCurve;
    tables.lightnessByChroma = &lightnessByChromaCurve;
    tables.chromaByLightness = &chromaByLightnessCurve;
    tables.lightnessInUse = usable(lightnessCurve, lightnessCurveInUse);
    tables.aInUse = usable(aCurve, aCurveInUse);
    tables.bInUse = usable(bCurve, bCurveInUse);
    tables.chromaInUse = usable(chromaCurve, chromaCurveInUse);
    tables.lightnessByChromaInUse = usable(lightnessByChromaCurve, lightnessByChromaInUse);
    tables.chromaByLightnessInUse = usable(chromaByLightnessCurve, chromaByLightnessInUse);
    runLabCurves(s, tables, *source, destination, pipette, pipetteID, pW != 1 ? &chromaHistogram : nullptr,
                 pW != 1 ? &lightnessHistogram : nullptr);
    if (pipette) {
        editBuffer->ready = true;
    }
}

} // namespace kxengine
