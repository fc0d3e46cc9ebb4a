// Track descriptions: kind, compression name, durations, frame count, and
// for sound the channels and rate.
#include "reader/QTReader.h"
#include "reader/frame_rate_guess.h"
#include "reader/time_rescale.h"
#include "reader/color_info.h"
#include "reader/pixel_aspect.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace {

// Movie and media times convert to the nearest unit.
constexpr auto kNearest = qttime::Rounding::Nearest;

// Copies a terminated text into a fixed field, cut to fit and terminated.
void CopyText(char *field, size_t fieldSize, const char *text) {
    if (!text || fieldSize == 0) return;
    size_t length = strnlen(text, fieldSize - 1);
    memcpy(field, text, length);
    field[length] = '\0';
}

// The compressor name and format code of a video media's first sample
// description; they stay empty when the first sample cannot be fetched.
OSErr ReadVideoCodecName(Media media, char *codecName, size_t fieldSize, uint32_t *formatCode) {
    // Only the sample's facts are asked for, not its bytes: the description
    // is there even where the file is cut short before the first sample.
    Handle data = nullptr;
    Handle description = NewHandleClear(16);
    int32_t size = 0, descriptionIndex = 0, sampleCount = 0;
    TimeValue sampleTime = 0, duration = 0;
    int16_t flags = 0;
    OSErr err = GetMediaSample(media, data, 0, &size, 0, &sampleTime, &duration,
                               reinterpret_cast<SampleDescriptionHandle>(description),
                               &descriptionIndex, 1, &sampleCount, &flags);
    if (err == noErr && description) {
        GetMediaSampleDescription(media, descriptionIndex,
                                  reinterpret_cast<SampleDescriptionHandle>(description));
        if (*description &&
            GetHandleSize(description) >= Size(sizeof(ImageDescription))) {
            const ImageDescription *image =
                reinterpret_cast<const ImageDescription *>(*description);
            *formatCode = image->cType;
            unsigned char name[sizeof image->name];
            memcpy(name, image->name, sizeof name);
            if (name[0] > sizeof name - 1) name[0] = sizeof name - 1;
            char *text = Str255ToCString(name);
            CopyText(codecName, fieldSize, text);
            free(text);
        }
    }
    if (data) DisposeHandle(data);
    if (description) DisposeHandle(description);
    return err;
}

// Formats whose own stream clock counts finer than their frames, for which
// libavformat guesses the frame rate even on a coarse media clock.
bool CodecHasOwnClock(uint32_t formatCode) {
    static const uint32_t kCodes[] = {
        QT_FOURCC('m', 'p', '4', 'v'), QT_FOURCC('a', 'v', 'c', '1'), QT_FOURCC('a', 'v', 'c', '3'),
        QT_FOURCC('H', '2', '6', '4'), QT_FOURCC('h', '2', '6', '4'), QT_FOURCC('h', 'v', 'c', '1'),
        QT_FOURCC('h', 'e', 'v', '1'), QT_FOURCC('m', 'p', '2', 'v'), QT_FOURCC('g', 'i', 'f', ' '),
    };
    return std::find(std::begin(kCodes), std::end(kCodes), formatCode) != std::end(kCodes);
}

// The rate the track's frames are shown at: one frame per duration when every
// frame but perhaps the last lasts the same, else the guess from the first
// frames' times.
void DescribeFrameRate(const TrackFrameSteps &steps, TimeScale movieScale, QTTrackInfo *out) {
    if (steps.count == 0 || out->mediaTimeScale <= 0) return;
    const TimeValue same = steps.count == 1 || steps.shortest == steps.longest ? steps.longest
                           : steps.shortestBeforeLast == steps.longestBeforeLast
                               ? steps.longestBeforeLast
                               : 0;
    qtreader::GuessedRate rate;
    if (same > 0) {
        rate = {out->mediaTimeScale,
                qttime::Rescale(same, out->mediaTimeScale, movieScale, kNearest)};
        out->evenFrames = 1;
    } else {
        std::vector<int64_t> starts;
        starts.reserve(steps.starts.size());
        for (TimeValue t : steps.starts)
            starts.push_back(qttime::Rescale(t, out->mediaTimeScale, movieScale, kNearest));
        rate = qtreader::GuessFrameRate(starts, out->mediaTimeScale, CodecHasOwnClock(out->formatCode));
    }
    if (rate.num <= 0 || rate.den <= 0 || rate.num > INT32_MAX || rate.den > INT32_MAX) return;
    out->frameRateNum = int32_t(rate.num);
    out->frameRateDen = int32_t(rate.den);
}

