// GetMediaSample and GetMediaSample2: samples by media time (32 or 64 bits)
// from the media's sample table. Sound of constant-size units (PCM frames,
// 'ima4' packets) comes as many consecutive units as fit; everything else one
// sample per call.
#include "platform/qtml/movies/file_movie.h"

#include <algorithm>

namespace {

using qtml::FileMedia;
using qtml::SampleEntry;

// Index of the sample whose media time span holds `time`.
size_t SampleAt(const FileMedia &media, int64_t time) {
    const auto &samples = media.samples;
    auto after = std::upper_bound(samples.begin(), samples.end(), time,
                                  [](int64_t t, const SampleEntry &s) { return t < s.mediaTime; });
    return size_t(after - samples.begin()) - 1;
}

struct Fetch {
    int64_t sampleTime = 0;
    int64_t durationPerSample = 0;
    int32_t numberOfSamples = 0;
    int16_t flags = 0;
    int64_t displayOffset = 0;
    // Pieces of sample data: sample index, offset into it, byte count, and
    // the units (numberOfSamples) they make.
    struct Piece {
        size_t index;
        int32_t offset;
        int32_t size;
        int32_t units;
    };
    std::vector<Piece> pieces;
    int64_t bytes = 0;
};

Fetch OneSample(const FileMedia &media, size_t index) {
    const SampleEntry &s = media.samples[index];
    Fetch f;
    f.sampleTime = s.mediaTime;
    f.durationPerSample = s.duration;
    f.numberOfSamples = 1;
    f.flags = s.sync ? 0 : mediaSampleNotSync;
    f.displayOffset = s.displayTime - s.mediaTime;
    f.pieces.push_back({index, 0, s.size, 1});
    f.bytes = s.size;
    return f;
}

// Whether a sample's duration counts its frames, so that it can be split.
bool Splittable(const FileMedia &media, const SampleEntry &s) {
    if (media.packing == qtml::SoundPacking::Frames)
        return media.bytesPerFrame > 0 && s.size % media.bytesPerFrame == 0 &&
               s.duration == s.size / media.bytesPerFrame;
    if (media.packing == qtml::SoundPacking::Packets)
        return media.bytesPerPacket > 0 && s.size % media.bytesPerPacket == 0 &&
               s.duration == int64_t(s.size / media.bytesPerPacket) * media.framesPerPacket;
    return false;
}

// Consecutive units of constant size from `time` on, at most `maxBytes`
// (0: the rest of the sample that holds `time`) and `maxUnits` frames.
OSErr ConsecutiveUnits(const FileMedia &media, size_t index, int64_t time, int32_t maxBytes,
                       int32_t maxFrames, Fetch &f) {
    const bool frames = media.packing == qtml::SoundPacking::Frames;
    const int32_t unitBytes = frames ? media.bytesPerFrame : media.bytesPerPacket;
    const int32_t unitFrames = frames ? 1 : media.framesPerPacket;
    if (unitBytes <= 0 || unitFrames <= 0) return badFormat;

    const SampleEntry &first = media.samples[index];
    const int64_t skipUnits = (time - first.mediaTime) / unitFrames;
    f.sampleTime = first.mediaTime + skipUnits * unitFrames;
    f.durationPerSample = 1;
    f.flags = 0;
    f.displayOffset = first.displayTime - first.mediaTime;
    const int64_t limit = maxBytes > 0 ? maxBytes : int64_t(first.size) - skipUnits * unitBytes;
    int64_t framesLeft = maxFrames > 0 ? maxFrames : INT32_MAX;
    int64_t offset = skipUnits * unitBytes;
    const int64_t fileSize = media.movie ? media.movie->fileSize : -1;
    for (size_t i = index; i < media.samples.size() && framesLeft > 0; ++i, offset = 0) {
        const SampleEntry &s = media.samples[i];
        // Only samples that last as many units as they hold follow on without
        // a gap or overlap, so that the fetch ends where the next one starts
        // (a container's rounded times break that).
        if (i > index && !Splittable(media, s)) break;
        int64_t units = std::min({(s.size - offset) / unitBytes, (limit - f.bytes) / unitBytes,
                                  (framesLeft + unitFrames - 1) / unitFrames});
        // In a file cut short, the units of a sample before the end are
        // there and those after are not: a fetch takes the ones there, and
        // one that starts with none there fails as reading them does.
        if (fileSize >= 0 && s.pos >= 0) {
            const int64_t there = std::max<int64_t>(fileSize - (s.pos + offset), 0) / unitBytes;
            if (there == 0 && i > index) break;
            if (there > 0 && there < units) units = there;
        }
        if (units <= 0) break;
        f.pieces.push_back({i, int32_t(offset), int32_t(units * unitBytes), int32_t(units * unitFrames)});
        f.bytes += units * unitBytes;
        f.numberOfSamples += int32_t(units * unitFrames);
        framesLeft -= units * unitFrames;
        if (offset + units * unitBytes < s.size) break;  // the limit stopped us inside a sample
    }
    return f.bytes > 0 ? OSErr(noErr) : OSErr(maxSizeToGrowTooSmall);
}

OSErr Finish(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

// Where the sample bytes go: a handle, resized to fit them, or a buffer of a
// fixed size; neither when only the facts about the sample are wanted.
struct Destination {
    Handle handle = nullptr;
    uint8_t *buffer = nullptr;
    int64_t capacity = 0;  // of the buffer, or the handle's most (0: any)
};

// Finds the sample(s) at `time` and copies their bytes to `to`. A failure
// after the first piece gives the pieces read so far; the next fetch starts at
// the one that failed and reports it.
OSErr FetchAt(FileMedia &media, int64_t time, const Destination &to, int32_t maxNumberOfSamples,
              Fetch &fetch) {
    if (time < 0 || time >= media.duration || media.samples.empty()) return invalidTime;
    const size_t index = SampleAt(media, time);
    const bool wanted = to.handle || to.buffer;
    if (Splittable(media, media.samples[index])) {
        const int64_t limit = std::min<int64_t>(to.capacity, INT32_MAX);
        const OSErr err = ConsecutiveUnits(media, index, time, int32_t(limit), maxNumberOfSamples, fetch);
        if (err != noErr) return err;
    } else {
        fetch = OneSample(media, index);
        if (wanted && to.capacity > 0 && fetch.bytes > to.capacity) return maxSizeToGrowTooSmall;
    }
    if (!wanted) return noErr;

    uint8_t *out = to.buffer;
    if (to.handle) {
        SetHandleSize(to.handle, Size(fetch.bytes));
        if (MemError() != noErr) return MemError();
        out = reinterpret_cast<uint8_t *>(*to.handle);
    }
    uint8_t *const begin = out;
    for (size_t k = 0; k < fetch.pieces.size(); ++k) {
        const auto &piece = fetch.pieces[k];
        const OSErr err = qtml::ReadSampleData(media, piece.index, piece.offset, piece.size, out);
        if (err != noErr) {
            if (k == 0) return err;
            fetch.pieces.resize(k);
            fetch.bytes = out - begin;
            fetch.numberOfSamples = 0;
            for (const auto &kept : fetch.pieces) fetch.numberOfSamples += kept.units;
            if (to.handle) SetHandleSize(to.handle, Size(fetch.bytes));
            break;
        }
        out += piece.size;
    }
    return noErr;
}

OSErr CopyDescription(Media theMedia, SampleDescriptionHandle descH) {
    if (!descH) return noErr;
    GetMediaSampleDescription(theMedia, 1, descH);
    return GetMoviesError();
}

TimeValue Clamped(int64_t time) { return TimeValue(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX)); }

}  // namespace

