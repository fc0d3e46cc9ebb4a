// 'SVQ3' through the Standard Compression component: the image description
// carries the sequence header in an 'SMI ' extension, and the movie file
// keeps that extension in the sample entry where libavformat's and
// GStreamer's demuxers look for it.
#include "tests/common/running/test_support.h"
#include "tests/qtml/support/write_support.h"

#include "platform/qtml/svq3/sequence_header.h"
#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr OSType kSmi = QT_FOURCC('S', 'M', 'I', ' ');

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The extension atoms after the 86-byte record of the file's 'SVQ3' sample
// entry, as (type, payload); empty when there is no such entry.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleEntryAtoms(
    const std::vector<uint8_t> &file) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> atoms;
    for (size_t at = 4; at + 4 <= file.size(); ++at) {
        if (std::memcmp(&file[at], "SVQ3", 4) != 0 || at < 16 ||
            std::memcmp(&file[at - 16], "stsd", 4) != 0)
            continue;
        const size_t entry = at - 4, end = entry + Big32(&file[entry]);
        for (size_t a = entry + 86; a + 8 <= end && end <= file.size();) {
            const uint32_t size = Big32(&file[a]);
            if (size < 8 || a + size > end) break;
            atoms.emplace_back(std::string(reinterpret_cast<const char *>(&file[a + 4]), 4),
                               std::vector<uint8_t>(&file[a + 8], &file[a + size]));
            a += size;
        }
        break;
    }
    return atoms;
}

class WriteSorenson3 : public testing::Test {
protected:
    wtest::QuickTimeStarted started_;
};

TEST_F(WriteSorenson3, TheSequenceHeaderTravelsInAnSmiExtension) {
    struct Size {
        int width, height;
    };
    // A size the header names by a code and one it gives in full.
    for (const Size s : {Size{176, 144}, Size{98, 54}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const std::string path = wtest::OutputPath("svq3_smi.mov");
        wtest::NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        wtest::VideoTrack video;
        ASSERT_EQ(video.Begin(movie.movie, kSorenson3CodecType, s.width, s.height, 600, 24), noErr);

        const std::vector<uint8_t> header = qtml::svq3::SequenceHeaderAtom(s.width, s.height);
        Handle extension = nullptr;
        ASSERT_EQ(GetImageDescriptionExtension(video.description, &extension, int32_t(kSmi), 1),
                  noErr);
        const auto *bytes = reinterpret_cast<const uint8_t *>(*extension);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + GetHandleSize(extension)), header);
        DisposeHandle(extension);

        const std::vector<uint8_t> picture(size_t(s.width) * s.height * 2, 128);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(video.Write(picture.data()), noErr);
        ASSERT_EQ(video.End(), noErr);
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);

        const auto atoms = SampleEntryAtoms(testsupport::ReadFile(path));
        ASSERT_FALSE(atoms.empty());
        EXPECT_EQ(atoms[0].first, "SMI ");
        EXPECT_EQ(atoms[0].second, header);
    }
}

}  // namespace
