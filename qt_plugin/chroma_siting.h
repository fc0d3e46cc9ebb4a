// Where a picture format's chroma samples sit when its stream says nothing
// else: the siting its standard gives the 4:2:0 pictures it codes.
#pragma once

#include "hostav/host_framework.h"

#include <stdint.h>

// The siting of the pictures a sample description's format code names
// (QuickTime's order: the first character in the highest byte);
// CHROMA_LOC_UNSPECIFIED for a format whose standard leaves it open or
// that is not known here.
ChromaLocation ChromaSitingOfFormat(uint32_t formatCode);
