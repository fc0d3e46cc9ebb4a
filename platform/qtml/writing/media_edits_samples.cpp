// Sample descriptions to codec parameters, sample data to packets.
#include "platform/qtml/writing/media_edits_samples.h"

#include "platform/qtml/samples/description_atoms.h"
#include "platform/qtml/qdm2/encoder.h"
#include "platform/qtml/sound/sound_codes.h"
#include "platform/qtml/compression/standard_compression_codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <vector>

namespace qtml {
namespace {

// libavformat spells a four-character code with its first character in the
// lowest byte; QuickTime in the highest.
uint32_t AvCodecTag(OSType type) { return __builtin_bswap32(type); }

bool HoldsRecord(SampleDescriptionHandle desc, size_t recordSize) {
    Handle h = reinterpret_cast<Handle>(desc);
    return h && *h && GetHandleSize(h) >= Size(recordSize) &&
           (*desc)->descSize >= int32_t(recordSize);
}

// A QDesign Music 2 description: the stream the 'wave' extension's atoms
// describe, which must be the description's own rate and channels. The
// decoders' configuration is those atoms without the terminator the file's
// 'wave' atom gets anyway.
OSErr DescribeQdm2(SampleDescriptionHandle descH, const SoundDescription &desc, CompressionInfo &info,
                   std::vector<uint8_t> &configuration) {
    if (desc.version != 1 || !HoldsRecord(descH, sizeof(SoundDescriptionV1))) return badFormat;
    std::vector<uint8_t> wave;
    if (!FindDescriptionAtom(reinterpret_cast<Handle>(descH), sizeof(SoundDescriptionV1),
                             QT_FOURCC('w', 'a', 'v', 'e'), wave))
        return badFormat;
    qdm2::StreamSettings stream;
    if (!qdm2::ReadWaveAtoms(wave.data(), wave.size(), &stream) || stream.channels != desc.numChannels ||
        stream.sampleRate != int(desc.sampleRate >> 16))
        return badFormat;
    std::memset(&info, 0, sizeof info);
    info.samplesPerPacket = qdm2::kPacketSamples;
    info.bytesPerFrame = uint16_t(stream.packetBytes);
    static constexpr uint8_t kTerminator[8] = {0, 0, 0, 8, 0, 0, 0, 0};
    if (wave.size() >= 8 && std::memcmp(wave.data() + wave.size() - 8, kTerminator, 8) == 0)
        wave.resize(wave.size() - 8);
    configuration = std::move(wave);
    return noErr;
}

OSErr SendPacket(MovieOutput &output, int slot, const uint8_t *data, uint32_t size,
                 TimeValue64 time, TimeValue64 duration, bool sync) {
    AVPacket *packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, int(size)) < 0) {
        av_packet_free(&packet);
        return memFullErr;
    }
    std::memcpy(packet->data, data, size);
    packet->pts = packet->dts = time;
    packet->duration = duration;
    if (sync) packet->flags |= AV_PKT_FLAG_KEY;
    const OSErr err = output.Write(slot, packet);
    av_packet_free(&packet);
    return err;
}

}  // namespace

OSErr DescribeVideo(SampleDescriptionHandle descH, AVCodecParameters *&parameters,
                    OSType &format) {
    if (!HoldsRecord(descH, sizeof(ImageDescription))) return badImageDescription;
    const ImageDescription desc = *reinterpret_cast<ImageDescriptionPtr>(*descH);
    const Compressor *compressor = FindCompressor(desc.cType);
    if (!compressor || desc.width <= 0 || desc.height <= 0) return badImageDescription;
    parameters = avcodec_parameters_alloc();
    if (!parameters) return memFullErr;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = StoredCodec(*compressor);
    // The compressor type itself, not another spelling of it ('h261', 'raw ').
    parameters->codec_tag = AvCodecTag(desc.cType);
    parameters->width = desc.width;
    parameters->height = desc.height;
    parameters->format = compressor->pixelFormat;
    parameters->bits_per_coded_sample = compressor->bitsPerCodedSample;
    std::vector<uint8_t> global;
    if (FindDescriptionAtom(reinterpret_cast<Handle>(descH), sizeof(ImageDescription),
                            compressor->configurationAtom, global) &&
        !global.empty()) {
        // The muxer writes such a codec's configuration as it stands: the
        // atom's size and type go in front.
        if (compressor->configurationIsAtom) {
            const uint32_t size = uint32_t(global.size() + 8), type = compressor->configurationAtom;
            const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                       uint8_t(size),       uint8_t(type >> 24), uint8_t(type >> 16),
                                       uint8_t(type >> 8),  uint8_t(type)};
            global.insert(global.begin(), header, header + 8);
        }
        parameters->extradata =
            static_cast<uint8_t *>(av_mallocz(global.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!parameters->extradata) {
            avcodec_parameters_free(&parameters);
            return memFullErr;
        }
        std::memcpy(parameters->extradata, global.data(), global.size());
        parameters->extradata_size = int(global.size());
    }
    // The pixels' shape, two big-endian 32-bit spacings as the file has them.
    std::vector<uint8_t> pasp;
    if (FindDescriptionAtom(reinterpret_cast<Handle>(descH), sizeof(ImageDescription),
                            kPixelAspectRatioImageDescriptionExtension, pasp) &&
        pasp.size() == sizeof(PixelAspectRatioImageDescriptionExtension)) {
        const uint32_t hSpacing = AV_RB32(pasp.data()), vSpacing = AV_RB32(pasp.data() + 4);
        if (hSpacing > 0 && vSpacing > 0 && hSpacing <= INT32_MAX && vSpacing <= INT32_MAX)
            parameters->sample_aspect_ratio = AVRational{int(hSpacing), int(vSpacing)};
    }
    std::vector<uint8_t> colr;
    if (FindDescriptionAtom(reinterpret_cast<Handle>(descH), sizeof(ImageDescription),
                            kColorInfoImageDescriptionExtension, colr) &&
        colr.size() >= sizeof(NCLCColorInfoImageDescriptionExtension) &&
        AV_RB32(colr.data()) == kVideoColorInfoImageDescriptionExtensionType) {
        parameters->color_primaries = AVColorPrimaries(AV_RB16(colr.data() + 4));
        parameters->color_trc = AVColorTransferCharacteristic(AV_RB16(colr.data() + 6));
        parameters->color_space = AVColorSpace(AV_RB16(colr.data() + 8));
    }
    format = desc.cType;
    return noErr;
}

