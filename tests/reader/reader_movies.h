// Small movies for the reader's tests, made with ffmpeg, and a reader that
// has opened and described one.
#pragma once

#include "reader/QTReader.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace readertest {

// 64x48 MPEG-4 Part 2 at 25 frames per second with 44.1 kHz stereo PCM.
inline std::string AvMovie() {
    return testsupport::MakeFixture(
        "reader_av.mov",
        "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=f=440:r=44100 "
        "-ac 2 -t 0.4 -c:v mpeg4 -q:v 2 -c:a pcm_s16le");
}

// Sound only: 8 kHz mono 16-bit big-endian.
inline std::string SoundOnlyMovie() {
    return testsupport::MakeFixture(
        "reader_sound_only.mov", "-f lavfi -i sine=f=300:r=8000 -t 0.3 -c:a pcm_s16be");
}

// Opens a movie in its own reader and describes every track, as the bridge
// does before extraction.
struct DescribedMovie {
    CQTReader reader;
    QTMovieInfo info{};
    std::vector<QTTrackInfo> tracks;
    bool opened = false;

    explicit DescribedMovie(const std::string &path) {
        opened = reader.OpenMovie(path.c_str()) == 0;
        if (!opened) return;
        EXPECT_EQ(reader.GetMovieInfo(&info), 0);
        for (int32_t i = 1; i <= info.trackCount; ++i) {
            QTTrackInfo track{};
            EXPECT_EQ(reader.GetTrackInfo(&track, i), 0) << "track " << i;
            tracks.push_back(track);
        }
    }
    ~DescribedMovie() {
        if (opened) reader.CloseMovie();
    }

    const QTTrackInfo *Track(int32_t kind) const {
        for (const QTTrackInfo &t : tracks)
            if (t.kind == kind) return &t;
        return nullptr;
    }
};

}  // namespace readertest
