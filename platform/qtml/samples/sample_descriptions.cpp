// Sample descriptions of media made from files, GetMediaSampleDescription and
// GetSoundDescriptionExtension. Descriptions are built once, when the movie
// is made: image descriptions with the compressor's name, sound descriptions
// (version 1) with a 'wave' extension for the decoder, an 'esds' extension
// for MPEG-4 sound, a 'chan' extension when the speakers of the channels are
// known, and an 'enda' extension for little-endian sound whose format code
// does not say so.
#include "platform/input_mending/enum_codes.h"
#include "platform/qtml/sound/channel_layout_atom.h"
#include "platform/qtml/samples/description_atoms.h"
#include "platform/qtml/sound/esds_atom.h"
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/sound/sound_params.h"
#include "platform/qtml/sound/sound_priming.h"
#include "platform/qtml/movies/stream_mapping.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

static_assert(sizeof(ImageDescription) == 86, "image descriptions are 86 bytes");
static_assert(sizeof(SoundDescription) == 36, "version 0 sound descriptions are 36 bytes");
static_assert(sizeof(SoundDescriptionV1) == 52, "version 1 sound descriptions are 52 bytes");

namespace {

constexpr OSType kWaveAtom = QT_FOURCC('w', 'a', 'v', 'e');
constexpr OSType kEndianAtom = QT_FOURCC('e', 'n', 'd', 'a');

template <typename Record>
void Append(std::vector<uint8_t> &out, const Record &record) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    out.insert(out.end(), bytes, bytes + sizeof record);
}

void AppendAtom(std::vector<uint8_t> &out, OSType type, const std::vector<uint8_t> &payload) {
    qtml::AppendAtom(out, type, payload.data(), payload.size());
}

void SetDescSize(std::vector<uint8_t> &description) {
    const int32_t size = int32_t(description.size());
    std::memcpy(description.data(), &size, sizeof size);
}

std::vector<uint8_t> ImageDescriptionOf(const qtml::FileMedia &media, const std::string &name) {
    const AVCodecParameters *par = media.codecpar;
    ImageDescription d = {};
    d.idSize = sizeof d;
    d.cType = qtml::FormatCodeOf(media);
    d.dataRefIndex = 1;
    d.temporalQuality = codecNormalQuality;
    d.spatialQuality = codecNormalQuality;
    d.width = int16_t(std::min(par->width, 0x7FFF));
    d.height = int16_t(std::min(par->height, 0x7FFF));
    d.hRes = d.vRes = 72 << 16;
    d.frameCount = 1;
    const size_t length = std::min<size_t>(name.size(), 31);
    d.name[0] = uint8_t(length);
    std::memcpy(d.name + 1, name.data(), length);
    d.depth = 24;
    d.clutID = -1;
    std::vector<uint8_t> out;
    Append(out, d);
    // Pixels of a known shape (square ones too) carry it in a 'pasp' extension.
    AVRational aspect = par->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0) {
        av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT32_MAX);
        std::vector<uint8_t> payload;
        qtml::AppendBigEndian32(payload, uint32_t(aspect.num));
        qtml::AppendBigEndian32(payload, uint32_t(aspect.den));
        AppendAtom(out, kPixelAspectRatioImageDescriptionExtension, payload);
    }
    // Colours the file (or its pictures) describe carry them in a 'colr'
    // extension of type 'nclc', as QuickTime 7 describes them; the codes are
    // libavformat's.
    const int primaries = avinput::EnumCode(par->color_primaries);
    const int transfer = avinput::EnumCode(par->color_trc);
    const int matrix = avinput::EnumCode(par->color_space);
    if (primaries != AVCOL_PRI_UNSPECIFIED || transfer != AVCOL_TRC_UNSPECIFIED ||
        matrix != AVCOL_SPC_UNSPECIFIED) {
        std::vector<uint8_t> payload;
        qtml::AppendBigEndian32(payload, kVideoColorInfoImageDescriptionExtensionType);
        for (const int code : {primaries, transfer, matrix}) {
            payload.push_back(uint8_t(code >> 8));
            payload.push_back(uint8_t(code));
        }
        AppendAtom(out, kColorInfoImageDescriptionExtension, payload);
    }
    return out;
}