// How many frames the track shows, where the first starts, and the rate
// they are shown at. `out` holds the track's format code and media scale.
void DescribeFrames(Track track, TimeScale movieScale, QTTrackInfo *out) {
    const TrackFrameSteps steps =
        StepTrackFrames(track, qtreader::FramesForRateGuess(out->mediaTimeScale));
    out->frameCount = steps.count;
    // The steps speak movie time; the description counts in the media's.
    out->startTime = qttime::Rescale(steps.first, out->mediaTimeScale, movieScale, kNearest);
    if (steps.count > 0 && steps.shortest == steps.longest)
        out->frameDuration = qttime::ClampToTimeValue(
            qttime::Rescale(steps.longest, out->mediaTimeScale, movieScale, kNearest));
    DescribeFrameRate(steps, movieScale, out);
}

}  // namespace

char *Str255ToCString(const unsigned char *pascalString) {
    const size_t length = pascalString ? pascalString[0] : 0;
    char *text = static_cast<char *>(malloc(length + 1));
    if (!text) return nullptr;
    if (length) memcpy(text, pascalString + 1, length);
    text[length] = '\0';
    return text;
}

uint32_t DeliveredSampleRate(UnsignedFixed describedRate, TimeScale mediaScale) {
    const uint32_t described = describedRate >> 16;
    if (mediaScale <= 0xFFFF || described == 0) return described;
    // Sound faster than 65535 Hz is described at the largest whole fraction
    // of its rate that fits; a media scale of which the described rate is
    // that fraction is the sound's own rate. (Media counting in another
    // clock, such as 90 kHz, keep the described rate.)
    const uint32_t scale = uint32_t(mediaScale);
    for (uint32_t divisor = (scale + 0xFFFE) / 0xFFFF; divisor <= 16; ++divisor) {
        if (scale % divisor == 0) return scale / divisor == described ? scale : described;
    }
    return described;
}

TrackFrameSteps StepTrackFrames(Track track, size_t keepStarts) {
    TrackFrameSteps steps;
    if (!track) return steps;
    TimeValue from = 0;
    int16_t flags = nextTimeMediaSample | nextTimeEdgeOK;
    for (;;) {
        TimeValue found = -1, duration = 0;
        GetTrackNextInterestingTime(track, flags, from, 0x10000, &found, &duration);
        if (duration <= 0 || found < 0) break;
        if (steps.count == 0) {
            steps.first = found;
            steps.shortest = steps.longest = duration;
        } else {
            // Every frame seen so far comes before this one.
            steps.shortestBeforeLast = steps.shortest;
            steps.longestBeforeLast = steps.longest;
        }
        if (duration < steps.shortest) steps.shortest = duration;
        if (duration > steps.longest) steps.longest = duration;
        if (steps.starts.size() < keepStarts) steps.starts.push_back(found);
        ++steps.count;
        from = found;
        flags = nextTimeStep;
    }
    return steps;
}

int32_t CountTrackFrames(Track track) { return StepTrackFrames(track).count; }

namespace {

// The compressor name of a video media's first sample description, read
// without fetching a sample (for a track that is not read).
void ReadVideoDescriptionName(Media media, char *codecName, size_t fieldSize) {
    Handle description = NewHandle(0);
    if (!description) return;
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    if (GetMoviesError() == noErr && *description &&
        GetHandleSize(description) >= Size(sizeof(ImageDescription))) {
        const ImageDescription *image = reinterpret_cast<const ImageDescription *>(*description);
        unsigned char name[sizeof image->name];
        memcpy(name, image->name, sizeof name);
        if (name[0] > sizeof name - 1) name[0] = sizeof name - 1;
        char *text = Str255ToCString(name);
        CopyText(codecName, fieldSize, text);
        free(text);
    }
    DisposeHandle(description);
}

// Channels, rate and format of a sound media's description; the result of
// reading the description.
OSErr DescribeSound(Media media, QTTrackInfo *out) {
    Ptr parameters = nullptr;
    CmpSoundHeader format = {};
    bool littleEndian = false;
    const OSErr err = ReadSoundDescription(media, &parameters, &format, &littleEndian,
                                           &out->speakerMask, &out->objectType);
    if (parameters) DisposePtr(parameters);
    if (err != noErr) {
        CopyText(out->codecName, sizeof out->codecName, "Unknown codec");
        return err;
    }
    out->sampleBits = format.sampleSize;
    out->littleEndian = littleEndian ? 1 : 0;
    out->channels = int32_t(format.numChannels);
    out->sampleRate = int32_t(ConvertedSampleRate(format, out->mediaTimeScale));
    GetAudioFormatName(out->codecName, format.format, out->objectType);
    out->formatCode = format.format;
    return noErr;
}

// Whether a chapter reference of one of the movie's `count` tracks points to
// `track`. Each track's first `count` references are looked at: a movie's
// tracks refer to no more others than it has.
bool HoldsChapters(Track track, Track const *tracks, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!tracks[i] || tracks[i] == track) continue;
        for (int32_t k = 1; k <= count; ++k) {
            Track referred = GetTrackReference(tracks[i], kTrackReferenceChapterList, k);
            if (!referred) break;
            if (referred == track) return true;
        }
    }
    return false;
}

}  // namespace