OSErr DescribeSound(SampleDescriptionHandle descH, AVCodecParameters *&parameters,
                    SoundLayout &layout) {
    if (!HoldsRecord(descH, sizeof(SoundDescription))) return badFormat;
    const SoundDescription desc = *reinterpret_cast<SoundDescriptionPtr>(*descH);
    // The code's own row: the width is checked below.
    const SoundFormatRow *stored = FindSoundFormat(desc.dataFormat, 0);
    if (stored && stored->writtenBits < 0) stored = nullptr;
    const int sampleRate = int(desc.sampleRate >> 16);
    if (!stored || desc.numChannels <= 0 || sampleRate <= 0) return badFormat;
    const bool pcm16 = stored->writtenBits == 16;
    if (pcm16 && desc.sampleSize != 16) return badFormat;
    CompressionInfo info;
    std::vector<uint8_t> configuration;
    uint32_t priming = 0;
    if (desc.dataFormat == kQDesign2Compression) {
        // Its geometry and the decoders' configuration are the stream's:
        // the 'wave' atoms the converter gave.
        if (OSErr err = DescribeQdm2(descH, desc, info, configuration)) return err;
        priming = qdm2::kEncoderDelay;
    } else if (OSErr err = GetCompressionInfo(fixedCompression, desc.dataFormat, desc.numChannels,
                                              desc.sampleSize, &info)) {
        return err;
    }
    parameters = avcodec_parameters_alloc();
    if (!parameters) return memFullErr;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AVCodecID(stored->codec);
    parameters->codec_tag = AvCodecTag(desc.dataFormat);
    av_channel_layout_default(&parameters->ch_layout, desc.numChannels);
    parameters->sample_rate = sampleRate;
    parameters->bits_per_coded_sample = stored->writtenBits;
    parameters->block_align = info.bytesPerFrame;
    if (info.samplesPerPacket > 1) parameters->frame_size = info.samplesPerPacket;
    if (!configuration.empty()) {
        parameters->extradata = static_cast<uint8_t *>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!parameters->extradata) {
            avcodec_parameters_free(&parameters);
            return memFullErr;
        }
        std::memcpy(parameters->extradata, configuration.data(), configuration.size());
        parameters->extradata_size = int(configuration.size());
    }
    layout.priming = priming;
    layout.format = desc.dataFormat;
    layout.channels = desc.numChannels;
    layout.samplesPerPacket = info.samplesPerPacket;
    layout.bytesPerFrame = info.bytesPerFrame;
    return noErr;
}

OSErr WriteVideoSample(MovieOutput &output, int slot, const uint8_t *data, uint32_t size,
                       TimeValue64 time, TimeValue64 duration, bool sync) {
    return SendPacket(output, slot, data, size, time, duration, sync);
}

OSErr WriteSoundSamples(MovieOutput &output, int slot, const SoundLayout &layout,
                        const uint8_t *data, uint32_t size, TimeValue64 time,
                        TimeValue64 durationPerSample, uint32_t count) {
    if (count == 0 || layout.samplesPerPacket == 0 || count % layout.samplesPerPacket != 0)
        return paramErr;
    const uint32_t frames = count / layout.samplesPerPacket;
    if (uint64_t(frames) * layout.bytesPerFrame != size) return paramErr;
    if (layout.samplesPerPacket == 1)
        return SendPacket(output, slot, data, size, time, TimeValue64(count) * durationPerSample,
                          true);
    // Packetized formats go one packet per frame, as their decoders take them;
    // the priming before the track's start.
    const TimeValue64 packetDuration = TimeValue64(layout.samplesPerPacket) * durationPerSample;
    const TimeValue64 start = time - TimeValue64(layout.priming) * durationPerSample;
    for (uint32_t i = 0; i < frames; ++i) {
        if (OSErr err = SendPacket(output, slot, data + size_t(i) * layout.bytesPerFrame,
                                   layout.bytesPerFrame, start + TimeValue64(i) * packetDuration,
                                   packetDuration, true))
            return err;
    }
    return noErr;
}

}  // namespace qtml
