#include "platform/qtml/sound_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/macros.h>
}

namespace qtml {
namespace {

constexpr OSType kVorbisFormat = QT_FOURCC('O', 'g', 'g', 'V');
constexpr OSType kCodecNumberFormat = QT_FOURCC('F', 'F', 0, 0);  // low 16 bits: the number

}  // namespace

OSType SoundFormatForCodec(int codecId) {
    if (codecId == AV_CODEC_ID_VORBIS) return kVorbisFormat;
    const int number = codecId - AV_CODEC_ID_FIRST_AUDIO;
    if (number < 0 || number > 0xFFFF) return 0;
    return kCodecNumberFormat | OSType(number);
}

int SoundCodecFor(OSType format, int sampleSize) {
    switch (format) {
    case kSoundNotCompressed:
        // As the converters write it: offset binary, or the machine's byte order.
        switch (sampleSize) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 24: return AV_NE(AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S24LE);
        case 32: return AV_NE(AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_S32LE);
        default: return AV_NE(AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16LE);
        }
    case k16BitBigEndianFormat:
        switch (sampleSize) {
        case 8: return AV_CODEC_ID_PCM_S8;
        case 24: return AV_CODEC_ID_PCM_S24BE;
        case 32: return AV_CODEC_ID_PCM_S32BE;
        default: return AV_CODEC_ID_PCM_S16BE;
        }
    case k16BitLittleEndianFormat:
        switch (sampleSize) {
        case 8: return AV_CODEC_ID_PCM_S8;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        case 32: return AV_CODEC_ID_PCM_S32LE;
        default: return AV_CODEC_ID_PCM_S16LE;
        }
    case k8BitOffsetBinaryFormat: return AV_CODEC_ID_PCM_U8;
    case k24BitFormat: return AV_CODEC_ID_PCM_S24BE;
    case k32BitFormat: return AV_CODEC_ID_PCM_S32BE;
    case k32BitLittleEndianFormat: return AV_CODEC_ID_PCM_S32LE;
    case kFloat32Format: return AV_CODEC_ID_PCM_F32BE;
    case kFloat64Format: return AV_CODEC_ID_PCM_F64BE;
    case kULawCompression: return AV_CODEC_ID_PCM_MULAW;
    case kALawCompression: return AV_CODEC_ID_PCM_ALAW;
    case kIMACompression: return AV_CODEC_ID_ADPCM_IMA_QT;
    case kMACE3Compression: return AV_CODEC_ID_MACE3;
    case kMACE6Compression: return AV_CODEC_ID_MACE6;
    case kQDesignCompression: return AV_CODEC_ID_QDMC;
    case kQDesign2Compression: return AV_CODEC_ID_QDM2;
    case kMPEGLayer3Format: return AV_CODEC_ID_MP3;
    case kMPEG4AudioFormat: return AV_CODEC_ID_AAC;
    case QT_FOURCC('m', 's', 0, 0x02): return AV_CODEC_ID_ADPCM_MS;
    case QT_FOURCC('m', 's', 0, 0x11): return AV_CODEC_ID_ADPCM_IMA_WAV;
    case QT_FOURCC('m', 's', 0, 0x55): return AV_CODEC_ID_MP3;
    case kVorbisFormat: return AV_CODEC_ID_VORBIS;
    default: break;
    }
    if ((format & 0xFFFF0000u) == kCodecNumberFormat) {
        const int id = AV_CODEC_ID_FIRST_AUDIO + int(format & 0xFFFF);
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(AVCodecID(id));
        return descriptor && descriptor->type == AVMEDIA_TYPE_AUDIO ? id : AV_CODEC_ID_NONE;
    }
    // Anything else the QuickTime family of files names.
    const AVCodecTag *const tables[] = {avformat_get_mov_audio_tags(), nullptr};
    const uint32_t tag = MKTAG(format >> 24, (format >> 16) & 0xFF, (format >> 8) & 0xFF, format & 0xFF);
    return av_codec_get_id(tables, tag);
}

}  // namespace qtml
