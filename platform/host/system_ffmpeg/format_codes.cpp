#include "platform/host/system_ffmpeg/format_codes.h"

#include "formatcodes/stand_in_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace sysav {

namespace {

AVCodecID FromTable(const AVCodecTag *table, uint32_t tag) {
    const AVCodecTag *const tables[] = {table, nullptr};
    return av_codec_get_id(tables, tag);
}

// libavformat's tag (first character in the low byte) as QuickTime's code.
uint32_t AsCode(uint32_t tag) {
    return (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | tag >> 24;
}

// The code 'FF' followed by a number, which the QuickTime services give a
// format of another container that has no code elsewhere: the codec's
// number, among libavcodec's sound codecs for sound.
AVCodecID OwnCode(uint32_t tag, bool video) {
    const uint32_t code = AsCode(tag);
    if (!stand_in_codes::IsCodecNumberCode(code)) return AV_CODEC_ID_NONE;
    const AVCodecID id = AVCodecID((video ? 0 : int(AV_CODEC_ID_FIRST_AUDIO)) +
                                   stand_in_codes::CodecNumberOf(code));
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
    const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    return descriptor && descriptor->type == type ? id : AV_CODEC_ID_NONE;
}

// Sound codes the table lacks: QuickTime's '23ni' (32-bit little-endian
// integers), and 'OggV', which the QuickTime services give Vorbis.
AVCodecID OwnSoundCode(uint32_t tag) {
    if (AsCode(tag) == stand_in_codes::k32BitLittleEndianSound) return AV_CODEC_ID_PCM_S32LE;
    if (AsCode(tag) == stand_in_codes::kVorbisSound) return AV_CODEC_ID_VORBIS;
    return OwnCode(tag, false);
}

// libavformat's QuickTime table first; codes it lacks are looked up where a
// QuickTime file reader looks next: sound coded 'ms' or 'TS' plus a WAVE
// format number among the WAVE formats, pictures among the AVI codes.
AVCodecID TableCodec(uint32_t tag, bool video) {
    if (tag == 0) return AV_CODEC_ID_NONE;
    AVCodecID id = FromTable(video ? avformat_get_mov_video_tags() : avformat_get_mov_audio_tags(), tag);
    if (id != AV_CODEC_ID_NONE) return id;
    const uint32_t prefix = tag & 0xFFFF;  // the first two characters
    const uint32_t number = ((tag >> 16) & 0xFF) << 8 | tag >> 24;  // the last two, as a number
    if (video) {
        id = FromTable(avformat_get_riff_video_tags(), tag);
        return id != AV_CODEC_ID_NONE ? id : OwnCode(tag, true);
    }
    if (prefix == ('m' | 's' << 8) || prefix == ('T' | 'S' << 8))
        return FromTable(avformat_get_riff_audio_tags(), number);
    return OwnSoundCode(tag);
}

// The table names the usual width of a code; the description's sample size
// overrides it for the 8- and 16-bit integer codes.
AVCodecID WithSampleSize(AVCodecID id, int bits) {
    switch (id) {
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_U8:
        return bits == 16 ? AV_CODEC_ID_PCM_S16BE : id;
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S16LE: {
        const bool big = id == AV_CODEC_ID_PCM_S16BE;
        if (bits == 8) return AV_CODEC_ID_PCM_S8;
        if (bits == 24) return big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
        if (bits == 32) return big ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
        return id;
    }
    default: return id;
    }
}

// Wide big-endian sound marked little-endian.
AVCodecID WithLittleEndian(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PCM_S24BE: return AV_CODEC_ID_PCM_S24LE;
    case AV_CODEC_ID_PCM_S32BE: return AV_CODEC_ID_PCM_S32LE;
    case AV_CODEC_ID_PCM_F32BE: return AV_CODEC_ID_PCM_F32LE;
    case AV_CODEC_ID_PCM_F64BE: return AV_CODEC_ID_PCM_F64LE;
    default: return id;
    }
}

// The codings of MPEG-4 sound by the object type of their decoder
// configuration, as the MP4 registration authority lists them; MPEG-1 and
// MPEG-2 audio are named MP3 whatever their layer, as FFmpeg names them.
AVCodecID SoundOfObjectType(int objectType) {
    static const struct {
        int objectType;
        AVCodecID codec;
    } kTypes[] = {
        {0x40, AV_CODEC_ID_AAC},  {0x66, AV_CODEC_ID_AAC},  {0x67, AV_CODEC_ID_AAC},
        {0x68, AV_CODEC_ID_AAC},  {0x69, AV_CODEC_ID_MP3},  {0x6B, AV_CODEC_ID_MP3},
        {0xA5, AV_CODEC_ID_AC3},  {0xA6, AV_CODEC_ID_EAC3}, {0xA9, AV_CODEC_ID_DTS},
        {0xAD, AV_CODEC_ID_OPUS}, {0xC1, AV_CODEC_ID_FLAC}, {0xD1, AV_CODEC_ID_EVRC},
        {0xDD, AV_CODEC_ID_VORBIS}, {0xE1, AV_CODEC_ID_QCELP},
    };
    for (const auto &entry : kTypes)
        if (entry.objectType == objectType) return entry.codec;
    return AV_CODEC_ID_NONE;
}

}  // namespace

std::string QuickTimeCodecName(uint32_t tag, bool video) {
    const AVCodecID id = TableCodec(tag, video);
    return id == AV_CODEC_ID_NONE ? std::string() : avcodec_get_name(id);
}

std::string QuickTimeSoundName(uint32_t tag, int bits, bool littleEndian, int objectType) {
    if (tag == MKTAG('m', 'p', '4', 'a')) {
        const AVCodecID coding = SoundOfObjectType(objectType);
        if (coding != AV_CODEC_ID_NONE) return avcodec_get_name(coding);
    }
    AVCodecID id = TableCodec(tag, false);
    if (id == AV_CODEC_ID_NONE) return {};
    id = WithSampleSize(id, bits);
    if (littleEndian) id = WithLittleEndian(id);
    return avcodec_get_name(id);
}

std::string CodecTagText(uint32_t tag) {
    char text[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(text, tag);
    return text;
}

std::string QuickTimeSubtitleName(uint32_t tag) {
    // The subtitle codes of libavformat's QuickTime reader, which it keeps
    // in a table of its own that it does not export.
    struct Entry {
        uint32_t tag;
        AVCodecID id;
    };
    static const Entry kSubtitleCodes[] = {
        {MKTAG('t', 'e', 'x', 't'), AV_CODEC_ID_MOV_TEXT},
        {MKTAG('t', 'x', '3', 'g'), AV_CODEC_ID_MOV_TEXT},
        {MKTAG('c', '6', '0', '8'), AV_CODEC_ID_EIA_608},
    };
    for (const Entry &e : kSubtitleCodes)
        if (e.tag == tag) return avcodec_get_name(e.id);
    return {};
}

}  // namespace sysav
