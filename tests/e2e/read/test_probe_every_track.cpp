// mediahost probe lists every track of a movie as ffprobe lists its
// streams: video, sound, text and time code, readable or not, in the file's
// order, with ffprobe's index, kind and name; a track that is not read says
// why, and tracks beyond the host's streams are named in one line.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/renumbered_tracks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/fixtures/undecodable_movies.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <ostream>

namespace {

using nlohmann::json;
using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

json ParsedOutput(const std::string &command) {
    std::string out;
    EXPECT_EQ(testsupport::Run(command + " 2>/dev/null", &out), 0) << command;
    const json parsed = json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed.is_discarded() ? json::object() : parsed;
}

json ModuleProbe(const std::string &path, const std::string &reader = "") {
    return ParsedOutput(testsupport::BinPath("mediahost") + " probe --json " + reader + " " +
                        ShellQuote(path));
}

json Ffprobe(const std::string &path) {
    return ParsedOutput("ffprobe -v error -show_streams -of json " + ShellQuote(path));
}

// The recipe of the issue: pictures and two sounds.
const char *const kVideoAndTwoSounds =
    "-f lavfi -i testsrc2=d=1 -f lavfi -i sine=d=1 -f lavfi -i sine=f=880:d=1 "
    "-map 0 -map 1 -map 2 -c:v libx264 -c:a aac";

// The same with track IDs 1, 7 and 4.
std::string RenumberedVideoAndTwoSounds() {
    return testsupport::RenumberTracks(MakeFixture("every_vaa.mov", kVideoAndTwoSounds), {1, 7, 4},
                                       "every_vaa_ids.mov");
}

std::string Subtitles() {
    const std::string srt = FixturePath("every_track.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,500\nhello\n\n";
    return "-f lavfi -i testsrc2=size=64x48:d=1 -i " + ShellQuote(srt) +
           " -c:v libx264 -c:s mov_text";
}

std::string CoverArt(const char *codec) {
    return std::string("-f lavfi -i sine=r=22050:d=0.5 -f lavfi -i color=red:size=16x16:d=0.04 "
                       "-map 0 -map 1 -frames:v 1 -c:a aac -c:v ") +
           codec + " -disposition:v:0 attached_pic";
}

// Two chapters, as -map_chapters writes them: a text track that the other
// tracks refer to, which ffprobe lists as binary data; after `inputs`, the
// chapters' input.
std::string WithChapters(const std::string &inputs, const std::string &maps, const std::string &codecs) {
    const std::string chapters = FixturePath("every_chapters.txt");
    std::ofstream(chapters) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n";
    return inputs + " -i " + ShellQuote(chapters) + " " + maps + " " + codecs;
}

// Video and timed text (TTML, 'stpp'), which FFmpeg 5.1 knows as data only.
std::string TimedText() {
    const std::string srt = FixturePath("every_ttml.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,500\nhello\n\n";
    return "-f lavfi -i testsrc2=size=64x48:d=1 -i " + ShellQuote(srt) +
           " -c:v libx264 -c:s ttml -time_base:s 1:1000";
}

struct ListingCase {
    const char *name;
    const char *fixture;
    std::string (*args)();
    bool quickTime;  // format codes and enabled tracks are the file's own
    std::string (*movie)() = nullptr;  // a movie made otherwise, instead of fixture and args
    int unread = -1;                   // a video or sound stream that cannot be read,
    const char *why = nullptr;         //   and why not
    friend void PrintTo(const ListingCase &c, std::ostream *os) { *os << c.name; }
};

// The keys of a video stream that describe its pictures and their times,
// where ffprobe gives them (it counts no frames in Matroska).
void ExpectFfprobesPictureKeys(const json &ours, const json &theirs) {
    for (const char *key :
         {"width", "height", "r_frame_rate", "avg_frame_rate", "duration", "nb_frames"}) {
        if (theirs.contains(key)) {
            EXPECT_EQ(ours.value(key, json()), theirs[key]) << key;
        }
    }
}

class EveryTrack : public testing::TestWithParam<ListingCase> {};

// Through the module, and through the host's own reader.
TEST_P(EveryTrack, IsListedAsFfprobeListsIt) {
    const ListingCase &c = GetParam();
    const std::string in = c.movie ? c.movie() : MakeFixture(c.fixture, c.args());
    const json theirs = Ffprobe(in)["streams"];
    for (const std::string reader : {"", "--input-format host"}) {
        SCOPED_TRACE(reader);
        const json ours = ModuleProbe(in, reader)["streams"];
        ASSERT_EQ(ours.size(), theirs.size()) << ours.dump(1);
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(i);
            const json &o = ours[i], &t = theirs[i];
            EXPECT_EQ(o["index"], t["index"]);
            EXPECT_EQ(o["codec_type"], t["codec_type"]);
            // Absent where ffprobe knows no codec (time code).
            EXPECT_EQ(o.value("codec_name", "(none)"), t.value("codec_name", "(none)"));
            EXPECT_EQ(o["disposition"]["attached_pic"], t["disposition"]["attached_pic"]);
            // The file's own number, where its format has them.
            EXPECT_EQ(o.value("id", "(none)"), t.value("id", "(none)"));
            if (c.quickTime && reader.empty()) {
                EXPECT_EQ(o["codec_tag_string"], t["codec_tag_string"]);
                EXPECT_EQ(o["disposition"]["default"], t["disposition"]["default"]);
            }
            // Pictures and sound are read, cover art not; other tracks say
            // why not.
            const bool cover = t["disposition"]["attached_pic"] == 1;
            // The module learns a video track's size, rate, length and
            // frames from its sample table, read or not.
            if (reader.empty() && t["codec_type"] == "video" && !cover) ExpectFfprobesPictureKeys(o, t);
            const bool av = t["codec_type"] == "video" || t["codec_type"] == "audio";
            if (int(i) == c.unread) {
                EXPECT_EQ(o.value("not_read", ""), c.why);
            } else {
                EXPECT_EQ(o.contains("not_read"), !av || cover) << o.dump(1);
            }
            if (!av) {
                EXPECT_EQ(o["not_read"], "only pictures and sound are read");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, EveryTrack,
    testing::Values(
        ListingCase{"VideoAndTwoSoundsMov", "every_vaa.mov", [] { return std::string(kVideoAndTwoSounds); },
                    true},
        ListingCase{"VideoAndTwoSoundsMkv", "every_vaa.mkv", [] { return std::string(kVideoAndTwoSounds); },
                    false},
        ListingCase{"TrackIdsNotInOrder", nullptr, nullptr, true, RenumberedVideoAndTwoSounds},
        ListingCase{"AacAndAc3", "every_vaa_ac3.mov",
                    [] { return std::string(kVideoAndTwoSounds) + " -c:a:1 ac3"; }, true},
        ListingCase{"SoundBeforeVideo", "every_av_reversed.mov",
                    [] {
                        return std::string("-f lavfi -i sine=d=0.5 -f lavfi -i testsrc2=size=64x48:d=0.5 "
                                           "-map 0 -map 1 -c:a pcm_s16le -c:v mpeg4");
                    },
                    true},
        ListingCase{"TextTrack", "every_text.mov", Subtitles, true},
        // Cover art: a video stream, the picture kept with the tags.
        ListingCase{"CoverArtJpeg", "every_cover_jpeg.m4a", [] { return CoverArt("mjpeg"); }, false},
        ListingCase{"CoverArtPng", "every_cover_png.m4a", [] { return CoverArt("png"); }, false},
        ListingCase{"TimecodeTrack", "every_timecode.mov",
                    [] {
                        return std::string("-f lavfi -i testsrc2=size=64x48:d=1 -c:v libx264 "
                                           "-timecode 01:00:00:00");
                    },
                    true},
        ListingCase{"TimedTextTrack", "every_ttml.mp4", TimedText, true},
        // Chapters beside subtitles: two text tracks, one of them data.
        ListingCase{"ChapterTrackMov", "every_chapters.mov",
                    [] {
                        const std::string srt = FixturePath("every_chapters.srt");
                        std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,500\nhello\n\n";
                        return WithChapters("-f lavfi -i testsrc2=size=64x48:d=1 -i " + ShellQuote(srt),
                                            "-map 0 -map 1 -map_chapters 2", "-c:v mpeg4 -c:s mov_text");
                    },
                    true},
        ListingCase{"ChapterTrackMp4", "every_chapters.m4a",
                    [] { return WithChapters("-f lavfi -i sine=d=1", "-map 0 -map_chapters 1", "-c:a aac"); },
                    true},
        // A format no decoder here knows ('vvc1'): not read, its pictures
        // described all the same, and named by its code alone.
        ListingCase{"VideoWithoutDecoder", nullptr, nullptr, true, undecodable::NoVideoDecoderMovie,
                    0, "no decoder for 'vvc1'"}),
    [](const testing::TestParamInfo<ListingCase> &info) { return std::string(info.param.name); });

TEST(EveryTrackText, EachStreamLineSaysWhatIsNotRead) {
    const std::string in = MakeFixture("every_text.mov", Subtitles());
    const auto r = hostrun::Mediahost("probe " + ShellQuote(in));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  stream 0 (id 1): video, h264 'avc1'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  stream 1 (id 2): subtitle, mov_text 'text', start 0.000000 s, "
                         "duration 0.500000 s, not read: only pictures and sound are read\n"),
              std::string::npos)
        << r.out;
}

// A stream's id is its track's ID, not its place; a file that numbers its
// tracks not (Matroska) shows none.
TEST(EveryTrackText, IdsAreTheFilesOwn) {
    const std::string renumbered = RenumberedVideoAndTwoSounds();
    const std::string mkv = MakeFixture("every_vaa.mkv", kVideoAndTwoSounds);
    for (const std::string reader : {"", "--input-format host "}) {
        SCOPED_TRACE(reader);
        const json streams = ModuleProbe(renumbered, reader)["streams"];
        ASSERT_EQ(streams.size(), 3u);
        EXPECT_EQ(streams[0]["id"], "0x1");
        EXPECT_EQ(streams[1]["id"], "0x7");
        EXPECT_EQ(streams[2]["id"], "0x4");
        const auto r = hostrun::Mediahost("probe " + reader + ShellQuote(renumbered));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\n  stream 1 (id 7): audio, aac"), std::string::npos) << r.out;
        const auto m = hostrun::Mediahost("probe " + reader + ShellQuote(mkv));
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_NE(m.out.find("\n  stream 1: audio, aac"), std::string::npos) << m.out;
        EXPECT_EQ(m.out.find("(id "), std::string::npos) << m.out;
    }
}

// Twenty streams, and one line for the tracks after them.
TEST(EveryTrackText, TracksBeyondTheHostsStreamsAreNamedInOneLine) {
    std::string maps;
    for (int i = 0; i < 23; ++i) maps += " -map 0:a";
    const std::string in =
        MakeFixture("every_23_sounds.mov", "-f lavfi -i sine=r=8000:d=0.1" + maps + " -c:a pcm_s16le");
    for (const std::string reader : {"", "--input-format host "}) {
        SCOPED_TRACE(reader);
        const auto r = hostrun::Mediahost("probe " + reader + ShellQuote(in));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\n  stream 19 (id 20): audio"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("stream 20"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n  tracks 21 to 23: not listed (the host takes 20 streams)\n"),
                  std::string::npos)
            << r.out;
        const json j = ModuleProbe(in, reader);
        EXPECT_EQ(j["streams"].size(), 20u);
        EXPECT_EQ(j["format"]["nb_unlisted_tracks"], 3);
    }
}

}  // namespace
