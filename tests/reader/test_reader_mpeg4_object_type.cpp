// The coding of MPEG-4 sound from its 'esds': as an extension of the sound
// description, or inside its 'wave' extension as QuickTime movie files keep
// it, with the optional fields of the ES descriptor, and no answer from a
// descriptor that is cut short or of other sound.
#include "reader/QTReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Atom(const char type[4], const Bytes &payload) {
    const uint32_t size = uint32_t(8 + payload.size());
    Bytes atom = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    for (int i = 0; i < 4; ++i) atom.push_back(uint8_t(type[i]));
    atom.insert(atom.end(), payload.begin(), payload.end());
    return atom;
}

// An 'esds' payload: version and flags, then an ES descriptor with the ES
// flags and fields given, holding a decoder configuration of `objectType`.
Bytes Esds(uint8_t objectType, uint8_t esFlags = 0, const Bytes &esFields = {}) {
    Bytes config = {0x04, 13, objectType, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes es = {0, 1, esFlags};
    es.insert(es.end(), esFields.begin(), esFields.end());
    es.insert(es.end(), config.begin(), config.end());
    Bytes payload = {0, 0, 0, 0, 0x03, 0x80, 0x80, 0x80, uint8_t(es.size())};
    payload.insert(payload.end(), es.begin(), es.end());
    return payload;
}

struct Case {
    const char *name;
    OSType format;
    OSType extensionType;  // 0: none
    Bytes extension;
    uint8_t objectType;    // expected
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Mpeg4ObjectType : public testing::TestWithParam<Case> {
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

TEST_P(Mpeg4ObjectType, ComesFromTheDescriptorsDecoderConfiguration) {
    const Case &c = GetParam();
    SoundDescriptionV1 record = {};
    record.desc.descSize = sizeof record;
    record.desc.dataFormat = c.format;
    record.desc.version = 1;
    record.desc.numChannels = 2;
    record.desc.sampleSize = 16;
    record.desc.sampleRate = UnsignedFixed(44100) << 16;
    Handle description = NewHandle(sizeof record);
    ASSERT_NE(description, nullptr);
    memcpy(*description, &record, sizeof record);
    auto sound = reinterpret_cast<SoundDescriptionHandle>(description);
    if (c.extensionType != 0) {
        Handle extension = NewHandle(Size(c.extension.size()));
        ASSERT_NE(extension, nullptr);
        memcpy(*extension, c.extension.data(), c.extension.size());
        ASSERT_EQ(AddSoundDescriptionExtension(sound, extension, c.extensionType), noErr);
        DisposeHandle(extension);
    }
    EXPECT_EQ(Mpeg4ObjectTypeOf(sound), c.objectType);
    DisposeHandle(description);
}

const OSType kMp4a = QT_FOURCC('m', 'p', '4', 'a');
const OSType kEsdsType = QT_FOURCC('e', 's', 'd', 's');
const OSType kWaveType = QT_FOURCC('w', 'a', 'v', 'e');

Bytes WaveHolding(const Bytes &esds) {
    Bytes wave = Atom("frma", {'m', 'p', '4', 'a'});
    const Bytes inner = Atom("mp4a", {0, 0, 0, 0});
    const Bytes box = Atom("esds", esds);
    const Bytes terminator = {0, 0, 0, 8, 0, 0, 0, 0};
    wave.insert(wave.end(), inner.begin(), inner.end());
    wave.insert(wave.end(), box.begin(), box.end());
    wave.insert(wave.end(), terminator.begin(), terminator.end());
    return wave;
}

Bytes CutShort(Bytes bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, Mpeg4ObjectType,
    testing::Values(
        Case{"mp3_as_an_extension", kMp4a, kEsdsType, Esds(0x6B), 0x6B},
        Case{"aac_as_an_extension", kMp4a, kEsdsType, Esds(0x40), 0x40},
        Case{"dts_inside_wave", kMp4a, kWaveType, WaveHolding(Esds(0xA9)), 0xA9},
        // Depends on another stream (2 bytes), has a URL (length, then its
        // bytes) and a clock reference stream (2 bytes).
        Case{"es_fields_before_the_configuration", kMp4a, kEsdsType,
             Esds(0x69, 0xE0, {0, 7, 3, 'a', 'b', 'c', 0, 9}), 0x69},
        Case{"configuration_cut_short", kMp4a, kEsdsType, CutShort(Esds(0x6B), 13), 0},
        Case{"descriptor_longer_than_the_extension", kMp4a, kEsdsType, CutShort(Esds(0x6B), 1), 0},
        Case{"wave_without_esds", kMp4a, kWaveType, Atom("frma", {'m', 'p', '4', 'a'}), 0},
        Case{"no_extension", kMp4a, 0, {}, 0},
        Case{"not_mpeg4_sound", QT_FOURCC('t', 'w', 'o', 's'), kEsdsType, Esds(0x6B), 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