std::vector<uint8_t> WavePayload(const qtml::FileMedia &media) {
    const AVCodecParameters *par = media.codecpar;
    qtml::SoundDecodeParams params = {};
    params.magic = qtml::kSoundParamsMagic;
    params.codecId = par->codec_id;
    params.sampleRate = par->sample_rate;
    params.channels = par->ch_layout.nb_channels;
    if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) params.channelMask = par->ch_layout.u.mask;
    params.bitsPerCodedSample = par->bits_per_coded_sample;
    params.blockAlign = par->block_align;
    params.frameSize = par->frame_size;
    params.skipSamples = qtml::PrimingFrames(media);
    params.bitRate = par->bit_rate;
    params.extradataSize = par->extradata ? par->extradata_size : 0;
    params.endTrimSamples = media.endTrimSamples;
    params.firstSkipSamples = params.skipSamples;
    // A Vorbis decoder gives no sound for the stream's first packet (its
    // blocks only begin the overlap): the time that packet stands for is
    // never decoded, so decoding from the start skips that much less. A
    // restart begins two packets early, the first giving no sound, and
    // skips the whole priming from the second, whose time is the sound's.
    if (par->codec_id == AV_CODEC_ID_VORBIS && !media.samples.empty()) {
        const int64_t silent =
            qtml::Rescale(media.samples.front().duration, par->sample_rate, media.scale, qtml::Rounding::Nearest);
        params.firstSkipSamples = int32_t(std::max<int64_t>(params.skipSamples - silent, 0));
        params.restartSkipAfterSilence = 1;
    }
    std::vector<uint8_t> payload;
    Append(payload, params);
    if (params.extradataSize > 0)
        payload.insert(payload.end(), par->extradata, par->extradata + params.extradataSize);
    return payload;
}

// 'in24', 'in32', 'fl32', 'fl64' (and 'lpcm') are big-endian unless an 'enda'
// extension says otherwise; 'sowt' and '23ni' name their byte order.
bool NeedsLittleEndianMark(AVCodecID id, OSType format) {
    if (format == k16BitLittleEndianFormat || format == k32BitLittleEndianFormat) return false;
    switch (id) {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE: return true;
    default: return false;
    }
}

std::vector<uint8_t> SoundDescriptionOf(const qtml::FileMedia &media) {
    const AVCodecParameters *par = media.codecpar;
    const int channels = std::max(par->ch_layout.nb_channels, 1);
    const int pcmBits = av_get_bits_per_sample(par->codec_id);
    SoundDescriptionV1 d = {};
    d.desc.dataFormat = qtml::FormatCodeOf(media);
    d.desc.dataRefIndex = 1;
    d.desc.version = 1;
    d.desc.numChannels = int16_t(channels);
    d.desc.sampleRate = UnsignedFixed(qtml::DescribedSampleRate(par->sample_rate)) << 16;
    switch (media.packing) {
    case qtml::SoundPacking::Frames: {
        const bool companded = par->codec_id == AV_CODEC_ID_PCM_MULAW || par->codec_id == AV_CODEC_ID_PCM_ALAW;
        d.desc.sampleSize = int16_t(companded ? 16 : pcmBits);
        d.desc.compressionID = companded ? fixedCompression : notCompressed;
        d.samplesPerPacket = 1;
        d.bytesPerPacket = uint32_t(pcmBits / 8);
        d.bytesPerFrame = uint32_t(media.bytesPerFrame);
        d.bytesPerSample = uint32_t(pcmBits / 8);
        break;
    }
    case qtml::SoundPacking::Packets:
        d.desc.sampleSize = 16;
        d.desc.compressionID = fixedCompression;
        d.samplesPerPacket = uint32_t(media.framesPerPacket);
        d.bytesPerPacket = uint32_t(media.bytesPerPacket / channels);
        d.bytesPerFrame = uint32_t(media.bytesPerPacket);
        d.bytesPerSample = 2;
        break;
    default:
        d.desc.sampleSize = 16;
        d.desc.compressionID = variableCompression;
        d.samplesPerPacket = uint32_t(std::max(par->frame_size, 0));
        d.bytesPerSample = 2;
        break;
    }
    std::vector<uint8_t> out;
    Append(out, d);
    AppendAtom(out, kWaveAtom, WavePayload(media));
    // MPEG-4 sound says its coding by the object type of its descriptor.
    if (d.desc.dataFormat == kMPEG4AudioFormat) {
        const std::vector<uint8_t> esds = qtml::EsdsPayload(*par);
        if (!esds.empty()) AppendAtom(out, qtml::kEsdsAtom, esds);
    }
    // Which speaker each channel feeds, when the layout is known.
    if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        const std::vector<uint8_t> layout = qtml::ChannelLayoutPayload(par->ch_layout.u.mask);
        if (!layout.empty()) AppendAtom(out, qtml::kChannelLayoutAtom, layout);
    }
    if (NeedsLittleEndianMark(par->codec_id, d.desc.dataFormat)) {
        // One big-endian 16-bit flag, 1 for little-endian, as the file has it.
        std::vector<uint8_t> payload;
        qtml::AppendBigEndian16(payload, 1);
        AppendAtom(out, kEndianAtom, payload);
    }
    return out;
}

