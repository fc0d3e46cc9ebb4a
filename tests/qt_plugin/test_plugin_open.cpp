// plugin_open, the registered records and how the host finds them.
#include "tests/qt_plugin/module_setup.h"
#include "qt_plugin/codec_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using qtplugin_test::RegisterModuleOnce;

// The host may call the slot's function with arguments; under the C calling
// convention the function ignores them. C++ calls that undefined, so clang's
// check of calls through mistyped pointers is off for this one call.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int CallWithArguments(PluginSlotFunction slot, void *a, int b, int64_t c) {
    // The cast goes through void (*)(), the function type compilers accept as a neutral step, so
    // that a mismatched-signature warning is not raised for the direct conversion.
    auto withArguments = reinterpret_cast<int (*)(void *, int, int64_t)>(
        reinterpret_cast<void (*)()>(slot));
    return withArguments(a, b, c);
}

TEST(PluginOpen, SlotHoldsAFunctionReturningZeroWhateverItIsPassed) {
    PluginSlotFunction slot = RegisterModuleOnce();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot(), 0);
    // A live pointer, a negative int and the lowest 64-bit value are all non-zero, so a result
    // taken from an argument instead of a fixed 0 would show.
    EXPECT_EQ(CallWithArguments(slot, &slot, -1, INT64_MIN), 0);
}

TEST(PluginOpen, ReturnsZeroAndSurvivesANullSlot) {
    // Registration comes first, so the call with a null slot is a repeated open: it has to skip
    // storing the function and still report success.
    RegisterModuleOnce();
    EXPECT_EQ(plugin_open(nullptr), 0);
}

TEST(PluginOpen, CodecsAreFoundByIdAndByName) {
    RegisterModuleOnce();
    // Encoder and decoder share one id and one name, so each lookup must also tell the direction
    // apart. Comparing addresses proves that the host returns the module's own record and not a
    // copy or a namesake.
    const struct {
        AVCodec *found;
        AVCodec *expected;
    } cases[] = {
        {avcodec_find_encoder(CODEC_ID_MPEG4_QT), &mpeg4_qt_encoder},
        {avcodec_find_decoder(CODEC_ID_MPEG4_QT), &mpeg4_qt_decoder},
        {avcodec_find_encoder(CODEC_ID_MPEG4AAC_QT), &mpeg4aac_qt_encoder},
        {avcodec_find_decoder(CODEC_ID_MPEG4AAC_QT), &mpeg4aac_qt_decoder},
        {avcodec_find_encoder_by_name("mpeg4_qt"), &mpeg4_qt_encoder},
        {avcodec_find_decoder_by_name("mpeg4_qt"), &mpeg4_qt_decoder},
        {avcodec_find_encoder_by_name("mpeg4aac_qt"), &mpeg4aac_qt_encoder},
        {avcodec_find_decoder_by_name("mpeg4aac_qt"), &mpeg4aac_qt_decoder},
    };
    // Cases 0 to 3 are the lookups by id, 4 to 7 those by name.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].found, cases[i].expected) << "case " << i;
}

TEST(PluginOpen, RegistersTheCodecsEncodersFirst) {
    RegisterModuleOnce();
    const AVCodec *expectedOrder[] = {&mpeg4_qt_encoder, &mpeg4aac_qt_encoder,
                                      &mpeg4_qt_decoder, &mpeg4aac_qt_decoder};
    // Codecs registered earlier are skipped up to the module's first one. From there the four
    // records must follow each other with nothing in between.
    const AVCodec *c = av_first_codec();
    while (c && c != expectedOrder[0]) c = c->next;
    for (const AVCodec *expected : expectedOrder) {
        // This has to be an ASSERT: if the list ends early, c is null and the test must stop
        // before reading c->next.
        ASSERT_EQ(c, expected);
        c = c->next;
    }
}

