// The speakers of a sound description's channels, from the channel layout
// QuickTime gives for it: a bitmap, spelled-out channels in the bitmap's
// order, or the usual layout of one or two channels. Anything the samples
// would have to be reordered for, or that names too few or too many
// speakers, is no mask.
#include "reader/QTReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class SpeakerMask : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeQTML(0), noErr);
        ASSERT_EQ(EnterMovies(), noErr);
    }
    void TearDown() override {
        ExitMovies();
        TerminateQTML();
    }
};

void PutBig32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// A 'chan' payload as a file holds it: version and flags, tag, bitmap, and
// one description (label, flags, three coordinates) per label.
std::vector<uint8_t> ChannelLayoutAtom(uint32_t tag, uint32_t bitmap,
                                       const std::vector<uint32_t> &labels) {
    std::vector<uint8_t> payload;
    PutBig32(payload, 0);
    PutBig32(payload, tag);
    PutBig32(payload, bitmap);
    PutBig32(payload, uint32_t(labels.size()));
    for (uint32_t label : labels) {
        PutBig32(payload, label);
        for (int i = 0; i < 4; ++i) PutBig32(payload, 0);
    }
    return payload;
}

std::vector<uint8_t> WithoutLastBytes(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// A version 1 sound description of `channels`, with a 'chan' extension of
// `chan` when it is not empty.
SoundDescriptionHandle Description(int16_t channels, const std::vector<uint8_t> &chan) {
    Handle h = NewHandleClear(Size(sizeof(SoundDescriptionV1)));
    auto desc = reinterpret_cast<SoundDescriptionHandle>(h);
    (*desc)->descSize = int32_t(sizeof(SoundDescriptionV1));
    (*desc)->dataFormat = QT_FOURCC('s', 'o', 'w', 't');
    (*desc)->version = 1;
    (*desc)->numChannels = channels;
    (*desc)->sampleSize = 16;
    if (!chan.empty()) {
        Handle extension = NewHandle(Size(chan.size()));
        memcpy(*extension, chan.data(), chan.size());
        EXPECT_EQ(AddSoundDescriptionExtension(desc, extension, QT_FOURCC('c', 'h', 'a', 'n')), noErr);
        DisposeHandle(extension);
    }
    return desc;
}

TEST_F(SpeakerMask, FromTheLayoutOfTheDescription) {
    constexpr uint32_t kBitmap = kAudioChannelLayoutTag_UseChannelBitmap;
    constexpr uint32_t kDescriptions = kAudioChannelLayoutTag_UseChannelDescriptions;
    struct Case {
        const char *name;
        int16_t channels;
        std::vector<uint8_t> chan;  // empty: no 'chan' extension
        uint64_t mask;
    };
    const Case cases[] = {
        {"5.1 with side speakers as a bitmap", 6, ChannelLayoutAtom(kBitmap, 0x60F, {}), 0x60F},
        {"7.1 as a bitmap", 8, ChannelLayoutAtom(kBitmap, 0x63F, {}), 0x63F},
        {"a bitmap of fewer speakers than channels", 6, ChannelLayoutAtom(kBitmap, 0x1F, {}), 0},
        {"speakers spelled out in the bitmap's order", 6,
         ChannelLayoutAtom(kDescriptions, 0, {1, 2, 3, 4, 5, 6}), 0x3F},
        {"speakers spelled out in another order", 3, ChannelLayoutAtom(kDescriptions, 0, {1, 3, 2}), 0},
        {"a speaker the bitmap does not name", 2,
         ChannelLayoutAtom(kDescriptions, 0, {1, kAudioChannelLabel_Unknown}), 0},
        {"a layout of another order, by its tag", 6, ChannelLayoutAtom((121u << 16) | 6, 0, {}), 0},
        // A damaged layout is none: two channels are then stereo.
        {"a layout that counts more descriptions than it holds", 2,
         WithoutLastBytes(ChannelLayoutAtom(kDescriptions, 0, {2, 1}), 4), 0x3},
        {"mono without a layout", 1, {}, 0x4},
        {"stereo without a layout", 2, {}, 0x3},
        {"six channels without a layout", 6, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundDescriptionHandle desc = Description(c.channels, c.chan);
        EXPECT_EQ(SpeakerMaskOf(desc), c.mask);
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }
}

TEST_F(SpeakerMask, OtherPropertiesAreNotSupported) {
    SoundDescriptionHandle desc = Description(2, {});
    ByteCount size = 0;
    EXPECT_EQ(QTSoundDescriptionGetPropertyInfo(desc, kQTPropertyClass_SoundDescription,
                                                QT_FOURCC('x', 'x', 'x', 'x'), nullptr, &size, nullptr),
              kQTPropertyNotSupportedErr);
    // A buffer too small for the layout is refused, not overrun.
    AudioChannelLayout layout = {};
    EXPECT_NE(QTSoundDescriptionGetProperty(desc, kQTPropertyClass_SoundDescription,
                                            kQTSoundDescriptionPropertyID_AudioChannelLayout, 4,
                                            &layout, nullptr),
              noErr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

}  // namespace
