// The words the window uses for a path that gives no regular file, on
// opening a photo and on writing an export alike: they end a sentence.
#pragma once

#include <QString>

#include "kxengine/core/regularfile.h"

// systemError is the errno of the failing call (used for a SystemError).
QString refusalReason(kxengine::FileRefusal refusal, int systemError);
