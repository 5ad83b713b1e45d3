// Colour constants shared by every colour conversion, so that a colour taken
// forth and back lands where it started. Engine units: RGB and XYZ 0..65535,
// Lab stored as L*, a*, b* times labScale.
#pragma once

namespace kxengine {
namespace ColorMath {

// Lab in engine units: L = L* × 327.68 (0..32768).
constexpr float labScale = 327.68f;

// D50 reference white, Y of white = 1.
constexpr float d50WhiteX = 0.9642f;
constexpr float d50WhiteY = 1.0f;
constexpr float d50WhiteZ = 0.8249f;

// CIE κ = 24389/27: linear branch of L* near black.
constexpr double kappa = 24389.0 / 27.0;
constexpr float kappaF = 903.2963f;
constexpr float inverseKappaF = 0.0011070565f;

// Inverse CIE f: t³ above 6/29, linear at or below.
constexpr float inverseFBoundary = 0.20689656f;
// Y from L*: cube above L* = 8, linear at or below.
constexpr float lightnessBoundary = 8.0f;

// fy = L*/116 + 16/116; fx = fy + a*/500; fz = fy − b*/200.
constexpr float oneOver116 = 0.00862069f;
constexpr float sixteenOver116 = 0.13793103f;
constexpr float oneOver500 = 0.002f;
constexpr float oneOver200 = 0.005f;

// CIE ε = 216/24389 as single precision: the forward f switches here.
constexpr float epsilonF = 0.008856452f;

// u′v′ of the D50 white, from the single-precision Xn and Zn:
// 4·Xn/(Xn + 15 + 3·Zn) and 9/(Xn + 15 + 3·Zn).
constexpr double d50WhiteU = 0.20916649545741062;
constexpr double d50WhiteV = 0.4880985325627915;

} // namespace ColorMath
} // namespace kxengine
