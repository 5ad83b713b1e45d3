// The edge-preserving tone mapping of one spot's area: the lightness is
// normalised, compressed in the log domain around its edge-preserving base
// (strength, gamma, edge stopping, scale and reweightings of the spot's
// tone-mapping group) and brought back; a and b take the matching chroma
// factor, raised by the spot's saturation percent. Engine Lab in and out.
#pragma once

namespace kxengine {

class ImageOps;
class LabPlanes;

// The chroma factor of a compression c = e^-strength: 39.7889 c^1.5856 /
// (1 + 38.7889 c^1.5856).
float edgePreservingChromaFactor(float compression);

// out (lab's size) is fully written from lab. iterates 0 takes 15 x the edge
// stopping used (the edge stopping at most 3 with the record's local
// contrast on, else 4); the solver scale is the spot's scale / skip. A gamma
// of 0 maps no lightness: L passes through and only the chroma factor
// applies. false, with out untouched, when the record has no such spot or
// the sizes differ.
bool toneMapSpotEdgePreserving(const ImageOps& ops, int spotIndex, const LabPlanes& lab, LabPlanes& out,
                               int iterates, int skip);

} // namespace kxengine
