// The input format "qt" through the host framework: streams, duration, tags
// and packets of real small movies.
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/plugin_records.h"
#include "platform/qtml/qtml_testing.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

class Demuxer : public ::testing::Test {
protected:
    void TearDown() override {
        if (open_) qt_demuxer.read_close(s_);
        av_free_format_context(s_);
    }

    int Open(const std::string &path) {
        strncpy(s_->filename, path.c_str(), sizeof s_->filename - 1);
        const int result = qt_demuxer.read_header(s_, nullptr);
        open_ = result == 0;
        return result;
    }

    AVFormatContext *s_ = av_alloc_format_context();
    bool open_ = false;
};

TEST_F(Demuxer, VideoAndSoundStreams) {
    ASSERT_EQ(Open(MakeFixture("demuxer_av.mov",
                               "-f lavfi -i testsrc=size=48x32:rate=25 -f lavfi -i sine=r=22050 "
                               "-t 0.4 -c:v mpeg4 -video_track_timescale 600 -c:a pcm_s16le "
                               "-metadata title=Tune -metadata artist=Someone")),
              0);
    ASSERT_EQ(s_->nb_streams, 2u);
    const AVStream *video = s_->streams[0];
    const AVStream *audio = s_->streams[1];
    EXPECT_EQ(video->id, 1);
    EXPECT_EQ(video->codec->codec_type, CODEC_TYPE_VIDEO);
    EXPECT_EQ(video->codec->codec_id, CODEC_ID_MPEG4_QT);
    EXPECT_EQ(video->codec->width, 48);
    EXPECT_EQ(video->codec->height, 32);
    EXPECT_EQ(video->codec->pix_fmt, PIX_FMT_YUV420P);
    EXPECT_EQ(video->time_base.num, 1);
    EXPECT_EQ(video->time_base.den, 1000000);
    // Start, length and frames, in the streams' microseconds.
    EXPECT_EQ(video->start_time, 0);
    EXPECT_EQ(video->duration, 400000);
    EXPECT_EQ(video->nb_frames, 10);
    // The sample description's code, first character in the lowest byte.
    EXPECT_EQ(video->codec->codec_tag, 'm' | 'p' << 8 | '4' << 16 | unsigned('v') << 24);
    EXPECT_EQ(audio->codec->codec_tag, 's' | 'o' << 8 | 'w' << 16 | unsigned('t') << 24);
    // Frames of one length: the stream's rate; the codec's is the average.
    EXPECT_EQ(video->r_frame_rate.num, 25);
    EXPECT_EQ(video->r_frame_rate.den, 1);
    EXPECT_EQ(video->codec->time_base.num, 25);
    EXPECT_EQ(video->codec->time_base.den, 1);
    EXPECT_EQ(audio->start_time, 0);
    EXPECT_EQ(audio->duration, 400000);
    EXPECT_EQ(audio->id, 2);
    EXPECT_EQ(audio->codec->codec_type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(audio->codec->codec_id, CODEC_ID_MPEG4AAC_QT);
    EXPECT_EQ(audio->codec->sample_rate, 22050);
    EXPECT_EQ(audio->codec->channels, 1);
    EXPECT_EQ(audio->codec->time_base.num, 22050);
    EXPECT_EQ(audio->codec->time_base.den, 1);
    EXPECT_STREQ(audio->codec->codec_name, "16-bit little endian");
    EXPECT_EQ(audio->time_base.den, 1000000);
    EXPECT_STREQ(s_->title, "Tune");
    EXPECT_STREQ(s_->author, "Someone");
    EXPECT_STREQ(s_->album, "") << "a missing tag leaves its field alone";
    EXPECT_EQ(s_->duration, 400000);

    int videoPackets = 0, audioPackets = 0;
    int64_t audioEnd = 0;
    for (int call = 0; call < 10000; ++call) {
        AVPacket pkt{};
        pkt.stream_index = -7;
        pkt.flags = 0x55;
        const int result = qt_demuxer.read_packet(s_, &pkt);
        if (result == -1) break;
        ASSERT_EQ(result, 0);
        if (pkt.stream_index == -7) continue;  // nothing this time
        EXPECT_EQ(pkt.dts, AV_NOPTS_VALUE);
        EXPECT_EQ(pkt.destruct, nullptr);
        EXPECT_EQ(pkt.flags, 0x55) << "flags stay as the host set them";
        ASSERT_NE(pkt.data, nullptr);
        if (pkt.stream_index == 0) {
            EXPECT_EQ(pkt.size, 48 * 32 * 3 / 2);
            EXPECT_EQ(pkt.pts, int64_t(videoPackets) * 40000);
            EXPECT_EQ(pkt.duration, 40000);
            ++videoPackets;
        } else {
            ASSERT_EQ(pkt.stream_index, 1);
            EXPECT_EQ(pkt.pts, audioEnd);
            EXPECT_GT(pkt.duration, 0);
            audioEnd = pkt.pts + pkt.duration;
            ++audioPackets;
        }
    }
    EXPECT_EQ(videoPackets, 10);
    EXPECT_GT(audioPackets, 0);
    EXPECT_EQ(audioEnd, 400000);
}

TEST_F(Demuxer, SoundOnlyMovieHasOneStreamAtIndexZero) {
    ASSERT_EQ(Open(MakeFixture("demuxer_sound.mov",
                               "-f lavfi -i sine=r=8000 -t 0.25 -c:a pcm_s16be")),
              0);
    ASSERT_EQ(s_->nb_streams, 1u);
    EXPECT_EQ(s_->streams[0]->codec->codec_type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(s_->streams[0]->id, 1);
    EXPECT_EQ(s_->duration, 250000);
}

TEST_F(Demuxer, LongTextsAreCutToTheirFields) {
    const std::string longTitle(700, 't');
    const std::string longGenre(45, 'g');
    ASSERT_EQ(Open(MakeFixture("demuxer_long_tags.mov",
                               "-f lavfi -i sine=r=8000 -t 0.1 -c:a pcm_s16be -metadata title=" +
                                   longTitle + " -metadata genre=" + longGenre)),
              0);
    EXPECT_EQ(std::string(s_->title), longTitle.substr(0, 511));
    EXPECT_EQ(std::string(s_->genre), longGenre.substr(0, 31));
}

TEST_F(Demuxer, CutTextsEndOnWholeCharacters) {
    std::string longTitle;
    for (int i = 0; i < 400; ++i) longTitle += "\xC3\xA9";  // é, two bytes
    ASSERT_EQ(Open(MakeFixture("demuxer_long_utf8.mov",
                               "-f lavfi -i sine=r=8000 -t 0.1 -c:a pcm_s16be -metadata title=" +
                                   longTitle)),
              0);
    EXPECT_EQ(std::string(s_->title), longTitle.substr(0, 510));
}

TEST_F(Demuxer, LongCodecNameIsCutToItsField) {
    // 'ms\0\x11' sound is named "DVI/Intel IMA ADPCM - ACM code 17", 33 characters.
    ASSERT_EQ(Open(MakeFixture("demuxer_ms11.mov",
                               "-f lavfi -i sine=r=8000 -t 0.2 -c:a adpcm_ima_wav")),
              0);
    ASSERT_EQ(s_->nb_streams, 1u);
    EXPECT_EQ(std::string(s_->streams[0]->codec->codec_name),
              std::string("DVI/Intel IMA ADPCM - ACM code 17").substr(0, 31));
}

TEST_F(Demuxer, PicturesLargerThanTheOldBufferArriveWhole) {
    // 1100 x 1100 needs 1 815 000 bytes a picture, more than 0x180000.
    ASSERT_EQ(Open(MakeFixture("demuxer_big.mov",
                               "-f lavfi -i color=c=blue:size=1100x1100:rate=5 -frames:v 2 "
                               "-c:v mpeg4 -q:v 10")),
              0);
    int pictures = 0;
    for (int call = 0; call < 10; ++call) {
        AVPacket pkt{};
        pkt.stream_index = -7;
        if (qt_demuxer.read_packet(s_, &pkt) == -1) break;
        if (pkt.stream_index == -7) continue;
        EXPECT_EQ(pkt.size, 1100 * 1100 * 3 / 2);
        // A blue picture: the last chroma byte is blue's V.
        EXPECT_LT(pkt.data[pkt.size - 1], 128);
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
}

TEST_F(Demuxer, MovieWithoutVideoOrSoundEndsAtOnce) {
    // A movie whose only track holds subtitles: described, never read.
    const std::string srt = testsupport::FixturePath("demuxer_subtitles.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";
    ASSERT_EQ(Open(MakeFixture("demuxer_text_only.mov",
                               "-i " + testsupport::ShellQuote(srt) + " -c:s mov_text")),
              0);
    ASSERT_EQ(s_->nb_streams, 1u);
    EXPECT_EQ(s_->streams[0]->codec->codec_type, CODEC_TYPE_SUBTITLE);
    EXPECT_EQ(s_->streams[0]->codec->codec_id, CODEC_ID_NONE);
    EXPECT_STREQ(s_->streams[0]->not_read, "only pictures and sound are read");
    EXPECT_EQ(s_->streams[0]->duration, 1000000);
    AVPacket pkt{};
    EXPECT_EQ(qt_demuxer.read_packet(s_, &pkt), -1);
}

TEST_F(Demuxer, SoundWithoutDecoderIsLeftOutAndThePicturesRead) {
    const std::string path = testsupport::FixturePath("demuxer_no_decoder.mov");
    std::vector<uint8_t> bytes = testsupport::ReadFile(MakeFixture(
        "demuxer_sowt.mov", "-f lavfi -i testsrc=size=32x32:rate=10 -f lavfi -i sine=r=8000 "
                           "-t 0.3 -c:v mpeg4 -c:a pcm_s16le"));
    // Rename the sound format to one no decoder knows.
    std::string text(bytes.begin(), bytes.end());
    const size_t tag = text.find("sowt");
    ASSERT_NE(tag, std::string::npos);
    text.replace(tag, 4, "zzzz");
    std::ofstream(path, std::ios::binary) << text;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Open(path), 0);
    // libavformat's own log may come first; the reader's line is the last.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string warning = "Track 2 (sound, format 'zzzz') cannot be decoded: it is left out.\n";
    ASSERT_GE(err.size(), warning.size()) << err;
    EXPECT_EQ(err.substr(err.size() - warning.size()), warning);
    // The sound is described, with why it is not read.
    ASSERT_EQ(s_->nb_streams, 2u);
    EXPECT_EQ(s_->streams[0]->codec->codec_type, CODEC_TYPE_VIDEO);
    EXPECT_STREQ(s_->streams[0]->not_read, "");
    EXPECT_EQ(s_->streams[1]->codec->codec_type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(s_->streams[1]->codec->codec_id, CODEC_ID_NONE);
    EXPECT_EQ(s_->streams[1]->codec->sample_rate, 8000);
    EXPECT_STREQ(s_->streams[1]->not_read, "no decoder for 'zzzz'");
    int pictures = 0;
    for (int reads = 0; reads < 100; ++reads) {
        AVPacket pkt{};
        if (qt_demuxer.read_packet(s_, &pkt) != 0) break;
        if (pkt.size == 0) continue;
        EXPECT_EQ(pkt.stream_index, 0);
        EXPECT_EQ(pkt.size, 32 * 32 * 3 / 2);
        ++pictures;
    }
    EXPECT_EQ(pictures, 3);
}

// Reads every packet; the count of packets with data per stream index.
std::vector<int> PacketsPerStream(AVFormatContext *s) {
    std::vector<int> counts(s->nb_streams, 0);
    for (int call = 0; call < 100000; ++call) {
        AVPacket pkt{};
        pkt.stream_index = -1;
        const int result = qt_demuxer.read_packet(s, &pkt);
        if (result == -1) break;
        EXPECT_EQ(result, 0);
        if (result != 0) break;
        if (pkt.size == 0) continue;
        EXPECT_GE(pkt.stream_index, 0);
        EXPECT_LT(pkt.stream_index, int(s->nb_streams));
        if (pkt.stream_index >= 0 && pkt.stream_index < int(s->nb_streams)) ++counts[size_t(pkt.stream_index)];
    }
    return counts;
}

// Pictures, then two sound tracks.
std::string VideoAndTwoSounds() {
    return MakeFixture("demuxer_vaa_g1.mov",
                       "-f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=f=440:r=8000 "
                       "-f lavfi -i sine=f=880:r=8000 -map 0 -map 1 -map 2 -t 0.5 -c:v mpeg4 -g 1 "
                       "-c:a pcm_s16le");
}

TEST_F(Demuxer, StreamsFollowTheMoviesTrackOrder) {
    ASSERT_EQ(Open(MakeFixture("demuxer_sound_first.mov",
                               "-f lavfi -i sine=r=8000 -f lavfi -i testsrc=size=32x24:rate=10 "
                               "-map 0 -map 1 -t 0.5 -c:a pcm_s16le -c:v mpeg4")),
              0);
    ASSERT_EQ(s_->nb_streams, 2u);
    EXPECT_EQ(s_->streams[0]->codec->codec_type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(s_->streams[0]->id, 1);
    EXPECT_EQ(s_->streams[1]->codec->codec_type, CODEC_TYPE_VIDEO);
    EXPECT_EQ(s_->streams[1]->id, 2);
    EXPECT_EQ(s_->nb_unlisted_tracks, 0);
    const std::vector<int> packets = PacketsPerStream(s_);
    EXPECT_GT(packets[0], 0);
    EXPECT_EQ(packets[1], 5);
}

// The host chooses the streams read between read_header and the first
// read_packet: the video and the sound whose streams it has not discarded
// are read, and nothing else; a kind with every stream discarded is never
// even begun (no decoder is made for it).
TEST_F(Demuxer, OnlyTheStreamsNotDiscardedAreRead) {
    struct Case {
        const char *name;
        std::vector<int> discarded;
        std::vector<bool> read;  // per stream
    };
    const Case cases[] = {
        {"nothing discarded: the first of each kind", {}, {true, true, false}},
        {"the first sound discarded: the second read", {1}, {true, false, true}},
        {"the video discarded", {0}, {false, true, false}},
        {"every sound discarded", {1, 2}, {true, false, false}},
        {"everything discarded", {0, 1, 2}, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Open(VideoAndTwoSounds()), 0);
        ASSERT_EQ(s_->nb_streams, 3u);
        for (int index : c.discarded) s_->streams[index]->discard = AVDISCARD_ALL;
        const int64_t videoDecoders = QTMLTestVideoDecodersMade();
        const int64_t soundDecoders = QTMLTestSoundDecodersOpened();
        const std::vector<int> packets = PacketsPerStream(s_);
        for (size_t i = 0; i < c.read.size(); ++i)
            EXPECT_EQ(packets[i] > 0, c.read[i]) << "stream " << i;
        EXPECT_EQ(QTMLTestVideoDecodersMade() > videoDecoders, c.read[0]);
        EXPECT_EQ(QTMLTestSoundDecodersOpened() > soundDecoders, c.read[1] || c.read[2]);
        qt_demuxer.read_close(s_);
        open_ = false;
        av_free_format_context(s_);
        s_ = av_alloc_format_context();
    }
}

TEST_F(Demuxer, ASeekBeforeTheFirstPacketKeepsTheHostsChoice) {
    ASSERT_EQ(Open(VideoAndTwoSounds()), 0);
    s_->streams[1]->discard = AVDISCARD_ALL;
    ASSERT_EQ(qt_demuxer.read_seek(s_, -1, 200000, 0), 0);
    const std::vector<int> packets = PacketsPerStream(s_);
    EXPECT_EQ(packets[0], 3) << "every picture a key frame: those from 0.2 s on";
    EXPECT_EQ(packets[1], 0);
    EXPECT_GT(packets[2], 0);
}

// The host takes MAX_STREAMS streams: the tracks beyond are counted.
TEST_F(Demuxer, TracksBeyondTheHostsStreamsAreCountedNotListed) {
    std::string maps;
    for (int i = 0; i < MAX_STREAMS + 2; ++i) maps += " -map 0:a";
    ASSERT_EQ(Open(MakeFixture("demuxer_22_sounds.mov",
                               "-f lavfi -i sine=r=8000:d=0.1" + maps + " -c:a pcm_s16le")),
              0);
    ASSERT_EQ(s_->nb_streams, unsigned(MAX_STREAMS));
    EXPECT_EQ(s_->streams[MAX_STREAMS - 1]->id, MAX_STREAMS);
    EXPECT_EQ(s_->nb_unlisted_tracks, 2);
    const std::vector<int> packets = PacketsPerStream(s_);
    EXPECT_GT(packets[0], 0);
    EXPECT_EQ(std::count(packets.begin(), packets.end(), 0), MAX_STREAMS - 1);
}

TEST_F(Demuxer, FilesThatAreNoMovieFailTheHeader) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Open(testsupport::FixturePath("demuxer_missing.mov")), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenMovieFile error.\n");
    EXPECT_EQ(s_->nb_streams, 0u);
}

TEST(DemuxerTimestamp, IsAlwaysZero) {
    int64_t pos = 123;
    EXPECT_EQ(qt_demuxer.read_timestamp(nullptr, 0, &pos, 456), 0);
    EXPECT_EQ(pos, 123);
}

}  // namespace
