// The lookup-curve classes of the tools, one line each. Every class is a
// LookupCurve (lookupcurve.h); they differ in table, floor, whether they keep
// the sum of their entries (`sum`) and how their builder reports.
#pragma once

#include "kxengine/curves/lookupcurve.h"

namespace kxengine {

// 501 entries floored at 0.02, with sum: local adjustments and wavelets.
using LocalResultLookupCurve = LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Result>;
using LocalFlagLookupCurve = LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Flag>;
using LocalPlainLookupCurve = LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Plain>;
// 501 entries floored at 0.01, with sum: noise reduction.
using NoiseLookupCurve = LookupCurve<LookupTable::Unit, LookupFloor::Hundredth, true, LookupBuild::Plain>;
// 501 entries stored as sampled, no sum.
using UnflooredLookupCurve = LookupCurve<LookupTable::Unit, LookupFloor::None, false, LookupBuild::Plain>;
using OpacityLookupCurve = LookupCurve<LookupTable::Unit, LookupFloor::None, false, LookupBuild::FlagKeepOnRefusal>;
// 65536 entries over engine values; sampled by buildAppearanceCurves only.
using AppearanceLookupCurve = LookupCurve<LookupTable::Engine, LookupFloor::None, false, LookupBuild::None>;

// Local-adjustment spot curves; buildFromControlPoints returns whether built.
class LocLHCurve final : public LocalResultLookupCurve {};
class LocHHCurve final : public LocalResultLookupCurve {};
class LocCHCurve final : public LocalResultLookupCurve {};
class LocHHmaskCurve final : public LocalResultLookupCurve {};
class LocCCmaskCurve final : public LocalResultLookupCurve {};
class LocLLmaskCurve final : public LocalResultLookupCurve {};
class LocwavCurve final : public LocalResultLookupCurve {};

class LocretitransCurve final : public LocalPlainLookupCurve {};
class LocretigainCurve final : public LocalPlainLookupCurve {};
class LocretigainCurverab final : public LocalPlainLookupCurve {};

// Per-tool mask curves; buildFromControlPoints sets a flag when built.
class LocHHmaskblCurve final : public LocalFlagLookupCurve {};
class LocLLmaskblCurve final : public LocalFlagLookupCurve {};
class LocCCmaskblCurve final : public LocalFlagLookupCurve {};
class LocHHmasktmCurve final : public LocalFlagLookupCurve {};
class LocLLmasktmCurve final : public LocalFlagLookupCurve {};
class LocCCmasktmCurve final : public LocalFlagLookupCurve {};
class LocHHmaskretiCurve final : public LocalFlagLookupCurve {};
class LocLLmaskretiCurve final : public LocalFlagLookupCurve {};
class LocCCmaskretiCurve final : public LocalFlagLookupCurve {};
class LocHHmaskcbCurve final : public LocalFlagLookupCurve {};
class LocLLmaskcbCurve final : public LocalFlagLookupCurve {};
class LocCCmaskcbCurve final : public LocalFlagLookupCurve {};
class LocHHmaskSHCurve final : public LocalFlagLookupCurve {};
class LocLLmaskSHCurve final : public LocalFlagLookupCurve {};
class LocCCmaskSHCurve final : public LocalFlagLookupCurve {};
class LocHHmaskexpCurve final : public LocalFlagLookupCurve {};
class LocLLmaskexpCurve final : public LocalFlagLookupCurve {};
class LocCCmaskexpCurve final : public LocalFlagLookupCurve {};

// Wavelet levels.
class WavCurve final : public LocalPlainLookupCurve {};
class Wavblcurve final : public UnflooredLookupCurve {};
class WavOpacityCurveRG final : public UnflooredLookupCurve {};
class WavOpacityCurveSH final : public UnflooredLookupCurve {};
class WavOpacityCurveBY final : public UnflooredLookupCurve {};
class WavOpacityCurveW final : public UnflooredLookupCurve {};
class WavOpacityCurveWL final : public UnflooredLookupCurve {};

// Noise reduction's luma and chroma curves; `sum` tells how strong they are.
class NoiseCurve final : public NoiseLookupCurve {};

// Retinex transmission curves.
class RetinextransmissionCurve final : public UnflooredLookupCurve {};
class RetinexgaintransmissionCurve final : public UnflooredLookupCurve {};

// Colour toning opacity over lightness, read at lightness * 500. A refused
// list keeps the previous table and flag.
class OpacityCurve final : public OpacityLookupCurve {};

// Colour-appearance curves: engine values to engine values, applied with
// lutCurve.applyExtended.
class ColorAppearance final : public AppearanceLookupCurve {};

// The class bodies are compiled once, in lookupcurves.cpp.
extern template class LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Result>;
extern template class LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Flag>;
extern template class LookupCurve<LookupTable::Unit, LookupFloor::Fiftieth, true, LookupBuild::Plain>;
extern template class LookupCurve<LookupTable::Unit, LookupFloor::Hundredth, true, LookupBuild::Plain>;
extern template class LookupCurve<LookupTable::Unit, LookupFloor::None, false, LookupBuild::Plain>;
extern template class LookupCurve<LookupTable::Unit, LookupFloor::None, false, LookupBuild::FlagKeepOnRefusal>;
extern template class LookupCurve<LookupTable::Engine, LookupFloor::None, false, LookupBuild::None>;

} // namespace kxengine
