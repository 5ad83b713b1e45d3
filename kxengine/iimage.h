// The engine's image classes: planar float (Imagefloat, the working image of
// a render), planar 16-bit (Image16) and interleaved 8-bit RGB (Image8), with
// the preview region they render from.
#pragma once

#include "kxengine/core/image16.h"
#include "kxengine/core/image8.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/previewregion.h"