int CQTReader::GetTrackInfo(QTTrackInfo *out, int32_t index) {
    if (lastError != noErr || !out) return -1;
    memset(out, 0, sizeof *out);
    out->colorPrimaries = out->colorTransfer = out->colorMatrix = kColorNotKnown;
    out->trackIndex = index;
    if (index < 1 || index > tableSize) return 0;

    Track track = trackTable[index - 1];
    Media media = mediaTable[index - 1];
    if (!media) return 0;
    out->kind = kindTable[index - 1];
    out->enabled = enabledTable[index - 1];
    out->trackID = GetTrackID(track);

    // Where every track lies in the movie, whatever its kind.
    const TimeScale movieScale = GetMovieTimeScale(movie);
    out->mediaDuration = GetMediaDecodeDuration(media);
    out->mediaTimeScale = GetMediaTimeScale(media);
    const TimeValue offset = GetTrackOffset(track);
    out->startTime = qttime::Rescale(offset, out->mediaTimeScale, movieScale, kNearest);
    out->shownDuration = qttime::Rescale(std::max<int64_t>(GetTrackDuration(track) - offset, 0),
                                         out->mediaTimeScale, movieScale, kNearest);
    out->sampleCount = GetMediaSampleCount(media);

    if (out->kind != QT_KIND_VIDEO && out->kind != QT_KIND_AUDIO) {
        out->formatCode = MediaFormatCode(media);
        out->chapterList = out->kind == QT_KIND_TEXT && HoldsChapters(track, trackTable, tableSize);
        return 0;
    }
    out->chosen = index == chosenVideoIndex || index == chosenSoundIndex;
    if (out->kind == QT_KIND_VIDEO) {
        const Rect box = BoxWhenShown(index);
        out->width = int32_t(box.right) - int32_t(box.left);
        out->height = int32_t(box.bottom) - int32_t(box.top);
        // How the stored pictures are turned into the box (phones record
        // sideways): the host names the rotation from it.
        MatrixRecord matrix = {};
        GetTrackMatrix(track, &matrix);
        memcpy(out->matrix, matrix.matrix, sizeof out->matrix);
    }

    // A track that cannot be read is described as far as its description
    // and its samples go, with why it is not read, and leaves lastError as
    // it was, so the next track is described too.
    const TrackProblem problem = problemTable[index - 1];
    if (problem != TrackProblem::None) {
        WarnTrackLeftOut(index, out->kind, media, problem);
        DescribeTrackProblem(problem, media, out->notRead, sizeof out->notRead);
        if (out->kind == QT_KIND_VIDEO) {
            out->formatCode = MediaFormatCode(media);
            ReadVideoDescriptionName(media, out->codecName, sizeof out->codecName);
            // Its frames are in the sample table whether or not they can be
            // drawn.
            if (out->sampleCount > 0) DescribeFrames(track, movieScale, out);
        } else {
            DescribeSound(media, out);
            if (!out->formatCode) out->formatCode = MediaFormatCode(media);
        }
        return 0;
    }

    if (out->kind == QT_KIND_VIDEO) {
        lastError = ReadVideoCodecName(media, out->codecName, sizeof out->codecName,
                                       &out->formatCode);
        DescribeFrames(track, movieScale, out);
        ReadPixelAspect(media, &out->pixelAspectH, &out->pixelAspectV);
        ReadColorInfo(media, &out->colorPrimaries, &out->colorTransfer, &out->colorMatrix);
    } else {
        lastError = DescribeSound(media, out);
    }
    return 0;
}