TEST(PluginOpen, CodecRecordsCarryTheirIdsTypesAndSizes) {
    const struct {
        const AVCodec &codec;
        const char *name;
        CodecType type;
        // Held as unsigned because 0xA0544D56 is above INT_MAX; the record's id is cast the same
        // way before the comparison.
        unsigned id;
        int privDataSize;
        bool encodes;
    } cases[] = {
        {mpeg4_qt_encoder, "mpeg4_qt", CODEC_TYPE_VIDEO, 0xA0544D56u, 36, true},
        {mpeg4_qt_decoder, "mpeg4_qt", CODEC_TYPE_VIDEO, 0xA0544D56u, 32, false},
        {mpeg4aac_qt_encoder, "mpeg4aac_qt", CODEC_TYPE_AUDIO, 0xA0544D41u, 0, true},
        {mpeg4aac_qt_decoder, "mpeg4aac_qt", CODEC_TYPE_AUDIO, 0xA0544D41u, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.encodes ? " encoder" : " decoder"));
        EXPECT_STREQ(c.codec.name, c.name);
        EXPECT_EQ(c.codec.type, c.type);
        EXPECT_EQ(static_cast<unsigned>(c.codec.id), c.id);
        EXPECT_EQ(c.codec.priv_data_size, c.privDataSize);
        // Exactly one of encode and decode is set in each record, and it must match the direction
        // in the table.
        EXPECT_EQ(c.codec.encode != nullptr, c.encodes);
        EXPECT_EQ(c.codec.decode != nullptr, !c.encodes);
        ASSERT_NE(c.codec.init, nullptr);
        ASSERT_NE(c.codec.close, nullptr);
        // The context is all zeros and was not prepared by the host, so init and close must
        // succeed without relying on any field being filled in.
        AVCodecContext ctx{};
        EXPECT_EQ(c.codec.init(&ctx), 0);
        EXPECT_EQ(c.codec.close(&ctx), 0);
        EXPECT_EQ(c.codec.capabilities, 0);
        EXPECT_EQ(c.codec.flush, nullptr);
        EXPECT_EQ(c.codec.supported_framerates, nullptr);
        EXPECT_EQ(c.codec.pix_fmts, nullptr);
    }
    // The ids lie in memory as 'V','M','T',0xA0 and 'A','M','T',0xA0.
    const int videoId = CODEC_ID_MPEG4_QT;
    const int audioId = CODEC_ID_MPEG4AAC_QT;
    // On a little-endian machine 0xA0544D56 is stored as 56 4D 54 A0, which is 'V', 'M', 'T',
    // 0xA0; the byte comparison depends on that order.
    EXPECT_EQ(memcmp(&videoId, "VMT\xA0", 4), 0);
    EXPECT_EQ(memcmp(&audioId, "AMT\xA0", 4), 0);
}

TEST(PluginOpen, OutputFormatIsTakenByNameOrByTheMovExtension) {
    RegisterModuleOnce();
    ASSERT_EQ(av_find_output_format("qt"), &qt_muxer);
    EXPECT_STREQ(qt_muxer.long_name, "qt format");
    EXPECT_STREQ(qt_muxer.extensions, "mov");
    EXPECT_EQ(qt_muxer.mime_type, nullptr);
    EXPECT_EQ(qt_muxer.priv_data_size, 1);
    // The format's default codecs are the module's own ids, the same ones the codec records are
    // registered under.
    EXPECT_EQ(qt_muxer.video_codec, CODEC_ID_MPEG4_QT);
    EXPECT_EQ(qt_muxer.audio_codec, CODEC_ID_MPEG4AAC_QT);
    EXPECT_EQ(qt_muxer.subtitle_codec, 0);
    EXPECT_EQ(qt_muxer.flags, 0);
    EXPECT_NE(qt_muxer.write_header, nullptr);
    EXPECT_NE(qt_muxer.write_packet, nullptr);
    EXPECT_NE(qt_muxer.write_trailer, nullptr);
    EXPECT_EQ(qt_muxer.set_parameters, nullptr);
    EXPECT_EQ(qt_muxer.interleave_packet, nullptr);
    EXPECT_EQ(guess_format("qt", nullptr, nullptr), &qt_muxer);
    // Only the file name is given here, and its upper-case extension must still match the
    // lower-case "mov" in the record.
    EXPECT_EQ(guess_format(nullptr, "clip.MOV", nullptr), &qt_muxer);
}

