// The warm/cool shift of a spot: the colours of a Lab area, seen under the
// picture's white, are brought through the colour-appearance model to how
// they look under a warmer (step > 0) or cooler (step < 0) white. Engine Lab
// in and out; whites in kelvin.
#pragma once

#include <string>

namespace kxengine {

class ImageOps;
class LabPlanes;

// The target white of a warm/cool step: 5000 - 30 step for a warm step,
// 5000 - 49 step otherwise (kelvin).
int warmCoolTemperature(int step);

// lab in place, from the picture white (temperature and white-balance
// setting text) to the white of the step. Step 0 changes nothing.
void warmCoolShift(LabPlanes& lab, int step, double pictureTemperature, const std::string& pictureSetting);

// The shift of spot spotIndex of the job's record by its warm/cool step and
// the record's white balance. false, with lab unchanged, when the record has
// no such spot.
bool warmCoolSpot(const ImageOps& ops, int spotIndex, LabPlanes& lab);

} // namespace kxengine
