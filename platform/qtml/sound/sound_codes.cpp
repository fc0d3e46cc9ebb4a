/*
 * Maps sound format codes to libavcodec codec ids and back, around one static table searched from
 * the top. From a code, SoundCodecFor tries that table, then the numbered codes, then
 * libavformat's QuickTime tags, and last the WAVE numbers behind an 'ms' or 'TS' prefix; the first
 * source that knows the code decides. From a codec, NamedSoundFormat reads the same table
 * backwards, while SoundFormatForCodec computes a code without it. Nothing here changes at run
 * time, so the calls need no order.
 */
#include "platform/qtml/sound/sound_codes.h"

#include "formatcodes/stand_in_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/macros.h>
}

namespace qtml {
namespace {

constexpr OSType kVorbisFormat = stand_in_codes::kVorbisSound;
// Stops the build if the two headers ever disagree on this code.
static_assert(stand_in_codes::k32BitLittleEndianSound == k32BitLittleEndianFormat);

// Rows of one code at a given width come before its any-width row. Where two
// codes play one codec, the one that names it comes first.
constexpr SoundFormatRow kSoundFormats[] = {
    // code                      width codec                         names written
    {k8BitOffsetBinaryFormat,    0,  AV_CODEC_ID_PCM_U8,             true,  -1},
    {k16BitBigEndianFormat,      8,  AV_CODEC_ID_PCM_S8,             true,  -1},
    {k16BitBigEndianFormat,      24, AV_CODEC_ID_PCM_S24BE,          false, -1},
    {k16BitBigEndianFormat,      32, AV_CODEC_ID_PCM_S32BE,          false, -1},
    {k16BitBigEndianFormat,      0,  AV_CODEC_ID_PCM_S16BE,          true,  16},
    {k16BitLittleEndianFormat,   8,  AV_CODEC_ID_PCM_S8,             false, -1},
    {k16BitLittleEndianFormat,   24, AV_CODEC_ID_PCM_S24LE,          false, -1},
    {k16BitLittleEndianFormat,   32, AV_CODEC_ID_PCM_S32LE,          false, -1},
    {k16BitLittleEndianFormat,   0,  AV_CODEC_ID_PCM_S16LE,          true,  16},
    // As the converters write it: offset binary, or the machine's byte order.
    {kSoundNotCompressed,        8,  AV_CODEC_ID_PCM_U8,             false, -1},
    {kSoundNotCompressed,        24, AV_NE(AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S24LE), false, -1},
    {kSoundNotCompressed,        32, AV_NE(AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_S32LE), false, -1},
    {kSoundNotCompressed,        0,  AV_NE(AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16LE), false, -1},
    {k24BitFormat,               0,  AV_CODEC_ID_PCM_S24BE,          true,  -1},
    {k32BitFormat,               0,  AV_CODEC_ID_PCM_S32BE,          true,  -1},
    {k32BitLittleEndianFormat,   0,  AV_CODEC_ID_PCM_S32LE,          true,  -1},
    {kFloat32Format,             0,  AV_CODEC_ID_PCM_F32BE,          true,  -1},
    {kFloat64Format,             0,  AV_CODEC_ID_PCM_F64BE,          true,  -1},
    {kULawCompression,           0,  AV_CODEC_ID_PCM_MULAW,          true,  8},
    {kALawCompression,           0,  AV_CODEC_ID_PCM_ALAW,           true,  8},
    {kIMACompression,            0,  AV_CODEC_ID_ADPCM_IMA_QT,       true,  4},
    {kMPEGLayer3Format,          0,  AV_CODEC_ID_MP3,                true,  -1},
    {kMPEG4AudioFormat,          0,  AV_CODEC_ID_AAC,                true,  -1},
    // Other containers' sound of the codecs below gets its code from
    // libavformat's QuickTime tags (MACE, QDesign) or SoundFormatForCodec.
    {kMACE3Compression,          0,  AV_CODEC_ID_MACE3,              false, 0},
    {kMACE6Compression,          0,  AV_CODEC_ID_MACE6,              false, 0},
    {kQDesignCompression,        0,  AV_CODEC_ID_QDMC,               false, -1},
    {kQDesign2Compression,       0,  AV_CODEC_ID_QDM2,               false, 0},
    {QT_FOURCC('m', 's', 0, 0x02), 0, AV_CODEC_ID_ADPCM_MS,          false, -1},
    {QT_FOURCC('m', 's', 0, 0x11), 0, AV_CODEC_ID_ADPCM_IMA_WAV,     false, -1},
    {QT_FOURCC('m', 's', 0, 0x55), 0, AV_CODEC_ID_MP3,               false, -1},
    {kVorbisFormat,              0,  AV_CODEC_ID_VORBIS,             false, -1},
};

}  // namespace

// The first match wins, which is why a code's exact widths must stand above its any-width row.
// k16BitBigEndianFormat at 24 bits stops at the S24BE row; at 16 bits it passes the 8, 24 and 32
// rows and ends at S16BE. The row returned is static, so the pointer stays valid.
const SoundFormatRow *FindSoundFormat(OSType format, int sampleSize) {
    for (const SoundFormatRow &row : kSoundFormats)
        if (row.format == format && (row.sampleSize == sampleSize || row.sampleSize == 0))
            return &row;
    return nullptr;
}

// Only rows marked as naming their codec count: MP3 gives kMPEGLayer3Format, not the 'ms' 0x55
// code. The width is not returned, and it can matter: PCM_S8 gives k16BitBigEndianFormat, which
// leads back to PCM_S8 only at 8 bits.
OSType NamedSoundFormat(int codecId) {
    for (const SoundFormatRow &row : kSoundFormats)
        if (row.namesCodec && row.codec == codecId) return row.format;
    return 0;
}

// The table is not consulted, so even a codec with a naming row gets a numbered code here.
OSType SoundFormatForCodec(int codecId) {
    if (codecId == AV_CODEC_ID_VORBIS) return kVorbisFormat;
    // Ids below the first audio codec, such as video ones, come out negative and get 0, as do
    // numbers too large for the code.
    const int number = codecId - AV_CODEC_ID_FIRST_AUDIO;
    if (number < 0 || number > stand_in_codes::kLargestCodecNumber) return 0;
    return stand_in_codes::CodecNumberCode(number);
}

int SoundCodecFor(OSType format, int sampleSize) {
    if (const SoundFormatRow *row = FindSoundFormat(format, sampleSize)) return row->codec;
    if (stand_in_codes::IsCodecNumberCode(format)) {
        // Undoes SoundFormatForCodec. A number may match no codec or one that isn't audio, so the
        // descriptor must confirm it; failing that, the answer is none and the later tables aren't
        // tried.
        const int id = AV_CODEC_ID_FIRST_AUDIO + stand_in_codes::CodecNumberOf(format);
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(AVCodecID(id));
        return descriptor && descriptor->type == AVMEDIA_TYPE_AUDIO ? id : AV_CODEC_ID_NONE;
    }
    // Anything else the QuickTime family of files names.
    const AVCodecTag *const tables[] = {avformat_get_mov_audio_tags(), nullptr};
    // libavformat's tags hold the first character in the lowest byte, an OSType in the highest, so
    // the bytes are reversed: 0x6D730055 becomes 0x5500736D.
    const uint32_t tag = MKTAG(format >> 24, (format >> 16) & 0xFF, (format >> 8) & 0xFF, format & 0xFF);
    if (const int id = av_codec_get_id(tables, tag); id != AV_CODEC_ID_NONE) return id;
    // 'ms' or 'TS' and a WAVE format number: sound copied from AVI or WAVE
    // files, such as Vorbis as 'msVo'.
    const OSType prefix = format & 0xFFFF0000u;
    if (prefix == QT_FOURCC('m', 's', 0, 0) || prefix == QT_FOURCC('T', 'S', 0, 0)) {
        // The low 16 bits are the WAVE number as it stands, with no byte swap.
        const AVCodecTag *const riff[] = {avformat_get_riff_audio_tags(), nullptr};
        return av_codec_get_id(riff, format & 0xFFFF);
    }
    return AV_CODEC_ID_NONE;
}

}  // namespace qtml
