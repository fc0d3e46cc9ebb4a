// The table `mediahost formats` prints.
#include "platform/host/mediahost/reports/registry_listing.h"

#include "hostav/host_framework.h"

#include <gtest/gtest.h>

namespace {

int Encode(AVCodecContext *, uint8_t *, int, void *) { return 0; }
int Decode(AVCodecContext *, void *, int *, uint8_t *, int) { return 0; }

// Matches a whole line, not a part of one. The line feed put before the text lets its first line
// match as well, and the last line is found only if it ends in a line feed.
bool HasLine(const std::string &text, const std::string &line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(RegistryListing, EveryRecordIsOneLineWithFixedColumns) {
    // Static, because the registry is handed addresses: a pointer it keeps stays valid after this
    // test returns.
    static AVCodec videoEncoder{};
    videoEncoder.name = "lst_video";
    videoEncoder.type = CODEC_TYPE_VIDEO;
    // The top bit is set, so the id is negative as an int, yet the listing must show it as eight
    // unsigned hex digits. The small id 0x4B checks the zero padding.
    videoEncoder.id = static_cast<int>(0xA0544D56u);
    videoEncoder.encode = Encode;
    static AVCodec audioDecoder{};
    audioDecoder.name = "lst_audio";
    audioDecoder.type = CODEC_TYPE_AUDIO;
    audioDecoder.id = 0x4B;
    audioDecoder.decode = Decode;
    static AVCodec subtitleBoth{};
    subtitleBoth.name = "lst_subtitle";
    subtitleBoth.type = CODEC_TYPE_SUBTITLE;
    subtitleBoth.id = 0x7301;
    subtitleBoth.encode = Encode;
    subtitleBoth.decode = Decode;
    register_avcodec(&videoEncoder);
    register_avcodec(&audioDecoder);
    register_avcodec(&subtitleBoth);

    static AVInputFormat in{};
    // The extensions stay null here, which the table must show as a dash.
    in.name = "lst_in";
    in.long_name = "listing input";
    static AVOutputFormat out{};
    out.name = "lst_out";
    out.long_name = "listing output";
    out.extensions = "lo1,lo2";
    av_register_input_format(&in);
    av_register_output_format(&out);

    const std::string text = mediahost::ListRegisteredCodecsAndFormats();
    const char *expected[] = {
        "Codecs:",
        "  NAME                 KIND     ID         ROLE",
        "  lst_video            video    0xA0544D56 encoder",
        "  lst_audio            audio    0x0000004B decoder",
        "  lst_subtitle         subtitle 0x00007301 encoder,decoder",
        "Formats:",
        "  NAME                 KIND     EXTENSIONS       LONG NAME",
        "  lst_in               input    -                listing input",
        "  lst_out              output   lo1,lo2          listing output",
    };
    // Lines are looked for one by one, so other registered records may stand between them.
    for (const char *line : expected) EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
    // HasLine ignores order, so the sections are checked by position: codecs under their heading
    // and before the formats.
    EXPECT_LT(text.find("Codecs:"), text.find("lst_video"));
    EXPECT_LT(text.find("lst_subtitle"), text.find("Formats:"));
}

}  // namespace