extern "C" {

OSErr GetMediaSample(Media theMedia, Handle dataOut, int32_t maxSizeToGrow, int32_t *size,
                     TimeValue time, TimeValue *sampleTime, TimeValue *durationPerSample,
                     SampleDescriptionHandle descH, int32_t *sampleDescriptionIndex,
                     int32_t maxNumberOfSamples, int32_t *numberOfSamples, int16_t *sampleFlags) {
    FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) return Finish(invalidMedia);
    Destination to;
    to.handle = dataOut;
    to.capacity = std::max(maxSizeToGrow, 0);
    Fetch fetch;
    OSErr err = FetchAt(*media, time, to, maxNumberOfSamples, fetch);
    if (err == noErr) err = CopyDescription(theMedia, descH);
    if (err != noErr) return Finish(err);
    if (size) *size = int32_t(fetch.bytes);
    if (sampleTime) *sampleTime = Clamped(fetch.sampleTime);
    if (durationPerSample) *durationPerSample = Clamped(fetch.durationPerSample);
    if (sampleDescriptionIndex) *sampleDescriptionIndex = 1;
    if (numberOfSamples) *numberOfSamples = fetch.numberOfSamples;
    if (sampleFlags) *sampleFlags = fetch.flags;
    return Finish(noErr);
}

