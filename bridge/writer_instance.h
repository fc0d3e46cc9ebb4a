// The process-wide movie writer, for the writer bridge and its tests.
#pragma once

#include "writer/QTWriter.h"

extern CQTWriter g_writer;

// The switches of the movie being written (see writer_bridge.cpp).
extern uint8_t g_videoEnabled;
extern uint8_t g_audioEnabled;
extern uint32_t g_audioFramesPerBlock;
