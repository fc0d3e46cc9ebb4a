// Media editing on movies made with CreateMovieFile: tracks, media, and
// samples added in order to the end of a media.
#include "platform/qtml/writing/movie_writer.h"
#include "platform/qtml/time_rescale.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

OSErr Report(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

qtml::WriteMedia *WritableMedia(Media media) { return dynamic_cast<qtml::WriteMedia *>(media); }

OSErr ReadyForSamples(const qtml::WriteMedia &media) {
    if (!qtml::Started()) return movieToolboxUninitialized;
    return media.editing ? OSErr(noErr) : OSErr(paramErr);
}

// What both sample calls do once their own arguments are checked: `count`
// samples of `durationEach` in `size` bytes at the media's end.
OSErr AddSamples(qtml::WriteMedia &media, const uint8_t *data, uint32_t size,
                 TimeValue64 durationEach, SampleDescriptionHandle descH, uint32_t count,
                 MediaSampleFlags flags, TimeValue64 &decodeTime) {
    if (size == 0) return paramErr;
    qtml::MovieOutput &output = *media.output;
    const bool video = media.mediaType == VideoMediaType;
    // One picture per video sample.
    if (video && count != 1) return paramErr;
    if (!output.Described(media.slot)) {
        if (!descH) return badImageDescription;
        AVCodecParameters *parameters = nullptr;
        OSType format = 0;
        OSErr err = video ? qtml::DescribeVideo(descH, parameters, format)
                          : qtml::DescribeSound(descH, parameters, media.sound);
        if (err) return err;
        output.Describe(media.slot, parameters, video ? format : media.sound.format);
    } else if (descH && (*descH)->dataFormat != int32_t(output.Format(media.slot))) {
        // One sample description per media.
        return invalidSampleDescIndex;
    }
    OSErr err;
    if (video) {
        err = qtml::WriteVideoSample(output, media.slot, data, size, media.duration, durationEach,
                                     !(flags & mediaSampleNotSync));
    } else {
        err = qtml::WriteSoundSamples(output, media.slot, media.sound, data, size, media.duration,
                                      durationEach, count);
    }
    if (err) return err;
    decodeTime = media.duration;
    media.duration += durationEach * TimeValue64(count);
    return noErr;
}

}  // namespace

extern "C" {

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume) {
    auto *movie = dynamic_cast<qtml::WriteMovie *>(theMovie);
    if (!movie) {
        Report(invalidMovie);
        return nullptr;
    }
    if (!qtml::Started()) {
        Report(movieToolboxUninitialized);
        return nullptr;
    }
    movie->tracks.push_back(std::make_unique<qtml::WriteTrack>(movie, width, height, trackVolume));
    Report(noErr);
    return movie->tracks.back().get();
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType) {
    auto *track = dynamic_cast<qtml::WriteTrack *>(theTrack);
    if (!track) {
        Report(invalidTrack);
        return nullptr;
    }
    OSErr err = noErr;
    if (!qtml::Started()) err = movieToolboxUninitialized;
    else if (mediaType != VideoMediaType && mediaType != SoundMediaType) err = noMediaHandler;
    else if (timeScale <= 0) err = paramErr;
    // Media data goes into the movie file itself; other data references and
    // a second media for one track are not offered.
    else if (dataRef || track->media) err = featureUnsupported;
    int slot = -1;
    if (!err) err = track->movie->output->AddSlot(mediaType, timeScale, slot);
    if (err) {
        Report(err);
        return nullptr;
    }
    track->media = std::make_unique<qtml::WriteMedia>(track->movie->output, mediaType, timeScale,
                                                      slot);
    Report(noErr);
    return track->media.get();
}

OSErr BeginMediaEdits(Media theMedia) {
    qtml::WriteMedia *media = WritableMedia(theMedia);
    if (!media) return Report(invalidMedia);
    if (!qtml::Started()) return Report(movieToolboxUninitialized);
    media->editing = true;
    return Report(noErr);
}

