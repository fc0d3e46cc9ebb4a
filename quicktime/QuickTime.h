// Everything the module uses of the QuickTime services.
#pragma once

#include "quicktime/MacTypes.h"
#include "quicktime/Endian.h"
#include "quicktime/Gestalt.h"
#include "quicktime/MacMemory.h"
#include "quicktime/QTML.h"
#include "quicktime/Files.h"
#include "quicktime/QDOffscreen.h"
#include "quicktime/ImageCompression.h"
#include "quicktime/Sound.h"
#include "quicktime/Movies.h"
#include "quicktime/QuickTimeComponents.h"