TEST(PluginOpen, InputFormatIsNeverChosenByProbing) {
    RegisterModuleOnce();
    ASSERT_EQ(av_find_input_format("qt"), &qt_demuxer);
    EXPECT_STREQ(qt_demuxer.long_name, "qt format");
    EXPECT_EQ(qt_demuxer.extensions, nullptr);
    EXPECT_EQ(qt_demuxer.priv_data_size, 1);
    EXPECT_EQ(qt_demuxer.flags, 0);

    // A QuickTime file's own start ("ftypqt") still scores 0.
    unsigned char movieStart[] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' '};
    // The name ends in .mov as well, so neither the extension nor the contents may win the format
    // a score.
    AVProbeData probe{"clip.mov", movieStart, sizeof movieStart};
    ASSERT_NE(qt_demuxer.read_probe, nullptr);
    EXPECT_EQ(qt_demuxer.read_probe(&probe), 0);
    // Both values of the opened flag are tried. The host may pick another format or none, as long
    // as it is not this one.
    for (int opened : {0, 1}) EXPECT_NE(av_probe_input_format(&probe, opened), &qt_demuxer);
}

TEST(PluginOpen, SeekWithoutAMovieFailsAndTimestampIsZero) {
    AVFormatContext *s = av_alloc_format_context();
    ASSERT_NE(s, nullptr);
    // A byte copy of the context is taken before the seek, so the comparison afterwards catches a
    // change to any of its fields, though not to data they point to.
    std::vector<unsigned char> before(sizeof *s);
    memcpy(before.data(), s, sizeof *s);
    ASSERT_NE(qt_demuxer.read_seek, nullptr);
    // Nothing is open, so nothing can move: the seek says so.
    EXPECT_EQ(qt_demuxer.read_seek(s, 0, 5000000, 0), -1);
    EXPECT_EQ(memcmp(before.data(), s, sizeof *s), 0);
    // An arbitrary non-zero start value makes it visible if read_timestamp writes to the position.
    int64_t pos = 1234;
    ASSERT_NE(qt_demuxer.read_timestamp, nullptr);
    EXPECT_EQ(qt_demuxer.read_timestamp(s, 0, &pos, 99999), 0);
    EXPECT_EQ(pos, 1234);
    av_free_format_context(s);
}

TEST(PluginOpen, OpeningAgainRegistersNothingTwice) {
    RegisterModuleOnce();
    // Starts as null so that the check below proves the second open fills the slot again, even
    // though the records are already registered.
    PluginSlotFunction slot = nullptr;
    EXPECT_EQ(plugin_open(&slot), 0);
    EXPECT_NE(slot, nullptr);

    // The records are linked through their own next fields, so adding one twice could make the
    // list circular. The limit of 1000 steps ends the walk in that case and turns a hang into a
    // failure.
    int encoders = 0, steps = 0;
    for (AVCodec *c = av_first_codec(); c && steps < 1000; c = c->next, ++steps)
        encoders += c == &mpeg4_qt_encoder;
    EXPECT_LT(steps, 1000) << "the codec list has a loop";
    EXPECT_EQ(encoders, 1);
    int demuxers = 0;
    steps = 0;
    // If the list looped through qt_demuxer, the walk would meet it repeatedly and the count would
    // exceed 1.
    for (AVInputFormat *f = av_first_input_format(); f && steps < 1000; f = f->next, ++steps)
        demuxers += f == &qt_demuxer;
    EXPECT_EQ(demuxers, 1);
}

}  // namespace
