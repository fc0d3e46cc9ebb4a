// The process-wide movie reader behind the reader bridge.
#pragma once

#include "reader/QTReader.h"

extern CQTReader g_reader;
