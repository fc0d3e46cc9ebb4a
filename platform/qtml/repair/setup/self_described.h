// A repair without a reference (`--reference none`): the broken file's
// media data must describe itself. H.264 and HEVC pictures carrying their
// parameter sets, and JPEG pictures, do; bytes between the pictures are
// taken for uncompressed sound when they read as sound, in a layout the
// user gives or that is guessed from them (and said to be guessed).
#pragma once

#include "platform/qtml/repair/scan/file_window.h"
#include "platform/qtml/repair/setup/repair_setup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

struct StreamHints {
    uint32_t rateNum = 0, rateDen = 0;  // --rate, 0 when not given
    bool audioGiven = false;            // --audio-format
    PcmLayout audio;                    // its parts; those not given are 0
};

// What the rebuilt tracks are described as.
struct DescribedTrack {
    uint32_t handler = 0;
    std::vector<uint8_t> entry;         // the sample description; written for sound after the scan
    int width = 0, height = 0;
    bool rateGuessed = false;           // a picture rate neither given nor in the stream
};

// Finds the first picture of the media data and sets up the repair: one
// video track and, for the bytes between pictures, a sound track whose
// layout is settled after the scan (DescribeSound). False with the line to
// say when nothing there describes itself.
bool SetUpFromStream(FileWindow &file, const StreamHints &hints, RepairSetup *out,
                     std::vector<DescribedTrack> *described, std::string *why);

// After the scan: the layout of the sound found between the pictures, from
// the hints and its bytes. False when the bytes do not read as sound: its
// samples are then no track's.
bool DescribeSound(FileWindow &file, const StreamHints &hints, RepairSetup &setup,
                   std::vector<DescribedTrack> &described);

}  // namespace qtml::repair
