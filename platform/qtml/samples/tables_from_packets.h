// The sample tables of movies made from files: collected from one pass over
// the file's packets, then put onto each media's own gapless time line.
#pragma once

#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/samples/missing_display_times.h"
#include "platform/input_mending/timestamp_jumps.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace qtml {

// Adds packets of the file, in the file's order, to the sample tables of
// the tracks of their streams (`byStream`, null for streams that are no
// track or whose table is made otherwise): times, size, flags and position,
// never the bytes. With `byPosition` the samples are read by their position
// later, and only those wholly inside its `fileSize` bytes count.
class PacketScan {
public:
    PacketScan(AVFormatContext *ctx, std::vector<FileTrack *> byStream, bool byPosition, int64_t fileSize);
    ~PacketScan();
    // From now on the packets of `stream` go to `track`'s table.
    void Take(int stream, FileTrack *track);
    bool Takes(int stream) const;
    bool TakesAny() const;
    void Add(AVPacket *pkt);
    // After the last packet: the display times still waiting are settled.
    void Finish();

private:
    AVFormatContext *ctx_;
    std::vector<FileTrack *> byStream_;
    bool byPosition_;
    int64_t fileSize_;
    std::vector<int64_t> lastEnd_;
    std::vector<MissingDisplayTimes> missing_;
    avinput::TimestampJumps jumps_;
};

// A PacketScan of every packet of the file.
void ScanPackets(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream, bool byPosition,
                 int64_t fileSize);

// What a stream's first packet tells of its media beyond its sample: the
// sound its decoding leaves out, whether it is encrypted; and the colour
// table a palettised picture stream's demuxer gives with its first packet.
void KeepFirstPacketFacts(const AVPacket *pkt, FileMedia &media);
void KeepPalette(const AVPacket *pkt, FileMedia &media);

// Where the last sample of a QuickTime file's stream ends, in its ticks.
// libavformat ends it at the stream's length, as though the samples began
// at 0; the track's leading empty edits have moved them later by the
// stream's start time, and the sample lasts as the file's table says.
int64_t LastSampleEnd(const AVStream *st);

// For a QuickTime file cut short after its header: adds to each track the
// samples its index lists after the last one the pass over the packets could
// read. They lie past the end, wholly or in part, and stay in the table so
// that reading reaches them and fails there instead of ending early.
void AddSamplesPastTheEnd(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream);

// Chooses the media's time scale for a stream whose ticks last `tickNum` /
// `tickDen` seconds: the stream's own clock, except for sound faster than a
// 16.16 rate holds in a file of another family than QuickTime's, which counts
// its frames (as a QuickTime file's sound media does), so that it is
// delivered at its own rate.
void ChooseMediaClock(FileMedia &media, int64_t tickNum, int64_t tickDen);

// Media time units of `ticks` stream ticks, rounded to the nearest, and the
// stream ticks at or before media time `units`.
int64_t MediaUnitsOfTicks(const FileMedia &media, int64_t ticks);
int64_t TicksAtOrBefore(const FileMedia &media, int64_t units);

// Turns a media's packet times (stream ticks) into media times starting at 0,
// each sample lasting until the next begins.
void NormaliseTimes(FileMedia &media);

}  // namespace qtml
