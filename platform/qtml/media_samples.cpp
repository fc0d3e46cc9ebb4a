// GetMediaSample: samples by media time from the media's sample table. Sound
// of constant-size units (PCM frames, 'ima4' packets) comes as many
// consecutive units as fit; everything else one sample per call.
#include "platform/qtml/file_movie.h"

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
    f.pieces.push_back({index, 0, s.size, 1});
    f.bytes = s.size;
    return f;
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
    const int64_t limit = maxBytes > 0 ? maxBytes : int64_t(first.size) - skipUnits * unitBytes;
    int64_t framesLeft = maxFrames > 0 ? maxFrames : INT32_MAX;
    int64_t offset = skipUnits * unitBytes;
    for (size_t i = index; i < media.samples.size() && framesLeft > 0; ++i, offset = 0) {
        const SampleEntry &s = media.samples[i];
        const int64_t units = std::min({(s.size - offset) / unitBytes, (limit - f.bytes) / unitBytes,
                                        (framesLeft + unitFrames - 1) / unitFrames});
        if (units <= 0) break;
        f.pieces.push_back({i, int32_t(offset), int32_t(units * unitBytes), int32_t(units * unitFrames)});
        f.bytes += units * unitBytes;
        f.numberOfSamples += int32_t(units * unitFrames);
        framesLeft -= units * unitFrames;
        if (offset + units * unitBytes < s.size) break;  // the limit stopped us inside a sample
    }
    return f.bytes > 0 ? OSErr(noErr) : OSErr(maxSizeToGrowTooSmall);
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

OSErr Finish(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

}  // namespace

extern "C" {

OSErr GetMediaSample(Media theMedia, Handle dataOut, int32_t maxSizeToGrow, int32_t *size,
                     TimeValue time, TimeValue *sampleTime, TimeValue *durationPerSample,
                     SampleDescriptionHandle descH, int32_t *sampleDescriptionIndex,
                     int32_t maxNumberOfSamples, int32_t *numberOfSamples, int16_t *sampleFlags) {
    FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) return Finish(invalidMedia);
    if (time < 0 || time >= media->duration || media->samples.empty()) return Finish(invalidTime);

    const size_t index = SampleAt(*media, time);
    Fetch fetch;
    if (Splittable(*media, media->samples[index])) {
        const OSErr err = ConsecutiveUnits(*media, index, time, maxSizeToGrow, maxNumberOfSamples, fetch);
        if (err != noErr) return Finish(err);
    } else {
        fetch = OneSample(*media, index);
        if (dataOut && maxSizeToGrow > 0 && fetch.bytes > maxSizeToGrow) return Finish(maxSizeToGrowTooSmall);
    }

    if (dataOut) {
        SetHandleSize(dataOut, Size(fetch.bytes));
        if (MemError() != noErr) return Finish(MemError());
        auto *out = reinterpret_cast<uint8_t *>(*dataOut);
        for (size_t k = 0; k < fetch.pieces.size(); ++k) {
            const auto &piece = fetch.pieces[k];
            const OSErr err = qtml::ReadSampleData(*media, piece.index, piece.offset, piece.size, out);
            if (err != noErr) {
                if (k == 0) return Finish(err);
                // The samples read so far are given; the next fetch starts at
                // the one that failed and reports it.
                fetch.pieces.resize(k);
                fetch.bytes = out - reinterpret_cast<uint8_t *>(*dataOut);
                fetch.numberOfSamples = 0;
                for (const auto &kept : fetch.pieces) fetch.numberOfSamples += kept.units;
                SetHandleSize(dataOut, Size(fetch.bytes));
                break;
            }
            out += piece.size;
        }
    }
    if (descH) {
        GetMediaSampleDescription(theMedia, 1, descH);
        if (GetMoviesError() != noErr) return Finish(GetMoviesError());
    }
    if (size) *size = int32_t(fetch.bytes);
    if (sampleTime) *sampleTime = TimeValue(fetch.sampleTime);
    if (durationPerSample) *durationPerSample = TimeValue(fetch.durationPerSample);
    if (sampleDescriptionIndex) *sampleDescriptionIndex = 1;
    if (numberOfSamples) *numberOfSamples = fetch.numberOfSamples;
    if (sampleFlags) *sampleFlags = fetch.flags;
    return Finish(noErr);
}

}  // extern "C"
