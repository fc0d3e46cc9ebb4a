// The records behind movies made from existing files: a movie holds its
// tracks, each track its media, each media the sample table of one stream of
// the file (in decode order) and its sample description.
#pragma once

#include "platform/qtml/qtml_internal.h"

#include "platform/qtml/samples/displayed_samples.h"
#include "platform/input_mending/picture_orientation.h"
#include "platform/qtml/samples/sample_source.h"
#include "platform/qtml/samples/sample_table.h"
#include "platform/qtml/time_rescale.h"
#include "platform/qtml/movies/track_atoms.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

struct AVFormatContext;

#include <memory>
#include <string>
#include <vector>

namespace qtml {

class MovieDrawer;
namespace repair {
struct RepairedFilePlan;
}

// How GetMediaSample groups the samples of a sound media.
enum class SoundPacking {
    None,       // not sound
    Frames,     // PCM-like: any whole number of frames per fetch
    Packets,    // constant-size packets (e.g. 'ima4'): whole packets per fetch
    Variable,   // packets of varying size: one per fetch
};

struct FileMovie;

struct FileMedia : MediaRecord {
    ~FileMedia() override;
    TimeValue64 Duration() const override { return duration; }
    TimeScale Scale() const override { return scale; }

    FileMovie *movie = nullptr;
    int streamIndex = -1;
    OSType mediaType = 0;
    bool quickTimeTags = false;           // the stream's codec tag is a QuickTime format code
    TimeScale scale = 1;
    TimeValue64 duration = 0;             // where the last sample ends: 64 bits, as fast clocks need
    SampleTable samples;                  // decode order
    // Of a video media, the duration the file's demuxer gives each sample's
    // packet (0: none), where it is not the time until the next sample: a
    // stream that leaves unchanged pictures out, or stores its pictures out
    // of display order, gives a picture a length of its own. Empty when
    // every sample lasts until the next one.
    std::deque<int32_t> packetDurations;
    // Of a video media whose file gives not every display time and stores
    // its pictures out of display order (AVI with B-frames): the samples keep
    // their decode times, and the decoder tells which picture is shown at
    // each of them.
    bool timedByDecoder = false;
    // The file's times jumped and were mended (see avinput::TimestampJumps): the
    // times of a packet read again no longer name its sample.
    bool timesMended = false;
    // Of a palettised video media, the colour table its demuxer gave with
    // the first packet (AVPALETTE_SIZE bytes); empty for the others.
    std::vector<uint8_t> palette;
    int64_t firstTick = 0;                // the file's decode time of the first sample, in stream ticks
    int64_t unitsPerTickNum = 1;          // media time units per stream tick, a fraction
    int64_t unitsPerTickDen = 1;          //   (a whole number unless the media counts its sound's frames)
    std::unique_ptr<SampleSource> source; // reads the samples' bytes
    AVCodecParameters *codecpar = nullptr;
    std::vector<uint8_t> description;     // the sample description handle's bytes
    SoundPacking packing = SoundPacking::None;
    int32_t bytesPerFrame = 0;            // Frames packing
    int32_t framesPerPacket = 0;          // Packets packing
    int32_t bytesPerPacket = 0;
    int32_t startSkipSamples = 0;         // sound the first packet's decoding leaves out, frames
    int32_t endTrimSamples = 0;           // sound the last packet's padding leaves out, frames
    // Its samples are encrypted (libavformat marks their packets so), and
    // no key is at hand: nothing decodes them.
    bool encrypted = false;
    // Its data reference names another file, which is never opened: its
    // samples cannot be had.
    bool dataElsewhere = false;
    std::unique_ptr<ComponentInstanceRecord> handler;  // made when first asked for
};


struct FileTrack : TrackRecord {
    FileMovie *movie = nullptr;
    bool enabled = true;
    // The file's own number for the track: a QuickTime track header's ID,
    // an MPEG stream's; 0 where the file's format numbers its tracks not
    // (Matroska, AVI), whose tracks are known by their place alone.
    int32_t fileID = 0;
    // Its references to other tracks of the movie, by their IDs.
    std::vector<TrackReference> references;
    // Of a video track: the movie's box while it is the track shown (empty
    // when its pictures are beyond a box's 16-bit edges), and how its
    // pictures are drawn upright.
    Rect box = {0, 0, 0, 0};
    avinput::Orientation orientation = avinput::Orientation::Upright;
    // The track's matrix as the file gives it (libavformat folds the
    // movie's into it): the identity unless the pictures are turned or
    // mirrored.
    MatrixRecord matrix = {{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
    // The error the track met while playing: its pictures could not be
    // drawn (no decoder takes them).
    OSErr playError = noErr;
    FileMedia media;
    DisplayedSamples displayed;  // display order, discarded ones left out
    // Where the track begins on the movie's time line, movie time: its
    // first shown sample, or for sound where it is first heard (after an
    // encoder's priming that no edit leaves out).
    TimeValue start = 0;
    // Where the track ends on the movie's time line, movie time: its start
    // plus the length the file's edits give it (libavformat's stream
    // duration), else where its last shown sample ends.
    TimeValue end = 0;
};

struct FileMovie : MovieRecord {
    ~FileMovie() override;

    std::string path;
    int fd = -1;                 // read by position for sample data
    int64_t fileSize = -1;       // of a file read by position; -1 when not known
    // Of a movie a repair importer made: the repaired file its demuxer reads
    // (the broken file's bytes, its media data's size written in, and the
    // rebuilt index after them), whose samples are read from `fd` where they
    // lie. Null for a movie of a file as it is.
    std::shared_ptr<const repair::RepairedFilePlan> repairedFile;
    // The opened file, kept while sample tables view its index.
    struct DemuxerCloser {
        bool repaired;  // opened through the repaired file's stream
        void operator()(AVFormatContext *ctx) const;
    };
    std::unique_ptr<AVFormatContext, DemuxerCloser> demuxer;
    TimeScale scale = 600;
    TimeValue duration = 0;
    TimeValue samplesEnd = 0;    // where the last sample shown ends; may pass `duration`
    // Of a file that ends before the samples it lists: the movie time up to
    // which every sample shown is there. -1 when the file is whole.
    TimeValue loadedUntil = -1;
    Rect box = {0, 0, 0, 0};     // of the first video track, when no video track is shown
    // Pictures kept with the file (cover art): the movie's iTunes 'covr'
    // items, never a track.
    struct Artwork {
        UInt32 dataType;         // kQTMetaDataTypeJPEGImage, ...
        std::vector<uint8_t> bytes;
    };
    std::vector<Artwork> artwork;
    std::vector<std::unique_ptr<FileTrack>> tracks;

    // Playback into a graphics world.
    CGrafPtr world = nullptr;
    GDHandle device = nullptr;
    Fixed rate = 0;
    TimeValue time = 0;
    std::unique_ptr<MovieDrawer> drawer;
};

// Sets the movie's loadedUntil from its tracks' samples that lie past
// `fileSize` (after the tracks are on the movie's time line).
void NoteWhereTheDataEnds(FileMovie &movie, int64_t fileSize);

// Makes `movie`, one without tracks whose `fd` is its own descriptor of
// the file, the movie of that file: of the file as it is, or with its
// repairedFile set, of the repaired file.
OSErr FillFileMovie(FileMovie &movie);

// The movie behind a handle, or null when the handle is no movie of a file.
FileMovie *AsFileMovie(Movie movie);
FileTrack *AsFileTrack(Track track);
FileMedia *AsFileMedia(Media media);

// The video track the movie shows: the first enabled one with frames, else
// the first one with frames; null when there is none.
FileTrack *ShownVideoTrack(FileMovie &movie);
// The movie's box: the shown video track's.
Rect MovieBoxOf(FileMovie &movie);

// The decode duration of sample `index`, media units: the one the file gives
// its packet, else the time until the next sample. (The two differ where a
// stream leaves unchanged pictures out, or stores its pictures out of display
// order and gives each its own length.) 0 for no such sample.
int32_t SampleDecodeDuration(const FileMedia &media, size_t index);

// Reads `size` bytes of sample `index` from byte `offset` on into `out`;
// eofErr when the file ends before the sample (it was cut short).
OSErr ReadSampleData(const FileMedia &media, size_t index, int32_t offset, int32_t size, uint8_t *out);

// The rate a sound description states for sound of `rate` Hz.
int32_t DescribedSampleRate(int32_t rate);

// Builds the sample description of a media from its stream.
void BuildSampleDescription(FileMedia &media, const std::string &compressorName);


}  // namespace qtml
