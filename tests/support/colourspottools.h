// One spot setting per colour tool of a spot, each switching its tool on
// with settings that change a photo, shared by the render tests and the
// render benchmark.
#pragma once

#include "kxengine/params/localadjustmentspot.h"

// setUp changes only the fields it names and resets nothing, so give it a fresh spot for each
// tool, or the settings of the previous one stay on.
struct ColourSpotTool {
    const char* name;
    // A plain function pointer is enough as long as the lambdas below capture nothing.
    void (*setUp)(kxengine::LocalAdjustmentSpot&);
};

// Being inline, the array is a single object however many sources include this header.
inline const ColourSpotTool colourSpotTools[] = {
    {"log encoding", [](kxengine::LocalAdjustmentSpot& s) { s.LogEncodingEnabled = true; }},
    {"vibrance",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.VibranceEnabled = true;
         s.VibrancePastels = 60;
         s.VibranceSaturated = 40;
     }},
    {"warm/cool",
     [](kxengine::LocalAdjustmentSpot& s) {
         // Warm/cool runs under the vibrance switch; the two vibrance amounts are left alone, so
         // this entry exercises WarmCool by itself.
         s.VibranceEnabled = true;
         s.WarmCool = 25;
     }},
    {"tone mapping",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.ToneMappingEnabled = true;
         s.ToneMappingStrength = 1.0;
     }},
    {"soft light",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.SoftLightEnabled = true;
         s.SoftLightStrength = 60;
     }},
    {"soft light by Poisson",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.SoftLightEnabled = true;
         s.SoftLightStrength = 80;
         // This text selects the other method under the same soft light switch.
         s.SoftLightMethod = "reti";
     }},
    {"colour and light",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.ColorLightEnabled = true;
         s.Chroma = 40;
         s.Brightness = 20;
         s.Contrast = 15;
     }},
    {"colour and light with its RGB curve",
     [](kxengine::LocalAdjustmentSpot& s) {
         // Chroma, brightness and contrast are not set here, so the change has to come from the
         // curve and its text settings.
         s.ColorLightEnabled = true;
         s.ColorLightText1 = "std";
         s.ColorLightText4 = "thr";
         s.ColorLightDiagonalCurve5 = {1.0, 0.0, 0.0, 0.3, 0.45, 1.0, 1.0};
     }},
    {"colour and light on the reserved layer",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.ColorLightEnabled = true;
         s.Brightness = 30;
         s.ColorLightText3 = "mthr";
         s.BlendMode = "fou";
     }},
    {"colour and light on a flat layer",
     [](kxengine::LocalAdjustmentSpot& s) {
         s.ColorLightEnabled = true;
         s.Chroma = 20;
         s.ColorLightText3 = "mfiv";
         s.BlendMode = "hue";
     }},
};
