// Media editing on movies made with CreateMovieFile: tracks, media, and
// samples added in order to the end of a media.
#include "platform/qtml/movie_writer.h"

#include <climits>

namespace {

OSErr Report(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

qtml::WriteMedia *WritableMedia(Media media) { return dynamic_cast<qtml::WriteMedia *>(media); }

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
    if (!qtml::Started()) return Report(movieToolboxUninitialized);
    if (!media->editing) return Report(paramErr);
    if (!dataIn || !*dataIn || inOffset < 0 || size == 0 || durationPerSample <= 0 ||
        numberOfSamples <= 0)
        return Report(paramErr);
    // Never read past the data the handle holds.
    const Size handleSize = GetHandleSize(dataIn);
    if (handleSize < 0 || uint64_t(inOffset) + size > uint64_t(handleSize))
        return Report(paramErr);
    const int64_t added = int64_t(durationPerSample) * numberOfSamples;
    if (added > INT32_MAX - int64_t(media->duration)) return Report(invalidDuration);

    qtml::MovieOutput &output = *media->output;
    const bool video = media->mediaType == VideoMediaType;
    // One picture per video sample.
    if (video && numberOfSamples != 1) return Report(paramErr);
    if (!output.Described(media->slot)) {
        if (!descH) return Report(badImageDescription);
        AVCodecParameters *parameters = nullptr;
        OSType format = 0;
        OSErr err = video ? qtml::DescribeVideo(descH, parameters, format)
                          : qtml::DescribeSound(descH, parameters, media->sound);
        if (err) return Report(err);
        output.Describe(media->slot, parameters, video ? format : media->sound.format);
    } else if (descH && (*descH)->dataFormat != int32_t(output.Format(media->slot))) {
        // One sample description per media.
        return Report(invalidSampleDescIndex);
    }

    const uint8_t *data = reinterpret_cast<const uint8_t *>(*dataIn) + inOffset;
    OSErr err;
    if (video) {
        err = qtml::WriteVideoSample(output, media->slot, data, size, media->duration,
                                     durationPerSample, !(sampleFlags & mediaSampleNotSync));
    } else {
        err = qtml::WriteSoundSamples(output, media->slot, media->sound, data, size,
                                      media->duration, durationPerSample, numberOfSamples);
    }
    if (err) return Report(err);
    if (sampleTime) *sampleTime = media->duration;
    media->duration += TimeValue(added);
    return Report(noErr);
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate) {
    auto *track = dynamic_cast<qtml::WriteTrack *>(theTrack);
    if (!track) return Report(invalidTrack);
    if (!qtml::Started()) return Report(movieToolboxUninitialized);
    if (!track->media) return Report(invalidMedia);
    // The muxer plays every track's media from its start at normal rate:
    // that is the one edit offered, the whole media at the track's start.
    if (trackStart != 0 || mediaTime != 0 || mediaRate != 0x10000 ||
        mediaDuration != track->media->duration || track->insertedDuration != 0)
        return Report(featureUnsupported);
    track->insertedDuration = mediaDuration;
    return Report(noErr);
}

}  // extern "C"
