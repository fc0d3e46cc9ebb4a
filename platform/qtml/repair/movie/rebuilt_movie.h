// The movie a repair builds: tracks described as the reference's (or as
// the broken file describes itself) whose samples are the ones the scan
// found, with the times given them. What the movie atom is written from.
#pragma once

#include "platform/qtml/repair/setup/reference_movie.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

struct RebuiltSample {
    int64_t pos = 0;
    uint32_t size = 0;
    // Media samples it holds: 1, or a chunk's frames of uncompressed sound
    // (each frame a sample of its own in the tables).
    uint32_t count = 1;
    int64_t decodeTime = 0;     // media units
    uint32_t duration = 0;      // of each media sample it holds
    int32_t displayOffset = 0;
    bool sync = true;
};

struct RebuiltTrack {
    uint32_t id = 0;
    uint32_t handler = 0;
    uint32_t timeScale = 0;
    std::vector<uint8_t> description;  // one sample description entry, whole
    // Atoms carried over whole from the reference (empty: written anew).
    std::vector<uint8_t> tkhd, mdhd, mediaHandler, infoHeader, dataHandler, dinf, sgpd;
    std::vector<uint8_t> tref;  // written for the references to tracks the movie has
    uint32_t sbgpGrouping = 0, sbgpIndex = 0;
    std::vector<Edit> edits;    // as they are to be written
    bool hasDisplayOffsets = false;
    // Of uncompressed sound: the size the sample size table gives each frame.
    uint32_t frameSampleSize = 0;
    int width = 0, height = 0;  // for a track header written anew
    bool enabled = true;
    std::vector<RebuiltSample> samples;  // decode order

    int64_t MediaDuration() const;  // where the last sample ends
};

struct RebuiltMovie {
    uint32_t timeScale = 600;
    std::vector<uint8_t> ftyp;  // whole; empty: written anew
    std::vector<uint8_t> mvhd;  // whole; empty: written anew
    std::vector<RebuiltTrack> tracks;
};

}  // namespace qtml::repair