OSErr EndMediaEdits(Media theMedia) {
    qtml::WriteMedia *media = WritableMedia(theMedia);
    if (!media) return Report(invalidMedia);
    if (!qtml::Started()) return Report(movieToolboxUninitialized);
    media->editing = false;
    media->output->EndEdits(media->slot);
    return Report(noErr);
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, int32_t inOffset, uint32_t size,
                     TimeValue durationPerSample, SampleDescriptionHandle descH,
                     int32_t numberOfSamples, int16_t sampleFlags, TimeValue *sampleTime) {
    qtml::WriteMedia *media = WritableMedia(theMedia);
    if (!media) return Report(invalidMedia);
    if (OSErr err = ReadyForSamples(*media)) return Report(err);
    if (!dataIn || !*dataIn || inOffset < 0 || durationPerSample <= 0 || numberOfSamples <= 0)
        return Report(paramErr);
    // Never read past the data the handle holds.
    const Size handleSize = GetHandleSize(dataIn);
    if (handleSize < 0 || uint64_t(inOffset) + size > uint64_t(handleSize))
        return Report(paramErr);
    // Its caller sees media times in 32 bits: the media may not outgrow them.
    const int64_t added = int64_t(durationPerSample) * numberOfSamples;
    if (added > INT32_MAX - media->duration) return Report(kQTTimeValueTooBigErr);
    TimeValue64 decodeTime = 0;
    const OSErr err = AddSamples(*media, reinterpret_cast<const uint8_t *>(*dataIn) + inOffset, size,
                                 durationPerSample, descH, uint32_t(numberOfSamples),
                                 uint32_t(uint16_t(sampleFlags)), decodeTime);
    if (!err && sampleTime) *sampleTime = TimeValue(decodeTime);
    return Report(err);
}

OSErr AddMediaSample2(Media theMedia, const UInt8 *dataIn, ByteCount size,
                      TimeValue64 decodeDurationPerSample, TimeValue64 displayOffset,
                      SampleDescriptionHandle sampleDescriptionH, ItemCount numberOfSamples,
                      MediaSampleFlags sampleFlags, TimeValue64 *sampleDecodeTimeOut) {
    qtml::WriteMedia *media = WritableMedia(theMedia);
    if (!media) return Report(invalidMedia);
    if (OSErr err = ReadyForSamples(*media)) return Report(err);
    if (!dataIn || decodeDurationPerSample <= 0 || numberOfSamples == 0) return Report(paramErr);
    // Media made here keep decode order as display order.
    if (displayOffset != 0) return Report(kQTMediaDoesNotSupportDisplayOffsetsErr);
    // The media's end must stay a time: no wrap past 64 bits either.
    if (decodeDurationPerSample > (INT64_MAX - media->duration) / int64_t(numberOfSamples))
        return Report(paramErr);
    TimeValue64 decodeTime = 0;
    const OSErr err = AddSamples(*media, dataIn, size, decodeDurationPerSample, sampleDescriptionH,
                                 numberOfSamples, sampleFlags, decodeTime);
    if (!err && sampleDecodeTimeOut) *sampleDecodeTimeOut = decodeTime;
    return Report(err);
}

// Media edits are 32-bit in movie and media time: a media that outgrows them
// goes in as consecutive pieces, each where the track ends.
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate) {
    auto *track = dynamic_cast<qtml::WriteTrack *>(theTrack);
    if (!track) return Report(invalidTrack);
    if (!qtml::Started()) return Report(movieToolboxUninitialized);
    if (!track->media) return Report(invalidMedia);
    if (mediaTime < 0 || mediaDuration < 0 || mediaDuration > track->media->duration - mediaTime)
        return Report(invalidDuration);
    // The muxer plays every track's media from its start at normal rate: the
    // edits offered are those that add up to that, the media in order from
    // the track's start.
    if (mediaRate != 0x10000 || mediaTime != track->insertedDuration || trackStart != track->end)
        return Report(featureUnsupported);
    track->insertedDuration += mediaDuration;
    track->end = TimeValue(std::min<int64_t>(
        qtml::Rescale(track->insertedDuration, qtml::kNewMovieTimeScale, track->media->timeScale,
                      qtml::Rounding::Nearest),
        INT32_MAX));
    return Report(noErr);
}

}  // extern "C"
