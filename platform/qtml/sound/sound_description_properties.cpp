// QTSoundDescriptionGetPropertyInfo and QTSoundDescriptionGetProperty: the
// channel layout of a sound description, from its 'chan' extension, else
// from its channel count (one channel is mono, two are stereo; more are of
// no known layout).
#include "platform/qtml/sound/channel_layout_atom.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Length of a layout with no channel descriptions: the three 32-bit fields before the array, 12
// bytes. sizeof would also count the one description the struct declares.
constexpr size_t kLayoutHeader = offsetof(AudioChannelLayout, mChannelDescriptions);

bool IsChannelLayout(QTPropertyClass propertyClass, QTPropertyID id) {
    return propertyClass == kQTPropertyClass_SoundDescription &&
           id == kQTSoundDescriptionPropertyID_AudioChannelLayout;
}

// Both property calls build the layout here, so the size the first reports is the size the second
// needs while the description stays unchanged. The size check comes first because numChannels is
// read straight from the handle.
OSStatus LayoutOf(SoundDescriptionHandle desc, std::vector<uint8_t> &layout) {
    if (!desc || !*desc || GetHandleSize(reinterpret_cast<Handle>(desc)) < Size(sizeof(SoundDescription)))
        return paramErr;
    Handle extension = nullptr;
    if (GetSoundDescriptionExtension(desc, &extension, qtml::kChannelLayoutAtom) == noErr && extension) {
        // The bytes are copied out so that the handle can be disposed before parsing, and neither
        // outcome of the parse has to free it.
        const std::vector<uint8_t> payload(reinterpret_cast<uint8_t *>(*extension),
                                           reinterpret_cast<uint8_t *>(*extension) +
                                               GetHandleSize(extension));
        DisposeHandle(extension);
        // A payload that does not parse is no error: the channel count decides instead, and the
        // assign below replaces anything left in the vector.
        if (qtml::ParseChannelLayoutPayload(payload, layout)) return noErr;
    }
    const int16_t channels = (**desc).numChannels;
    AudioChannelLayout head = {};
    // The unknown tag carries the channel count in its low 16 bits: 6 channels give 0xFFFF0006.
    head.mChannelLayoutTag = channels == 1   ? kAudioChannelLayoutTag_Mono
                             : channels == 2 ? kAudioChannelLayoutTag_Stereo
                                             : kAudioChannelLayoutTag_Unknown | uint16_t(channels);
    layout.assign(kLayoutHeader, 0);
    std::memcpy(layout.data(), &head, kLayoutHeader);
    return noErr;
}

}  // namespace

extern "C" {

OSStatus QTSoundDescriptionGetPropertyInfo(SoundDescriptionHandle inDesc, QTPropertyClass inPropClass,
                                           QTPropertyID inPropID, QTPropertyValueType *outPropType,
                                           ByteCount *outPropValueSize, UInt32 *outPropertyFlags) {
    // Checked before the description, so another property gets this error even when the handle is
    // null.
    if (!IsChannelLayout(inPropClass, inPropID)) return kQTPropertyNotSupportedErr;
    std::vector<uint8_t> layout;
    const OSStatus err = LayoutOf(inDesc, layout);
    if (err != noErr) return err;
    if (outPropType) *outPropType = kQTSoundDescriptionPropertyID_AudioChannelLayout;
    if (outPropValueSize) *outPropValueSize = ByteCount(layout.size());
    if (outPropertyFlags) *outPropertyFlags = kComponentPropertyFlagCanGetNow;
    return noErr;
}

OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle inDesc, QTPropertyClass inPropClass,
                                       QTPropertyID inPropID, ByteCount inPropValueSize,
                                       QTPropertyValuePtr outPropValueAddress,
                                       ByteCount *outPropValueSizeUsed) {
    if (!IsChannelLayout(inPropClass, inPropID)) return kQTPropertyNotSupportedErr;
    std::vector<uint8_t> layout;
    const OSStatus err = LayoutOf(inDesc, layout);
    if (err != noErr) return err;
    // A short buffer is refused whole, with nothing written. A larger one is accepted, and the
    // bytes past the layout stay untouched.
    if (!outPropValueAddress || inPropValueSize < layout.size()) return paramErr;
    std::memcpy(outPropValueAddress, layout.data(), layout.size());
    if (outPropValueSizeUsed) *outPropValueSizeUsed = ByteCount(layout.size());
    return noErr;
}

}  // extern "C"
