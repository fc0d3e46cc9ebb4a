#include "platform/qtml/qdm2/converter.h"

#include "platform/qtml/qdm2/encoder.h"
#include "platform/qtml/sound/sound_converter_extensions.h"

#include <cstring>

namespace qtml {
namespace {

using qdm2::Encoder;
using qdm2::StreamSettings;

// Packets a conversion may give beyond those of the frames it is handed:
// the encoder holds the sound of two packets and a little more back.
constexpr uint32_t kHeldPackets = 3;
constexpr int kBytesPerSample = 2;

class Qdm2Converter : public OpaqueSoundConverter {
public:
    explicit Qdm2Converter(const StreamSettings &settings) : settings_(settings) {}

    OSErr SetInfo(OSType selector, void *info) override {
        if (!info) return paramErr;
        switch (selector) {
        case siCompressionChannels:
            // The converter does not mix: the stored channels are the input's.
            return *static_cast<int16_t *>(info) == settings_.channels ? OSErr(noErr) : OSErr(paramErr);
        case siCompressionParams:
            return TakeParameters(static_cast<const uint8_t *>(info));
        case kCompressionBitRateSelector: {
            if (SoundConvertersAsQuickTime7()) return siUnknownInfoType;
            if (encoder_) return paramErr;  // fixed once the conversion began
            StreamSettings chosen;
            if (!qdm2::ChooseSettings(settings_.sampleRate, settings_.channels,
                                      int(*static_cast<uint32_t *>(info)), &chosen))
                return paramErr;
            settings_ = chosen;
            return noErr;
        }
        default:
            return siUnknownInfoType;
        }
    }

    OSErr GetInfo(OSType selector, void *info) override {
        if (!info) return paramErr;
        switch (selector) {
        case siCompressionFactor: {
            CompressionInfo &c = *static_cast<CompressionInfo *>(info);
            std::memset(&c, 0, sizeof c);
            c.recordSize = int32_t(sizeof c);
            c.format = kQDesign2Compression;
            c.compressionID = variableCompression;
            c.samplesPerPacket = qdm2::kPacketSamples;
            c.bytesPerPacket = uint16_t(settings_.packetBytes / settings_.channels);
            c.bytesPerFrame = uint16_t(settings_.packetBytes);
            c.bytesPerSample = kBytesPerSample;
            return noErr;
        }
        case siCompressionParams: {
            const std::vector<uint8_t> atoms = qdm2::WaveAtoms(settings_);
            Handle h = NewHandle(Size(atoms.size()));
            if (!h) return memFullErr;
            std::memcpy(*h, atoms.data(), atoms.size());
            *static_cast<Handle *>(info) = h;
            return noErr;
        }
        default:
            return siUnknownInfoType;
        }
    }

    OSErr GetBufferSizes(uint32_t target, uint32_t *inputFrames, uint32_t *inputBytes,
                         uint32_t *outputBytes) override {
        if (!inputFrames || !inputBytes || !outputBytes) return paramErr;
        const uint32_t frameBytes = uint32_t(settings_.channels) * kBytesPerSample;
        const uint32_t packetInputBytes = qdm2::kPacketSamples * frameBytes;
        // Whole frames, of which the whole packets are converted at a time.
        if (target % frameBytes != 0 || target < packetInputBytes) return paramErr;
        *inputFrames = target / packetInputBytes * qdm2::kPacketSamples;
        *inputBytes = *inputFrames * frameBytes;
        *outputBytes = (*inputFrames / qdm2::kPacketSamples + kHeldPackets) * uint32_t(settings_.packetBytes);
        return noErr;
    }

    OSErr BeginConversion() override {
        encoder_ = std::make_unique<Encoder>(settings_);
        return noErr;
    }

    OSErr ConvertBuffer(const void *input, uint32_t frames, void *output, uint32_t *outputFrames,
                        uint32_t *outputBytes) override {
        if (!outputFrames || !outputBytes || (frames && (!input || !output))) return paramErr;
        if (!encoder_) return paramErr;
        encoder_->Add(static_cast<const int16_t *>(input), frames);
        return Drain(output, outputFrames, outputBytes);
    }

    OSErr EndConversion(void *output, uint32_t *outputFrames, uint32_t *outputBytes) override {
        if (!outputFrames || !outputBytes) return paramErr;
        *outputFrames = *outputBytes = 0;
        if (!encoder_) return noErr;
        encoder_->Finish();
        if (encoder_->ReadyPackets() > 0 && !output) return paramErr;
        return Drain(output, outputFrames, outputBytes);
    }

private:
    // Parameters as GetInfo gives them (this converter's own atoms): a
    // stream of the same rate and channels, whose packet size is taken.
    OSErr TakeParameters(const uint8_t *atoms) {
        const std::vector<uint8_t> mine = qdm2::WaveAtoms(settings_);
        // The atoms are read one header at a time, never past the list's end.
        size_t size = 0;
        while (size + 8 <= mine.size()) {
            const uint32_t atomSize = uint32_t(atoms[size]) << 24 | uint32_t(atoms[size + 1]) << 16 |
                                      uint32_t(atoms[size + 2]) << 8 | atoms[size + 3];
            if (atomSize < 8 || size + atomSize > mine.size()) return paramErr;
            const bool terminator = atomSize == 8 && std::memcmp(atoms + size + 4, "\0\0\0\0", 4) == 0;
            size += atomSize;
            if (terminator) break;
        }
        StreamSettings taken;
        if (!qdm2::ReadWaveAtoms(atoms, size, &taken) || taken.sampleRate != settings_.sampleRate ||
            taken.channels != settings_.channels || taken.packetBytes % taken.channels != 0)
            return paramErr;
        if (encoder_ && taken.packetBytes != settings_.packetBytes) return paramErr;
        settings_ = taken;
        return noErr;
    }

    OSErr Drain(void *output, uint32_t *outputFrames, uint32_t *outputBytes) {
        uint8_t *out = static_cast<uint8_t *>(output);
        uint32_t packets = 0;
        while (encoder_->ReadyPackets() > 0) {
            encoder_->TakePacket(out + size_t(packets) * size_t(settings_.packetBytes));
            ++packets;
        }
        *outputFrames = packets;
        *outputBytes = packets * uint32_t(settings_.packetBytes);
        return noErr;
    }

    StreamSettings settings_;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace

OSErr OpenQdm2Encoder(const SoundComponentData &input, const SoundComponentData &output,
                      std::unique_ptr<OpaqueSoundConverter> &converter) {
    StreamSettings settings;
    if (!qdm2::ChooseSettings(int(input.sampleRate >> 16), input.numChannels, 0, &settings))
        return paramErr;
    if (output.sampleSize != 16 && output.sampleSize != 0) return paramErr;
    converter = std::make_unique<Qdm2Converter>(settings);
    return noErr;
}

}  // namespace qtml
