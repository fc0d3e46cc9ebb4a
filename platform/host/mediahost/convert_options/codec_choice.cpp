/*
 * Keeps two tables, video and audio, that tie each codec name to a host codec id, a description
 * and the limits of its compressor. The id lookups, the help texts and the limit checks all read
 * these tables, so a new row reaches every one of them. The limit checks return an empty string
 * when nothing is wrong and a complete sentence otherwise. A name that is in neither table gets no
 * id, yet passes the limit checks, so the id lookup is what refuses it.
 */
#include "platform/host/mediahost/convert_options/codec_choice.h"

#include "hostav/host_framework.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace mediahost {

namespace {

// The sizes H.261 codes (QCIF, CIF) and H.263 (sub-QCIF to 16CIF).
const std::vector<std::pair<int, int>> kH261Sizes = {{176, 144}, {352, 288}};
const std::vector<std::pair<int, int>> kH263Sizes = {
    {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

// The sizes are copied into the rules, and the other members keep defaults that mean no rule. The
// video table calls this while it is being built, so its first use must come after the size lists
// above have been constructed.
CodecRules FixedSizes(const std::vector<std::pair<int, int>> &sizes) {
    CodecRules rules;
    rules.sizes = sizes;
    return rules;
}

// Leaving out most_blocks keeps it at 0, which switches the block count test off and leaves the
// side tests alone.
CodecRules Sides(int multiple, int largest, int most_blocks = 0) {
    CodecRules rules;
    rules.side_multiple = multiple;
    rules.largest_side = largest;
    rules.most_blocks = most_blocks;
    return rules;
}

// With both rates left at 0 the format is limited in channels only, because SoundRateProblem takes
// a highest rate of 0 as no rule.
CodecRules Channels(int most, int lowest_rate = 0, int highest_rate = 0) {
    CodecRules rules;
    rules.most_channels = most;
    rules.lowest_rate = lowest_rate;
    rules.highest_rate = highest_rate;
    return rules;
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Gives a pointer into the table itself, which stays valid because both tables are function
// statics that are never changed. The match is exact and case-sensitive.
const CodecName *Named(const std::vector<CodecName> &names, const std::string &name) {
    for (const CodecName &n : names)
        if (name == n.name) return &n;
    return nullptr;
}

}  // namespace

// Built on the first call and shared from then on. The row order is also the order of the help
// texts. A row that stops after its description is encodable and has no limits.
const std::vector<CodecName> &VideoCodecNames() {
    static const std::vector<CodecName> names = {
        {"y420", CODEC_ID_NONE, "planar YUV 4:2:0, uncompressed"},
        {"raw", CODEC_ID_RAWVIDEO, "RGB, uncompressed"},
        {"jpeg", CODEC_ID_JPEG, "Photo JPEG"},
        {"mjpa", CODEC_ID_MJPEG, "Motion JPEG format A"},
        {"mjpb", CODEC_ID_MJPEGB, "Motion JPEG format B"},
        {"h261", CODEC_ID_H261, "H.261, 176x144 or 352x288", true, FixedSizes(kH261Sizes)},
        {"h263", CODEC_ID_H263, "H.263, 128x96, 176x144, 352x288, 704x576 or 1408x1152", true,
         FixedSizes(kH263Sizes)},
        // Its frame header holds 12-bit sides; the encoder's bit budget of
        // 9000 bytes a 16x16 block must fit in an int.
        {"svq1", CODEC_ID_SVQ1, "Sorenson Video", true, Sides(1, 4095, 29824)},
        // Its sequence header holds 12-bit sides.
        {"svq3", CODEC_ID_SVQ3, "Sorenson Video 3", true, Sides(1, 4095)},
        // It codes 4x4 blocks.
        {"cinepak", CODEC_ID_CINEPAK, "Cinepak", true, Sides(4, 65535)},
        // The video object layer holds 13-bit sides.
        {"mp4v", CODEC_ID_MPEG4, "MPEG-4 Visual", true, Sides(1, 8191)},
    };
    return names;
}

// qdm2 carries CODEC_ID_NONE, so its id comes from the output format's default sound codec, just
// as y420 takes the default video codec.
const std::vector<CodecName> &AudioCodecNames() {
    static const std::vector<CodecName> names = {
        {"twos", CODEC_ID_PCM_S16BE, "16-bit PCM, big-endian"},
        {"sowt", CODEC_ID_PCM_S16LE, "16-bit PCM, little-endian"},
        {"ulaw", CODEC_ID_PCM_MULAW, "u-law 2:1"},
        {"alaw", CODEC_ID_PCM_ALAW, "A-law 2:1"},
        {"mac3", CODEC_ID_MACE3, "MACE 3:1, one or two channels", true, Channels(2)},
        {"mac6", CODEC_ID_MACE6, "MACE 6:1, one or two channels", true, Channels(2)},
        {"qdm2", CODEC_ID_NONE, "QDesign Music 2, one or two channels, 8000 to 48000 Hz", true,
         Channels(2, 8000, 48000)},
    };
    return names;
}

std::string DescribeCodecNames(const std::vector<CodecName> &names) {
    std::string text;
    for (const CodecName &n : names) {
        // The separator goes in front of every entry but the first, so the text has no trailing
        // comma: "twos (16-bit PCM, big-endian), sowt (...)".
        if (!text.empty()) text += ", ";
        text += std::string(n.name) + " (" + n.description + (n.encodable ? "" : ": no encoder") +
                ")";
    }
    return text;
}

std::string ListQtOutputCodecs() {
    std::string text = "QuickTime formats of the qt output (convert --vcodec, --acodec):\n";
    char line[160];
    // The heading uses the same column widths as the rows below, so a change to one format string
    // must be made in the other too. snprintf cuts a line at 159 characters, and a cut row would
    // lose its newline.
    snprintf(line, sizeof line, "  %-20s %-8s %s\n", "NAME", "KIND", "FORMAT");
    text += line;
    // The first pair spells out its type so that the braced second one can convert to it. The
    // pairs hold pointers, which avoids copying the tables.
    for (const auto &[kind, names] : {std::pair<const char *, const std::vector<CodecName> *>{
                                          "video", &VideoCodecNames()},
                                      {"audio", &AudioCodecNames()}}) {
        for (const CodecName &n : *names) {
            snprintf(line, sizeof line, "  %-20s %-8s %s%s\n", n.name, kind, n.description,
                     n.encodable ? "" : " (no encoder: refused)");
            text += line;
        }
    }
    return text;
}

namespace {
// Writes *codec_id only when it returns true. A row with its own id wins; a row with CODEC_ID_NONE
// falls back on format_default, so "y420" yields qt.video_codec while "jpeg" yields CODEC_ID_JPEG
// whatever the default is.
bool Find(const std::vector<CodecName> &names, const std::string &name, int format_default,
          int *codec_id) {
    for (const CodecName &n : names)
        if (name == n.name) {
            if (n.codec_id != CODEC_ID_NONE) {
                *codec_id = n.codec_id;
                return true;
            }
            // A module without its own codec of this kind cannot take the name.
            if (format_default == CODEC_ID_NONE) return false;
            *codec_id = format_default;
            return true;
        }
    return false;
}
}  // namespace

bool VideoCodecId(const AVOutputFormat &qt, const std::string &name, int *codec_id) {
    return Find(VideoCodecNames(), name, qt.video_codec, codec_id);
}

bool AudioCodecId(const AVOutputFormat &qt, const std::string &name, int *codec_id) {
    return Find(AudioCodecNames(), name, qt.audio_codec, codec_id);
}

std::string PictureSizeProblem(const std::string &name, int width, int height) {
    const CodecName *n = Named(VideoCodecNames(), name);
    // An unknown name gets default rules, which pass every test below: no size list, a multiple of
    // 1 and limits of 0.
    const CodecRules rules = n ? n->rules : CodecRules{};
    const std::string size = SizeText(width, height);
    if (!rules.sizes.empty()) {
        std::string list;
        for (size_t i = 0; i < rules.sizes.size(); ++i) {
            // Puts " or " before the last size and commas before the others, as in "176x144 or
            // 352x288".
            if (i > 0) list += i + 1 == rules.sizes.size() ? " or " : ", ";
            list += SizeText(rules.sizes[i].first, rules.sizes[i].second);
        }
        // A format with a size list is decided here alone, and the multiple, side and block rules
        // are not looked at. Width and height must match as a pair, so 144x176 is refused for
        // h261.
        for (const auto &[w, h] : rules.sizes)
            if (w == width && h == height) return "";
        return name + " takes " + list + ", not " + size;
    }
    // side_multiple must never be 0, since it divides here. Cinepak has 4, so 322x240 is refused:
    // 322 leaves a remainder of 2.
    if (width % rules.side_multiple != 0 || height % rules.side_multiple != 0)
        return name + " takes widths and heights that are multiples of " +
               std::to_string(rules.side_multiple) + ", not " + size;
    if (rules.largest_side > 0 && (width > rules.largest_side || height > rules.largest_side))
        return name + " takes pictures of up to " + std::to_string(rules.largest_side) +
               " pixels a side, not " + size;
    // Partly filled blocks count as whole ones, so each side is rounded up. For svq1, 4095x4095
    // passes the side rule but makes 256 x 256 = 65536 blocks, above its 29824. The product is
    // 64-bit because formats without a side limit also get here.
    const int64_t blocks = int64_t((width + 15) / 16) * ((height + 15) / 16);
    if (rules.most_blocks > 0 && blocks > rules.most_blocks)
        return name + " takes pictures of up to " + std::to_string(rules.most_blocks) +
               " blocks of 16x16 pixels, not " + size + " (" + std::to_string(blocks) + ")";
    return "";
}

std::string SoundChannelsProblem(const std::string &name, int channels) {
    const CodecName *n = Named(AudioCodecNames(), name);
    // Only the upper bound is tested. A format without a channel rule has 0 here and must leave
    // before the comparison, or every count would be too many.
    if (!n || n->rules.most_channels == 0 || channels <= n->rules.most_channels) return "";
    const int most = n->rules.most_channels;
    return name + " takes " + (most == 2 ? "1 or 2" : "1 to " + std::to_string(most)) +
           " channels, not " + std::to_string(channels);
}

std::string SoundRateProblem(const std::string &name, int sample_rate) {
    const CodecName *n = Named(AudioCodecNames(), name);
    // highest_rate alone tells whether there is a rule, so a format with just a lowest rate would
    // not be checked. Both bounds are inclusive: qdm2 takes 8000 and 48000 but not 96000.
    if (!n || n->rules.highest_rate == 0) return "";
    if (sample_rate >= n->rules.lowest_rate && sample_rate <= n->rules.highest_rate) return "";
    return name + " takes sample rates from " + std::to_string(n->rules.lowest_rate) + " to " +
           std::to_string(n->rules.highest_rate) + " Hz, not " + std::to_string(sample_rate);
}

}  // namespace mediahost
