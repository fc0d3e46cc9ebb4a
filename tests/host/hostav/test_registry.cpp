// Registration lists and look-ups of the host framework. The lists are
// process-wide and only grow, so every test registers records of its own
// with names and ids no other test uses.
#include "hostav/host_framework.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// These two are not called for their work: whether encode or decode is set is what makes a record
// an encoder or a decoder.
int EncodeNothing(AVCodecContext *, uint8_t *, int, void *) { return 0; }
int DecodeNothing(AVCodecContext *, void *, int *, uint8_t *, int) { return 0; }

AVCodec Codec(const char *name, int id, bool encoder) {
    AVCodec c{};
    c.name = name;
    c.type = CODEC_TYPE_VIDEO;
    c.id = id;
    if (encoder)
        c.encode = EncodeNothing;
    else
        c.decode = DecodeNothing;
    return c;
}

// Walks any list linked through `next` and counts a record by address, not by name. The step limit
// turns a loop, which would otherwise hang the test, into a failure.
template <typename Record>
int CountInList(Record *first, const Record *wanted) {
    int count = 0;
    int steps = 0;
    for (Record *r = first; r && steps < 100000; r = r->next, ++steps) {
        if (r == wanted) ++count;
    }
    EXPECT_LT(steps, 100000) << "the list has a loop";
    return count;
}

TEST(Registry, CodecsAreLookedUpByIdAndNameAndRole) {
    // Static because the lists link the records themselves and outlast the test; a local record
    // would leave a dangling pointer for later tests. Both records share one name and one id, so
    // only the role can tell them apart.
    static AVCodec encoder = Codec("reg_codec_a", 0x7001, true);
    static AVCodec decoder = Codec("reg_codec_a", 0x7001, false);
    register_avcodec(&encoder);
    register_avcodec(&decoder);

    EXPECT_EQ(avcodec_find_encoder(0x7001), &encoder);
    EXPECT_EQ(avcodec_find_decoder(0x7001), &decoder);
    EXPECT_EQ(avcodec_find_encoder_by_name("reg_codec_a"), &encoder);
    EXPECT_EQ(avcodec_find_decoder_by_name("reg_codec_a"), &decoder);

    EXPECT_EQ(avcodec_find_encoder(0x7002), nullptr);
    EXPECT_EQ(avcodec_find_decoder_by_name("reg_codec"), nullptr);  // no prefix match
    EXPECT_EQ(avcodec_find_encoder_by_name(nullptr), nullptr);
}

TEST(Registry, FirstRegisteredRecordWinsAndOrderIsKept) {
    static AVCodec first = Codec("reg_order_first", 0x7010, true);
    static AVCodec second = Codec("reg_order_second", 0x7010, true);
    register_avcodec(&first);
    register_avcodec(&second);

    // Both encoders have id 0x7010, and the look-up stops at the earlier one.
    EXPECT_EQ(avcodec_find_encoder(0x7010), &first);
    EXPECT_EQ(first.next, &second);
    // Holds because `second` is the newest record of the whole list, whatever other tests
    // registered before.
    EXPECT_EQ(second.next, nullptr);
}

// Appending a record again without looking for it would break the list: with a before b, linking b
// to a makes the loop a, b, a, and linking the tail b to itself makes a loop of one. Both places
// are tried, and the two format lists are checked in the same way.
TEST(Registry, RegisteringTwiceMakesNoLoopAndNoDuplicate) {
    static AVCodec a = Codec("reg_twice_a", 0x7020, true);
    static AVCodec b = Codec("reg_twice_b", 0x7021, true);
    register_avcodec(&a);
    register_avcodec(&b);
    register_avcodec(&a);  // a is mid-list now
    register_avcodec(&b);  // b is the tail

    EXPECT_EQ(CountInList(av_first_codec(), &a), 1);
    EXPECT_EQ(CountInList(av_first_codec(), &b), 1);
    EXPECT_EQ(a.next, &b);

    static AVInputFormat in{};
    in.name = "reg_twice_in";
    av_register_input_format(&in);
    av_register_input_format(&in);
    EXPECT_EQ(CountInList(av_first_input_format(), &in), 1);

    static AVOutputFormat out{};
    out.name = "reg_twice_out";
    av_register_output_format(&out);
    av_register_output_format(&out);
    EXPECT_EQ(CountInList(av_first_output_format(), &out), 1);
}

TEST(Registry, StaleNextOfANewRecordDoesNotPullInOtherRecords) {
    static AVCodec stranger = Codec("reg_stranger", 0x7030, true);
    static AVCodec newcomer = Codec("reg_newcomer", 0x7031, true);
    // Registration must clear this link. If it were kept, a walk of the list would go on from
    // newcomer to stranger, and the look-up of 0x7030 below would find a codec that nobody
    // registered.
    newcomer.next = &stranger;  // left over, never registered
    register_avcodec(&newcomer);

    EXPECT_EQ(avcodec_find_encoder(0x7031), &newcomer);
    EXPECT_EQ(avcodec_find_encoder(0x7030), nullptr);
}

