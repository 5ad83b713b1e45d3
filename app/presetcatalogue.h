// The 25 built-in effect presets. A preset is the default ProcessingSettings
// with a fixed list of field values written over it; nothing is read from or
// written to disk. The catalogue order is the thumbnail order, the preset
// list order and the index a click on the list uses.
#pragma once

#include "kxengine/params/processingsettings.h"

constexpr int presetCount = 25;

// Display name of preset index ("Chrunchy" and "VignetFairye" as they
// stand); nullptr outside 0..presetCount-1.
const char* presetName(int index);

// The record every preset starts from: all defaults.
kxengine::ProcessingSettings makePresetBase();

// Preset index's record; the default record for an index outside
// 0..presetCount-1.
kxengine::ProcessingSettings buildPreset(int index);

// Each writes one preset's values over settings and touches nothing else.
void applyPresetBegonie(kxengine::ProcessingSettings& settings);
void applyPresetChrunchy(kxengine::ProcessingSettings& settings);
void applyPresetDynamicHollow(kxengine::ProcessingSettings& settings);
void applyPresetTheElder(kxengine::ProcessingSettings& settings);
void applyPresetVacuous(kxengine::ProcessingSettings& settings);
void applyPresetPiazza(kxengine::ProcessingSettings& settings);
void applyPresetAozora(kxengine::ProcessingSettings& settings);
void applyPresetChesky(kxengine::ProcessingSettings& settings);
void applyPresetDarkMetropolitan(kxengine::ProcessingSettings& settings);
void applyPresetFronzone(kxengine::ProcessingSettings& settings);
void applyPresetGlamourNude(kxengine::ProcessingSettings& settings);
void applyPresetGreenLily(kxengine::ProcessingSettings& settings);
void applyPresetHarmal(kxengine::ProcessingSettings& settings);
void applyPresetMateGrey(kxengine::ProcessingSettings& settings);
void applyPresetStrongHoney(kxengine::ProcessingSettings& settings);
void applyPresetTwoTone(kxengine::ProcessingSettings& settings);
void applyPresetBlackKokoro(kxengine::ProcessingSettings& settings);
void applyPresetBrightHikari(kxengine::ProcessingSettings& settings);
void applyPresetDeepAvocado(kxengine::ProcessingSettings& settings);
void applyPresetDramatica(kxengine::ProcessingSettings& settings);
void applyPresetFortisEnhanced(kxengine::ProcessingSettings& settings);
void applyPresetFreya(kxengine::ProcessingSettings& settings);
void applyPresetNamaewa(kxengine::ProcessingSettings& settings);
void applyPresetStrongHold(kxengine::ProcessingSettings& settings);
void applyPresetVignetFairye(kxengine::ProcessingSettings& settings);
