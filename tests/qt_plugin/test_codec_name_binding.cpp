// The names users give convert --vcodec/--acodec for the qt output, walked as
// the conversion walks them: the host's id for the name (the qt format's own
// default where the name stands for it), then the module's format code for
// that id, which is the code the movie stores.
#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "bridge/writer_bridge.h"
#include "hostav/host_framework.h"
#include "tests/qt_plugin/module_setup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string FourCC(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

// The qt output as the module registers it (nullptr if it does not).
const AVOutputFormat *QtOutput() {
    qtplugin_test::RegisterModuleOnce();
    return av_find_output_format("qt");
}

// Every name of a list has a row, every row a name: a name added to the
// command line without a stored code (or the reverse) fails here.
void ExpectEveryNameStores(const std::vector<mediahost::CodecName> &names,
                           const std::map<std::string, std::string> &stored,
                           bool (*idFor)(const AVOutputFormat &, const std::string &, int *),
                           uint32_t (*formatFor)(int32_t)) {
    const AVOutputFormat *qt = QtOutput();
    ASSERT_NE(qt, nullptr);
    std::map<std::string, std::string> left = stored;
    for (const mediahost::CodecName &n : names) {
        int id = 0;
        ASSERT_TRUE(idFor(*qt, n.name, &id)) << n.name;
        const auto row = left.find(n.name);
        if (row == left.end()) {
            ADD_FAILURE() << n.name << " has no row; it stores '" << FourCC(formatFor(id)) << "'";
            continue;
        }
        EXPECT_EQ(FourCC(formatFor(id)), row->second) << n.name << " (host id " << id << ")";
        left.erase(row);
    }
    for (const auto &row : left) ADD_FAILURE() << row.first << " is no longer a name";
}

TEST(CodecNameBinding, EveryVideoNameStoresItsFormatCode) {
    const std::map<std::string, std::string> stored = {
        {"y420", "y420"}, {"raw", "raw "},    {"jpeg", "jpeg"}, {"mjpa", "mjpa"},
        {"mjpb", "mjpb"}, {"h261", "h261"},   {"h263", "h263"}, {"svq1", "SVQ1"},
        {"svq3", "SVQ3"}, {"cinepak", "cvid"}, {"mp4v", "mp4v"},
    };
    ExpectEveryNameStores(mediahost::VideoCodecNames(), stored, mediahost::VideoCodecId,
                          qt_video_fourcc);
}

TEST(CodecNameBinding, EverySoundNameStoresItsFormatCode) {
    const std::map<std::string, std::string> stored = {
        {"twos", "twos"}, {"sowt", "sowt"}, {"ulaw", "ulaw"}, {"alaw", "alaw"},
        {"mac3", "MAC3"}, {"mac6", "MAC6"}, {"qdm2", "QDM2"},
    };
    ExpectEveryNameStores(mediahost::AudioCodecNames(), stored, mediahost::AudioCodecId,
                          qt_audio_fourcc);
}

}  // namespace