TEST(Registry, FormatsAreFoundByNameOrOneNameOfAList) {
    static AVInputFormat in{};
    in.name = "reg_mov,reg_mp4";
    av_register_input_format(&in);
    static AVOutputFormat out{};
    out.name = "reg_mkv";
    av_register_output_format(&out);

    EXPECT_EQ(av_find_input_format("reg_mov"), &in);
    EXPECT_EQ(av_find_input_format("reg_mp4"), &in);
    // A part of a name does not match; the comparison runs over a whole entry between commas.
    EXPECT_EQ(av_find_input_format("reg_mo"), nullptr);
    // The query is taken as one name and not split, so its first part, though registered, does not
    // make it match.
    EXPECT_EQ(av_find_input_format("reg_mov,reg_mp4x"), nullptr);
    EXPECT_EQ(av_find_output_format("reg_mkv"), &out);
    EXPECT_EQ(av_find_output_format("reg_mov"), nullptr);  // input only
    EXPECT_EQ(av_find_input_format(nullptr), nullptr);
}

TEST(Registry, GuessFormatPrefersNameThenMimeThenExtension) {
    static AVOutputFormat byExtension{};
    byExtension.name = "reg_guess_ext";
    byExtension.extensions = "rgx,rgy";
    static AVOutputFormat byMime{};
    byMime.name = "reg_guess_mime";
    byMime.mime_type = "video/x-reg-guess";
    byMime.extensions = "rgm";
    av_register_output_format(&byExtension);
    av_register_output_format(&byMime);

    // One call and the record it must give. A null argument is a hint not given, and a null
    // `expected` means that no format may be guessed.
    struct Case {
        const char *name;
        const char *filename;
        const char *mime;
        AVOutputFormat *expected;
    };
    const Case cases[] = {
        {nullptr, "out/clip.RGY", nullptr, &byExtension},  // extension, any case
        {nullptr, "clip.rgm", nullptr, &byMime},
        {"reg_guess_mime", "clip.rgx", nullptr, &byMime},  // name beats extension
        {nullptr, "clip.rgx", "video/x-reg-guess", &byMime},  // mime beats extension
        {nullptr, "dir.rgx/clip", nullptr, nullptr},        // a folder's dot is no extension
        {nullptr, "clip.", nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    // The first row also matches the second entry of the list "rgx,rgy". In the third and fourth
    // rows the file name alone would lead to byExtension, so byMime can only come from the
    // stronger hint.
    for (const Case &c : cases) {
        EXPECT_EQ(guess_format(c.name, c.filename, c.mime), c.expected)
            << (c.filename ? c.filename : "(no file name)");
    }
}

int ScoreZero(AVProbeData *) { return 0; }
// The size is tested before the first byte is read, so an empty buffer scores zero.
int ScoreTen(AVProbeData *pd) { return pd->buf_size > 0 && pd->buf[0] == 'R' ? 10 : 0; }
int ScoreForty(AVProbeData *pd) { return pd->buf_size > 0 && pd->buf[0] == 'R' ? 40 : 0; }

TEST(Registry, ProbingNeverChoosesAFormatScoringZero) {
    static AVInputFormat byNameOnly{};
    byNameOnly.name = "reg_probe_zero";
    byNameOnly.read_probe = ScoreZero;
    static AVInputFormat weak{};
    weak.name = "reg_probe_weak";
    weak.read_probe = ScoreTen;
    static AVInputFormat strong{};
    strong.name = "reg_probe_strong";
    strong.read_probe = ScoreForty;
    // The stronger format is registered after the weaker, so taking the first that scores above
    // zero would give the wrong answer for `matching`: 40 has to beat 10.
    av_register_input_format(&byNameOnly);
    av_register_input_format(&weak);
    av_register_input_format(&strong);

    unsigned char marked[] = {'R', 0, 0, 0};
    unsigned char unmarked[] = {'x', 0, 0, 0};
    AVProbeData matching{"clip.reg", marked, sizeof marked};
    AVProbeData nothing{"clip.reg", unmarked, sizeof unmarked};

    EXPECT_EQ(av_probe_input_format(&matching, 1), &strong);
    AVInputFormat *chosen = av_probe_input_format(&nothing, 1);
    // Other tests' formats are in the same list, so this does not ask for null, only that neither
    // format scoring zero here is chosen.
    EXPECT_NE(chosen, &byNameOnly);
    EXPECT_NE(chosen, &weak);
    EXPECT_EQ(av_probe_input_format(nullptr, 1), nullptr);
}

// Neither format has a probe function, so the file extension decides. The second argument says
// whether the byte stream is open, and it must agree with the format's AVFMT_NOFILE flag.
TEST(Registry, ProbingByExtensionAndOpenedState) {
    static AVInputFormat fileless{};
    fileless.name = "reg_probe_nofile";
    fileless.extensions = "rgnf";
    fileless.flags = AVFMT_NOFILE;
    static AVInputFormat streamed{};
    streamed.name = "reg_probe_stream";
    streamed.extensions = "rgst";
    av_register_input_format(&fileless);
    av_register_input_format(&streamed);

    unsigned char bytes[4] = {};
    // No bytes are offered, as nothing has been read from a file that is not open yet; the name
    // alone has to be enough.
    AVProbeData nofileData{"a.rgnf", bytes, 0};
    AVProbeData streamData{"a.rgst", bytes, sizeof bytes};
    // A format that opens the file itself suits an unopened byte stream only.
    EXPECT_EQ(av_probe_input_format(&nofileData, 0), &fileless);
    EXPECT_NE(av_probe_input_format(&nofileData, 1), &fileless);
    EXPECT_EQ(av_probe_input_format(&streamData, 1), &streamed);
    // The reverse of the case above: without AVFMT_NOFILE the format needs an open stream, so a
    // matching extension is not enough.
    EXPECT_NE(av_probe_input_format(&streamData, 0), &streamed);
}

}  // namespace
