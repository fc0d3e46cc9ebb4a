// Which loudspeaker each channel of a sound track feeds, from the channel
// layout QuickTime gives its sound description, as one bit per speaker in
// the order the samples interleave them (WAVE's channel mask).
#include "reader/QTReader.h"

#include <bitset>
#include <cstddef>
#include <vector>

namespace {

// The bits a channel bitmap (and WAVE's mask) gives the 18 speakers it names.
constexpr uint32_t kBitmapSpeakers = (1u << 18) - 1;

// Spelled-out channels map onto the bitmap only when each is one of its
// speakers and they come in its order: then the samples interleave them as
// a bitmap's would.
uint32_t MaskOfDescriptions(const AudioChannelLayout &layout) {
    uint32_t mask = 0;
    AudioChannelLabel previous = kAudioChannelLabel_Unused;
    for (UInt32 i = 0; i < layout.mNumberChannelDescriptions; ++i) {
        const AudioChannelLabel label = layout.mChannelDescriptions[i].mChannelLabel;
        if (label < kAudioChannelLabel_Left || label > kAudioChannelLabel_TopBackRight ||
            label <= previous)
            return 0;
        mask |= 1u << (label - kAudioChannelLabel_Left);
        previous = label;
    }
    return mask;
}

uint32_t MaskOfLayout(const AudioChannelLayout &layout) {
    switch (layout.mChannelLayoutTag) {
    case kAudioChannelLayoutTag_UseChannelBitmap: return layout.mChannelBitmap & kBitmapSpeakers;
    case kAudioChannelLayoutTag_UseChannelDescriptions: return MaskOfDescriptions(layout);
    case kAudioChannelLayoutTag_Mono: return kAudioChannelBit_Center;
    case kAudioChannelLayoutTag_Stereo: return kAudioChannelBit_Left | kAudioChannelBit_Right;
    default: return 0;  // a named layout of another order, or none
    }
}

}  // namespace

uint64_t SpeakerMaskOf(SoundDescriptionHandle sound) {
    if (!sound || !*sound) return 0;
    ByteCount size = 0;
    if (QTSoundDescriptionGetPropertyInfo(sound, kQTPropertyClass_SoundDescription,
                                          kQTSoundDescriptionPropertyID_AudioChannelLayout, nullptr,
                                          &size, nullptr) != noErr ||
        size < offsetof(AudioChannelLayout, mChannelDescriptions))
        return 0;
    // Room for the descriptions the layout says it holds, aligned for them.
    std::vector<AudioChannelLayout> room(size / sizeof(AudioChannelLayout) + 1);
    ByteCount used = 0;
    if (QTSoundDescriptionGetProperty(sound, kQTPropertyClass_SoundDescription,
                                      kQTSoundDescriptionPropertyID_AudioChannelLayout,
                                      ByteCount(room.size() * sizeof(AudioChannelLayout)),
                                      room.data(), &used) != noErr)
        return 0;
    const AudioChannelLayout &layout = room.front();
    const size_t needed = offsetof(AudioChannelLayout, mChannelDescriptions) +
                          size_t(layout.mNumberChannelDescriptions) * sizeof(AudioChannelDescription);
    if (used < needed) return 0;
    const uint32_t mask = MaskOfLayout(layout);
    // A mask must name one speaker per channel.
    const int channels = (**sound).numChannels;
    return channels > 0 && int(std::bitset<32>(mask).count()) == channels ? mask : 0;
}
