// The descriptor tables of the camera makers' maker notes and of the arrays
// inside them. Each maker file defines its own tables; the maker-note reader
// chooses among them by the camera's Make, Model and the note's header.
// A table holds the rows the reader and the per-frame metadata look up by
// name (and the sub-table rows that give array and sub-IFD values their
// layout); tags without a row read without descriptor, or are dropped when
// the directory is read with filtering.
#pragma once

#include "metadata/tagdescriptor.h"

namespace kxexif {

// Canon (canon.cpp): the maker note, also the one that CIFF heaps fill.
extern const TagDescriptor canonDescriptors[];

// Nikon (nikon.cpp): the maker note of the newer cameras and that of the
// E700 to E950.
extern const TagDescriptor nikonDescriptors[];
extern const TagDescriptor nikonOldDescriptors[];

// Pentax and Ricoh-made Pentax (pentax.cpp), with the cell tables that the
// reader chooses by the array's count.
extern const TagDescriptor pentaxDescriptors[];
extern const TagDescriptor pentaxShakeReductionDescriptors[];
extern const TagDescriptor pentaxShakeReduction2Descriptors[];
extern const TagDescriptor pentaxAeInfoDescriptors[];
extern const TagDescriptor pentaxAeInfo2Descriptors[];
extern const TagDescriptor pentaxAeInfo3Descriptors[];

// Fujifilm (fujifilm.cpp).
extern const TagDescriptor fujifilmDescriptors[];

// Olympus (olympus.cpp); its sub-IFD tags follow their first offset only.
extern const TagDescriptor olympusDescriptors[];

// Sony and Minolta (sonyminolta.cpp), with the Sony cell tables chosen by count.
extern const TagDescriptor sonyDescriptors[];
extern const TagDescriptor minoltaDescriptors[];
extern const TagDescriptor sonyCameraSettingsDescriptors[];
extern const TagDescriptor sonyCameraSettings2Descriptors[];
extern const TagDescriptor sonyCameraSettings3Descriptors[];
extern const TagDescriptor sonyCameraInfoDescriptors[];
extern const TagDescriptor sonyAfMicroAdjustDescriptors[];

// Panasonic (panasonic.cpp).
extern const TagDescriptor panasonicDescriptors[];

// Kodak (kodak.cpp): the sub-table of IFD0's KodakIFD.
extern const TagDescriptor kodakDescriptors[];

} // namespace kxexif