std::vector<uint8_t> GenericDescriptionOf(const qtml::FileMedia &media) {
    SampleDescription d = {};
    d.dataFormat = int32_t(qtml::FormatCodeOf(media));
    d.dataRefIndex = 1;
    std::vector<uint8_t> out;
    Append(out, d);
    return out;
}

// Size of the description record that precedes the extensions.
int32_t SoundRecordSize(const SoundDescription &d) {
    switch (d.version) {
    case 0: return int32_t(sizeof(SoundDescription));
    case 1: return int32_t(sizeof(SoundDescriptionV1));
    default: return 72;  // version 2
    }
}

}  // namespace

namespace qtml {

int32_t DescribedSampleRate(int32_t rate) {
    // A 16.16 rate holds at most 65535 Hz. Faster sound is described, and
    // decompressed, at the largest whole fraction of its rate that fits, so
    // that it keeps its pitch and length (96000 Hz becomes 48000 Hz).
    if (rate <= 0xFFFF) return std::max(rate, 0);
    const int32_t divisor = (rate + 0xFFFE) / 0xFFFF;  // the smallest that brings it below
    for (int32_t exact = divisor; exact <= 16; ++exact)
        if (rate % exact == 0) return rate / exact;
    return rate / divisor;
}

void BuildSampleDescription(FileMedia &media, const std::string &compressorName) {
    switch (media.mediaType) {
    case VideoMediaType: media.description = ImageDescriptionOf(media, compressorName); break;
    case SoundMediaType: media.description = SoundDescriptionOf(media); break;
    default: media.description = GenericDescriptionOf(media); break;
    }
    SetDescSize(media.description);
}

}  // namespace qtml

extern "C" {

int32_t GetMediaSampleDescriptionCount(Media theMedia) {
    qtml::FileMedia *media = qtml::AsFileMedia(theMedia);
    qtml::SetMoviesError(media ? noErr : invalidMedia);
    return media ? 1 : 0;
}

void GetMediaSampleDescription(Media theMedia, int32_t index, SampleDescriptionHandle descH) {
    qtml::FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) return qtml::SetMoviesError(invalidMedia);
    if (!descH) return qtml::SetMoviesError(paramErr);
    if (index != 1) return qtml::SetMoviesError(invalidSampleDescIndex);
    const Handle h = reinterpret_cast<Handle>(descH);
    const OSErr err = PtrToXHand(media->description.data(), h, Size(media->description.size()));
    qtml::SetMoviesError(err);
}

OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle *extension, OSType idType) {
    if (extension) *extension = nullptr;
    if (!desc || !*desc || !extension) return paramErr;
    const Handle h = reinterpret_cast<Handle>(desc);
    if (GetHandleSize(h) < Size(sizeof(SoundDescription))) return paramErr;
    std::vector<uint8_t> payload;
    if (!qtml::FindDescriptionAtom(h, size_t(SoundRecordSize(**desc)), idType, payload))
        return badFormat;
    Handle out = NewHandle(Size(payload.size()));
    if (!out) return MemError() ? MemError() : OSErr(memFullErr);
    if (!payload.empty()) std::memcpy(*out, payload.data(), payload.size());
    *extension = out;
    return noErr;
}

}  // extern "C"