OSErr GetMediaSample2(Media theMedia, UInt8 *dataOut, ByteCount maxDataSize, ByteCount *size,
                      TimeValue64 decodeTime, TimeValue64 *sampleDecodeTime,
                      TimeValue64 *decodeDurationPerSample, TimeValue64 *displayOffset,
                      SampleDescriptionHandle sampleDescriptionH,
                      ItemCount *sampleDescriptionIndex, ItemCount maxNumberOfSamples,
                      ItemCount *numberOfSamples, MediaSampleFlags *sampleFlags) {
    FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) return Finish(invalidMedia);
    if (dataOut && maxDataSize == 0) return Finish(paramErr);
    Destination to;
    to.buffer = dataOut;
    to.capacity = dataOut ? int64_t(maxDataSize) : 0;
    Fetch fetch;
    const int32_t maxUnits = int32_t(std::min<ItemCount>(maxNumberOfSamples, INT32_MAX));
    OSErr err = FetchAt(*media, decodeTime, to, maxUnits, fetch);
    if (err == noErr) err = CopyDescription(theMedia, sampleDescriptionH);
    if (err != noErr) return Finish(err);
    if (size) *size = ByteCount(fetch.bytes);
    if (sampleDecodeTime) *sampleDecodeTime = fetch.sampleTime;
    if (decodeDurationPerSample) *decodeDurationPerSample = fetch.durationPerSample;
    if (displayOffset) *displayOffset = fetch.displayOffset;
    if (sampleDescriptionIndex) *sampleDescriptionIndex = 1;
    if (numberOfSamples) *numberOfSamples = ItemCount(fetch.numberOfSamples);
    if (sampleFlags) *sampleFlags = MediaSampleFlags(uint16_t(fetch.flags));
    return Finish(noErr);
}

void SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum,
                                TimeValue64 *sampleDecodeTime, TimeValue64 *sampleDecodeDuration) {
    if (sampleDecodeTime) *sampleDecodeTime = -1;
    if (sampleDecodeDuration) *sampleDecodeDuration = 0;
    FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) return qtml::SetMoviesError(invalidMedia);
    if (logicalSampleNum < 1 || uint64_t(logicalSampleNum) > media->samples.size())
        return qtml::SetMoviesError(paramErr);
    const SampleEntry &s = media->samples[size_t(logicalSampleNum - 1)];
    if (sampleDecodeTime) *sampleDecodeTime = s.mediaTime;
    // A QuickTime movie's samples last until the next one begins. Other
    // containers may give a sample a length of its own (Theora leaves out
    // pictures that do not change, and each picture still lasts one frame):
    // that length is its decode duration here, while GetMediaSample keeps
    // the samples end to end for walking the media.
    if (sampleDecodeDuration)
        *sampleDecodeDuration = qtml::SampleDecodeDuration(*media, size_t(logicalSampleNum - 1));
    qtml::SetMoviesError(noErr);
}

}  // extern "C"
