// A reference movie recorded with the same settings as a broken one: its
// tracks' sample descriptions and sample tables, read from its movie atom,
// and the atoms a rebuilt movie carries over from it.
#pragma once

#include "platform/qtml/repair/formats/pcm_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

enum class TrackCoding { Other, H264, Hevc, Jpeg, Aac, Pcm };

struct ReferenceSample {
    int64_t pos = 0;
    uint32_t size = 0;
    int64_t decodeTime = 0;     // media units
    uint32_t duration = 0;
    int32_t displayOffset = 0;  // 'ctts'
    bool sync = true;
};

struct Edit {
    int64_t duration = 0;       // movie units
    int64_t mediaTime = -1;     // -1: an empty edit
    int32_t rate = 0x10000;     // 16.16
};

struct ReferenceTrack {
    uint32_t id = 0;
    uint32_t handler = 0;       // 'vide', 'soun', ...
    uint32_t format = 0;        // the sample description's code
    TrackCoding coding = TrackCoding::Other;
    std::vector<uint8_t> description;  // the first sample description entry, whole
    int descriptionCount = 0;
    uint32_t timeScale = 0;
    std::vector<ReferenceSample> samples;  // decode order
    std::vector<Edit> edits;
    bool enabled = true;
    // Atoms carried over whole (each with its header): 'tkhd', 'mdhd',
    // 'hdlr' of the media, the media information header ('vmhd', 'smhd',
    // 'gmhd', ...), the data handler's 'hdlr' and the 'dinf' of the media
    // information, and 'sgpd' of the sample table.
    std::vector<uint8_t> tkhd, mdhd, mediaHandler, infoHeader, dataHandler, dinf, sgpd;
    std::vector<uint8_t> tref;  // the track's references to others, whole
    uint32_t sbgpGrouping = 0;  // the grouping type of an 'sbgp' that gives every sample one group
    uint32_t sbgpIndex = 0;

    // What the coding's own descriptions say.
    int width = 0, height = 0;                 // video, from the description
    int nalLengthSize = 0;                     // 'avcC', 'hvcC'
    std::vector<std::vector<uint8_t>> parameterSets;  // as stored in 'avcC', 'hvcC'
    std::vector<uint8_t> audioSpecificConfig;  // AAC
    PcmLayout pcm;                             // PCM
    int channels = 0, sampleRate = 0;          // sound, from the description
};

struct ReferenceMovie {
    uint32_t timeScale = 0;
    std::vector<uint8_t> ftyp;   // the file type atom, whole; empty when there is none
    std::vector<uint8_t> mvhd;
    std::vector<ReferenceTrack> tracks;
};

// Reads the reference movie from the file open as `fd`; false with the
// reason when it has no movie atom with sample tables.
bool ReadReferenceMovie(int fd, ReferenceMovie *out, std::string *why);

// Parses a movie atom's payload (as ReadReferenceMovie does from a file).
bool ParseMovieAtom(const std::vector<uint8_t> &moov, ReferenceMovie *out, std::string *why);

// The AudioSpecificConfig an 'esds' payload (after version and flags)
// carries, empty when none.
std::vector<uint8_t> AudioSpecificConfigOfEsds(const uint8_t *data, size_t size);

// The name of a four-character code, for messages ("avc1").
std::string CodeName(uint32_t code);

}  // namespace qtml::repair
