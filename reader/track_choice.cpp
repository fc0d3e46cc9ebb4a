// What kind each track of a movie is, which tracks can be read, and which
// one of each kind extraction reads.
#include "reader/QTReader.h"

namespace {

OSType MediaTypeOf(Media media) {
    OSType type = 0;
    if (media) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    return type;
}

bool IsTextMediaType(OSType type) {
    return type == TextMediaType || type == QT_FOURCC('s', 'b', 't', 'l') ||
           type == QT_FOURCC('c', 'l', 'c', 'p');
}

// Whether the reader can draw the pictures of a track shown in `box`.
TrackProblem PictureProblem(const Rect &box) {
    const int32_t width = int32_t(box.right) - int32_t(box.left);
    const int32_t height = int32_t(box.bottom) - int32_t(box.top);
    if (width <= 0 || height <= 0) return TrackProblem::NoBox;
    if (width > kWidestDrawnPicture) return TrackProblem::TooWide;
    return TrackProblem::None;
}

}  // namespace

// Video and text are known by their media types. Sound is known by the
// audio characteristic, as the movie plays it: sound that a track of
// another media type holds counts as sound too, and is read or left out
// with its line like any other, never passed over unnamed.
void CQTReader::ClassifyTracks() {
    for (int32_t n = 1; n <= tableSize; ++n) {
        Track heard = GetMovieIndTrackType(movie, n, AudioMediaCharacteristic, movieTrackCharacteristic);
        if (!heard) break;
        for (int32_t i = 0; i < tableSize; ++i)
            if (trackTable[i] == heard) kindTable[i] = QT_KIND_AUDIO;
    }
    for (int32_t i = 0; i < tableSize; ++i) {
        Track track = trackTable[i];
        Media media = mediaTable[i];
        problemTable[i] = TrackProblem::None;
        enabledTable[i] = track && GetTrackEnabled(track) ? 1 : 0;
        if (!track || !media) {
            kindTable[i] = 0;
            continue;
        }
        const OSType type = MediaTypeOf(media);
        if (type == VideoMediaType) kindTable[i] = QT_KIND_VIDEO;
        else if (type == SoundMediaType) kindTable[i] = QT_KIND_AUDIO;
        else if (kindTable[i] != QT_KIND_AUDIO && IsTextMediaType(type)) kindTable[i] = QT_KIND_TEXT;
        if (kindTable[i] == QT_KIND_VIDEO || kindTable[i] == QT_KIND_AUDIO)
            problemTable[i] = FindTrackProblem(track, media, kindTable[i]);
        if (kindTable[i] == QT_KIND_VIDEO && problemTable[i] == TrackProblem::None)
            problemTable[i] = PictureProblem(BoxWhenShown(i + 1));
    }
}

bool CQTReader::Readable(int32_t index, int32_t kind) const {
    return index >= 1 && index <= tableSize && kindTable[index - 1] == kind &&
           problemTable[index - 1] == TrackProblem::None;
}

// Of each kind, the first enabled readable track, else the first readable
// one.
void CQTReader::ChooseDefaultTracks() {
    int32_t chosen[2] = {0, 0}, first[2] = {0, 0};
    const int32_t kinds[2] = {QT_KIND_VIDEO, QT_KIND_AUDIO};
    for (int32_t i = 1; i <= tableSize; ++i) {
        for (int k = 0; k < 2; ++k) {
            if (!Readable(i, kinds[k])) continue;
            if (!first[k]) first[k] = i;
            if (!chosen[k] && enabledTable[i - 1]) chosen[k] = i;
        }
    }
    ChooseTracks(chosen[0] ? chosen[0] : first[0], chosen[1] ? chosen[1] : first[1]);
}

// The movie draws its enabled video track: the other video tracks are
// disabled, so that the chosen one is drawn and its frames alone are
// searched. With none chosen, the tracks are as the file has them.
void CQTReader::ShowOnlyVideoTrack(int32_t index) {
    for (int32_t i = 1; i <= tableSize; ++i) {
        if (kindTable[i - 1] != QT_KIND_VIDEO || !trackTable[i - 1]) continue;
        SetTrackEnabled(trackTable[i - 1], index == 0 ? enabledTable[i - 1] : i == index);
    }
}

Rect CQTReader::BoxWhenShown(int32_t index) {
    ShowOnlyVideoTrack(index);
    Rect box = {};
    GetMovieBox(movie, &box);
    ShowOnlyVideoTrack(chosenVideoIndex);
    return box;
}

int CQTReader::ChooseTracks(int32_t videoIndex, int32_t soundIndex) {
    if (!movie) return -1;
    if ((videoIndex != 0 && !Readable(videoIndex, QT_KIND_VIDEO)) ||
        (soundIndex != 0 && !Readable(soundIndex, QT_KIND_AUDIO)))
        return -1;
    chosenVideoIndex = videoIndex;
    chosenSoundIndex = soundIndex;
    ShowOnlyVideoTrack(videoIndex);
    perFrameDuration = 0;
    videoMediaTimeScale = 0;
    if (videoIndex != 0) {
        Media media = mediaTable[videoIndex - 1];
        videoMediaTimeScale = GetMediaTimeScale(media);
        const int32_t frames = CountTrackFrames(trackTable[videoIndex - 1]);
        TimeValue64 sampleDuration = 0;
        SampleNumToMediaDecodeTime(media, 1, nullptr, &sampleDuration);
        perFrameDuration =
            int32_t(frames != 0 ? GetMediaDecodeDuration(media) / frames : sampleDuration);
    }
    return 0;
}
