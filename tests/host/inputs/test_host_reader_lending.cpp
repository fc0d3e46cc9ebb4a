// The host's own reader and raw y4m pictures: a picture decoded in the
// host's I420 layout already is lent where it lies, not copied, and stays
// whole until the next read, for even and odd sizes alike.
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "picture/I420Picture.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mediahost {
namespace {

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterHostCodecs();
    RegisterHostFormats();
}

struct SizeCase {
    int width, height;
};

class HostReaderLending : public testing::TestWithParam<SizeCase> {};

TEST_P(HostReaderLending, Y4mPicturesAreLentAndAreFfmpegsUntilTheNextRead) {
    RegisterOnce();
    const SizeCase c = GetParam();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    // Three different pictures, so that a picture read over by the next
    // one shows.
    const std::string in = testsupport::MakeFixture(
        "lent-y4m-" + size + ".y4m", "-f lavfi -i testsrc2=size=64x48:rate=25 -vf scale=" + std::to_string(c.width) + ":" + std::to_string(c.height) +
                                     " -frames:v 3 -pix_fmt yuv420p");
    const std::vector<uint8_t> expected = ffref::DecodeVideo(in);
    const size_t picture = size_t(I420PictureOf(c.width, c.height).total());
    ASSERT_EQ(expected.size(), 3 * picture);

    std::string error;
    auto input = InputSession::Open(in, HostInputFormat(), &error);
    ASSERT_NE(input, nullptr) << error;
    ASSERT_TRUE(input->OpenDecoders(true, false, &error)) << error;
    DecodedItem item;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        ASSERT_EQ(input->Next(&item, &error, true), InputSession::Read::Packet) << error;
        ASSERT_TRUE(item.is_video);
        EXPECT_NE(item.lent, nullptr);  // left in the reader's frame, not copied
        ASSERT_EQ(item.lent ? item.lent_size : item.data.size(), picture);
        EXPECT_TRUE(std::equal(item.Bytes(), item.Bytes() + picture,
                               expected.begin() + std::ptrdiff_t(n * picture)));
    }
    EXPECT_EQ(input->Next(&item, &error, true), InputSession::Read::End) << error;
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostReaderLending,
                         testing::Values(SizeCase{64, 48}, SizeCase{33, 17}, SizeCase{40, 17}),
                         [](const testing::TestParamInfo<SizeCase> &info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace mediahost
