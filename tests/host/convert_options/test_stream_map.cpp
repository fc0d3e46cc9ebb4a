// -map as ffmpeg spells it, and the streams a list of maps chooses of an
// input: one video and one sound stream at most, what cannot be read left
// out or refused, and the line that names the tracks a default choice
// leaves.
#include "platform/host/mediahost/convert_options/stream_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace mediahost {
namespace {

struct ParseCase {
    const char *text;
    bool ok;
    bool negative = false, optional = false;
    char kind = 0;
    int index = -1;
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.text; }

class ParseMap : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseMap, ReadsFfmpegsSpellings) {
    const ParseCase &c = GetParam();
    StreamMap map;
    const std::string problem = ParseStreamMap(c.text, &map);
    EXPECT_EQ(problem.empty(), c.ok) << problem;
    if (!c.ok) return;
    EXPECT_EQ(map.negative, c.negative);
    EXPECT_EQ(map.optional, c.optional);
    EXPECT_EQ(map.kind, c.kind);
    EXPECT_EQ(map.index, c.index);
    EXPECT_EQ(map.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, ParseMap,
    testing::Values(ParseCase{"0", true, false, false, 0, -1},
                    ParseCase{"0:v", true, false, false, 'v', -1},
                    ParseCase{"0:a:1", true, false, false, 'a', 1},
                    ParseCase{"0:V:0", true, false, false, 'V', 0},
                    ParseCase{"0:2", true, false, false, 0, 2},
                    ParseCase{"-0:a", true, true, false, 'a', -1},
                    ParseCase{"0:a:3?", true, false, true, 'a', 3},
                    ParseCase{"0:s", true, false, false, 's', -1},
                    ParseCase{"1:a", false},     // one input only
                    ParseCase{"", false},
                    ParseCase{"a", false},
                    ParseCase{"0:x:1", false},   // no such kind
                    ParseCase{"0:a:one", false},
                    ParseCase{"0:a:-1", false},
                    ParseCase{"0:", false}));

// A context with streams of the given kinds: 'v' video, 'a' sound, 's'
// subtitles, 'c' cover art, and capitals for a stream its reader cannot
// read. Ids are the file's own, ten times the place from 1 (not the place,
// as a QuickTime file's track IDs need not be), or none.
class Streams {
public:
    explicit Streams(const char *kinds, bool numbered = true) : ctx_(av_alloc_format_context()) {
        for (const char *k = kinds; *k; ++k) {
            AVStream *st = av_new_stream(ctx_, numbered ? int(10 * (ctx_->nb_streams + 1)) : 0);
            st->no_id = numbered ? 0 : 1;
            switch (*k | 0x20) {
            case 'v':
            case 'c': st->codec->codec_type = CODEC_TYPE_VIDEO; break;
            case 'a': st->codec->codec_type = CODEC_TYPE_AUDIO; break;
            default: st->codec->codec_type = CODEC_TYPE_SUBTITLE; break;
            }
            if ((*k | 0x20) == 'c') st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
            if (*k != (*k | 0x20) || (*k | 0x20) == 's')
                std::strcpy(st->not_read, "no decoder for 'fpcm'");
        }
    }
    ~Streams() { av_free_format_context(ctx_); }
    const AVFormatContext &operator*() const { return *ctx_; }

private:
    AVFormatContext *ctx_;
};

struct ChoiceCase {
    const char *name;
    const char *streams;
    std::vector<const char *> maps;
    MapOutcome outcome;
    int video, audio;            // when chosen
    const char *message = "";    // a part of it, when not
    bool numbered = true;        // the streams have ids
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

class ChooseStreams : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseStreams, AsFfmpegTakesTheMaps) {
    const ChoiceCase &c = GetParam();
    Streams streams(c.streams, c.numbered);
    std::vector<StreamMap> maps;
    for (const char *text : c.maps) {
        StreamMap map;
        ASSERT_EQ(ParseStreamMap(text, &map), "") << text;
        maps.push_back(map);
    }
    StreamChoice choice;
    std::string message;
    ASSERT_EQ(ChooseMappedStreams(maps, *streams, &choice, &message), c.outcome) << message;
    if (c.outcome == MapOutcome::Chosen) {
        EXPECT_EQ(choice.video, c.video);
        EXPECT_EQ(choice.audio, c.audio);
    } else {
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, ChooseStreams,
    testing::Values(
        ChoiceCase{"SecondSound", "vaa", {"0:a:1"}, MapOutcome::Chosen, -1, 2},
        ChoiceCase{"SecondVideoAndFirstSound", "vva", {"0:v:1", "0:a"}, MapOutcome::Chosen, 1, 2},
        ChoiceCase{"ByIndex", "vaa", {"0:2", "0:0"}, MapOutcome::Chosen, 0, 2},
        ChoiceCase{"EverythingOfOneTrackPerKind", "vas", {"0"}, MapOutcome::Chosen, 0, 1},
        ChoiceCase{"EverythingButTheSound", "vas", {"0", "-0:a"}, MapOutcome::Chosen, 0, -1},
        ChoiceCase{"ANegativeMapAloneTakesNothing", "va", {"-0:v"}, MapOutcome::Chosen, -1, -1},
        ChoiceCase{"TheSameTwiceWithOneOfEach", "va", {"0:a", "0:a:0"}, MapOutcome::Chosen, -1, 1},
        ChoiceCase{"OptionalMapMatchingNothing", "va", {"0:v", "0:a:1?"}, MapOutcome::Chosen, 0, -1},
        // Taken with others, what cannot be read is left out.
        ChoiceCase{"EverySoundOneUnreadable", "vAa", {"0:a"}, MapOutcome::Chosen, -1, 2},
        ChoiceCase{"CoverArtAmongTheVideo", "ac", {"0"}, MapOutcome::Chosen, -1, 0},
        ChoiceCase{"EverythingOfTwoSounds", "vaa", {"0"}, MapOutcome::UsageError, 0, 0,
                   "-map 0 takes 2 sound streams (0:1, 0:2)"},
        ChoiceCase{"TwoMapsOfOneKind", "vaa", {"0:a:0", "0:a:1"}, MapOutcome::UsageError, 0, 0,
                   "-map 0:a:0 and -map 0:a:1 take 2 sound streams"},
        ChoiceCase{"TwoVideos", "vva", {"0:v"}, MapOutcome::UsageError, 0, 0,
                   "choose one with -map 0:v:N"},
        ChoiceCase{"NoSuchStream", "va", {"0:a:1"}, MapOutcome::UsageError, 0, 0,
                   "-map 0:a:1: matches no stream"},
        // Named alone, it is refused with why.
        ChoiceCase{"NamedUnreadable", "vA", {"0:a:0"}, MapOutcome::NotRead, 0, 0,
                   "stream 0:1 (id 20, -map 0:a:0) is not read: no decoder for 'fpcm'"},
        ChoiceCase{"NamedUnreadableWithoutIds", "vA", {"0:a:0"}, MapOutcome::NotRead, 0, 0,
                   "stream 0:1 (-map 0:a:0) is not read: no decoder for 'fpcm'", false},
        ChoiceCase{"NamedCoverArt", "ac", {"0:v:0"}, MapOutcome::NotRead, 0, 0,
                   "is not read: cover art"}),
    [](const testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

// By their places, whatever their ids.
TEST(StreamsLeft, NamesTheOtherReadableTracksOfTheKind) {
    Streams streams("vaAaas");
    EXPECT_EQ(StreamsLeftWarning(*streams, 1),
              "Tracks 4, 5 (sound) are not converted: choose one with -map 0:a:N.");
    EXPECT_EQ(StreamsLeftWarning(*streams, 0), "");
    Streams two("vva");
    EXPECT_EQ(StreamsLeftWarning(*two, 0),
              "Track 2 (video) is not converted: choose one with -map 0:v:N.");
    EXPECT_EQ(StreamsLeftWarning(*two, -1), "");
}

}  // namespace
}  // namespace mediahost
