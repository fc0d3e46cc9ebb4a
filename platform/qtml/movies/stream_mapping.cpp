#include "platform/qtml/movies/stream_mapping.h"
#include "platform/qtml/sound/sound_codes.h"

#include "formatcodes/stand_in_codes.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

OSType FromTag(uint32_t tag) {
    // libavformat keeps tags with the first character in the low byte.
    return QT_FOURCC(tag & 0xFF, (tag >> 8) & 0xFF, (tag >> 16) & 0xFF, tag >> 24);
}

}  // namespace

namespace qtml {

void MapUnknownCodec(AVCodecParameters *par) {
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_NONE &&
        FromTag(par->codec_tag) == kYUV420CodecType) {
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->format = AV_PIX_FMT_YUV420P;
    }
}

OSType MediaTypeOf(const AVCodecParameters *par) {
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return VideoMediaType;
    case AVMEDIA_TYPE_AUDIO: return SoundMediaType;
    case AVMEDIA_TYPE_SUBTITLE: return TextMediaType;
    default: break;
    }
    if (FromTag(par->codec_tag) == TimeCodeMediaType) return TimeCodeMediaType;
    return BaseMediaType;
}

OSType FormatCodeOf(const FileMedia &media) {
    const AVCodecParameters *par = media.codecpar;
    // Other containers' tags (WAVE format numbers, AVI codes) are no QuickTime codes.
    if (media.quickTimeTags && par->codec_tag != 0) return FromTag(par->codec_tag);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (OSType code = NamedSoundFormat(par->codec_id)) return code;
        const AVCodecTag *const tables[] = {avformat_get_mov_audio_tags(), nullptr};
        if (const unsigned tag = av_codec_get_tag(tables, par->codec_id)) return FromTag(tag);
        // Any sound libavcodec decodes gets a code the converter knows.
        return par->codec_id != AV_CODEC_ID_NONE ? SoundFormatForCodec(par->codec_id) : 0;
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Pictures QuickTime has no code for (Theora, FFV1, WMV) take their
        // AVI code, the next place a QuickTime reader looks for a name.
        const AVCodecTag *const tables[] = {avformat_get_mov_video_tags(),
                                            avformat_get_riff_video_tags(), nullptr};
        if (const unsigned tag = av_codec_get_tag(tables, par->codec_id)) return FromTag(tag);
        // Those without either (RealVideo, APNG) get this library's own
        // code, as sound does: 'FF' followed by the codec's number.
        const int number = int(par->codec_id);
        return number > 0 && number <= stand_in_codes::kLargestCodecNumber
                   ? stand_in_codes::CodecNumberCode(number)
                   : 0;
    }
    return 0;
}

std::string CodecDisplayName(const AVCodecParameters *par) {
    const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
    return desc && desc->long_name ? desc->long_name : "";
}

void SetSoundPacking(FileMedia &media) {
    const AVCodecParameters *par = media.codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) return;
    const int channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 1;
    const int bits = av_get_bits_per_sample(par->codec_id);
    // A description may claim any channel count (version 2 holds 32 bits of
    // it); one whose frames or packets no 32-bit size can hold is no fixed
    // layout, and no decoder takes it either.
    if (int64_t(34) * channels > INT32_MAX || int64_t(bits / 8) * channels > INT32_MAX) {
        media.packing = SoundPacking::Variable;
        return;
    }
    if (bits > 0 && par->codec_id != AV_CODEC_ID_ADPCM_IMA_QT && bits % 8 == 0) {
        media.packing = SoundPacking::Frames;
        media.bytesPerFrame = bits / 8 * channels;
    } else if (par->codec_id == AV_CODEC_ID_ADPCM_IMA_QT) {
        media.packing = SoundPacking::Packets;
        media.framesPerPacket = 64;
        media.bytesPerPacket = 34 * channels;
    } else {
        media.packing = SoundPacking::Variable;
    }
}

}  // namespace qtml

