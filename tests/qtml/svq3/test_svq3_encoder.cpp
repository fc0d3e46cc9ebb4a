// The Sorenson Video 3 encoder against libavcodec's decoder (the one ffmpeg
// and GStreamer's avdec_svq3 use), in process: every picture decodes, and
// decodes to exactly the encoder's own reconstruction, over long runs of
// predicted pictures, at every quantiser, at the picture sizes the format
// holds, whatever the number of threads.
#include "tests/common/running/test_support.h"

#include "platform/qtml/svq3/encoder.h"
#include "platform/qtml/svq3/sequence_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qtml::svq3::Encoder;
using qtml::svq3::EncoderSettings;

// Full-range 4:2:0 pictures (the range the format's decoders give out) of a
// lavfi source, made by ffmpeg.
struct Clip {
    std::string name;  // fixture file
    std::string source;  // lavfi graph
    int width, height, frames;
};

std::vector<uint8_t> Pictures(const Clip &c) {
    const std::string path = testsupport::MakeFixture(
        c.name, "-f lavfi -i \"" + c.source + "\" -frames:v " + std::to_string(c.frames) +
                    " -pix_fmt yuvj420p -f rawvideo");
    return testsupport::ReadFile(path);
}

// libavcodec's decoder, set up from the encoder's 'SMI ' payload as the
// QuickTime demuxers hand it over (the atom with its size and type).
class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t> &smiPayload) {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_SVQ3);
        context_ = avcodec_alloc_context3(codec);
        const size_t size = smiPayload.size() + 8;
        context_->extradata = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                   uint8_t(size), 'S', 'M', 'I', ' '};
        std::memcpy(context_->extradata, header, 8);
        std::memcpy(context_->extradata + 8, smiPayload.data(), smiPayload.size());
        context_->extradata_size = int(size);
        context_->thread_count = 1;
        opened_ = avcodec_open2(context_, codec, nullptr) == 0;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~Decoder() {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    bool Opened() const { return opened_; }
    const AVCodecContext *Context() const { return context_; }

    // The picture of one frame, or null with the reason in `error`.
    const AVFrame *Decode(const std::vector<uint8_t> &frame, std::string &error) {
        av_packet_unref(packet_);
        if (av_new_packet(packet_, int(frame.size())) < 0) return nullptr;
        std::memcpy(packet_->data, frame.data(), frame.size());
        av_frame_unref(frame_);
        if (avcodec_send_packet(context_, packet_) < 0) {
            error = "the decoder refused the frame";
            return nullptr;
        }
        if (avcodec_receive_frame(context_, frame_) < 0) {
            error = "no picture came out of the frame";
            return nullptr;
        }
        return frame_;
    }

private:
    AVCodecContext *context_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    bool opened_ = false;
};

// The first sample that differs between the decoded picture and the
// reconstruction, or "" when none does.
std::string FirstDifference(const AVFrame &decoded, const qtml::svq3::Picture &reconstruction,
                            int width, int height) {
    const qtml::svq3::Plane *planes[3] = {&reconstruction.y, &reconstruction.cb, &reconstruction.cr};
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (width + 1) / 2 : width, h = p ? (height + 1) / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int got = decoded.data[p][y * decoded.linesize[p] + x];
                const int own = planes[p]->Row(y)[x];
                if (got != own)
                    return "plane " + std::to_string(p) + " at " + std::to_string(x) + "," +
                           std::to_string(y) + ": decoded " + std::to_string(got) +
                           ", reconstructed " + std::to_string(own);
            }
    }
    return "";
}

struct Coded {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> keys;
    std::vector<uint8_t> sequenceHeader;
    std::vector<uint8_t> pictures;  // the reconstructions, planes packed
};

void AppendPicture(const qtml::svq3::Picture &picture, int width, int height,
                   std::vector<uint8_t> &out) {
    const qtml::svq3::Plane *planes[3] = {&picture.y, &picture.cb, &picture.cr};
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (width + 1) / 2 : width, h = p ? (height + 1) / 2 : height;
        for (int y = 0; y < h; ++y) out.insert(out.end(), planes[p]->Row(y), planes[p]->Row(y) + w);
    }
}

// Codes the clip, decoding each frame as it comes and comparing it with the
// encoder's picture.
Coded CodeAndCompare(const Clip &clip, EncoderSettings settings) {
    Coded coded;
    const std::vector<uint8_t> pictures = Pictures(clip);
    const int cw = (clip.width + 1) / 2, ch = (clip.height + 1) / 2;
    const size_t lumaBytes = size_t(clip.width) * clip.height, chromaBytes = size_t(cw) * ch;
    const size_t pictureBytes = lumaBytes + 2 * chromaBytes;
    EXPECT_EQ(pictures.size(), pictureBytes * size_t(clip.frames));
    settings.width = clip.width;
    settings.height = clip.height;
    Encoder encoder(settings);
    coded.sequenceHeader = encoder.SequenceHeader();
    Decoder decoder(encoder.SequenceHeader());
    EXPECT_TRUE(decoder.Opened());
    if (!decoder.Opened()) return coded;
    for (size_t at = 0; at + pictureBytes <= pictures.size(); at += pictureBytes) {
        const int index = int(at / pictureBytes);
        const uint8_t *planes[3] = {&pictures[at], &pictures[at + lumaBytes],
                                    &pictures[at + lumaBytes + chromaBytes]};
        const int strides[3] = {clip.width, cw, cw};
        std::vector<uint8_t> frame;
        bool key = false;
        EXPECT_EQ(encoder.CompressPlanar(planes, strides, frame, key), noErr) << "picture " << index;
        std::string error;
        const AVFrame *decoded = decoder.Decode(frame, error);
        if (!decoded) {
            ADD_FAILURE() << "picture " << index << ": " << error;
            return coded;
        }
        EXPECT_EQ(decoded->width, clip.width);
        EXPECT_EQ(decoded->height, clip.height);
        EXPECT_EQ(decoded->key_frame != 0, key) << "picture " << index;
        const std::string difference =
            FirstDifference(*decoded, encoder.Reconstruction(), clip.width, clip.height);
        if (!difference.empty()) {
            ADD_FAILURE() << "picture " << index << " differs, " << difference;
            return coded;
        }
        coded.frames.push_back(std::move(frame));
        coded.keys.push_back(key);
        AppendPicture(encoder.Reconstruction(), clip.width, clip.height, coded.pictures);
    }
    return coded;
}

struct ReconstructionCase {
    const char *name;
    Clip clip;
    int quantiser;  // -1: the quality's
    CodecQ quality;
    int keyInterval;
};
void PrintTo(const ReconstructionCase &c, std::ostream *os) { *os << c.name; }

class Svq3Reconstruction : public testing::TestWithParam<ReconstructionCase> {};

TEST_P(Svq3Reconstruction, EveryPictureDecodesToTheEncodersOwn) {
    const ReconstructionCase &c = GetParam();
    EncoderSettings settings;
    settings.quantiser = c.quantiser;
    settings.quality = c.quality;
    settings.keyInterval = c.keyInterval;
    settings.threads = 3;
    const Coded coded = CodeAndCompare(c.clip, settings);
    ASSERT_EQ(coded.frames.size(), size_t(c.clip.frames));
    for (int i = 0; i < c.clip.frames; ++i)
        EXPECT_EQ(coded.keys[size_t(i)], i % c.keyInterval == 0) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Svq3Reconstruction,
    testing::Values(
        // 300 predicted pictures after one key picture: a zoom, and the test
        // pattern's moving band, bars and noise, with no drift.
        ReconstructionCase{"zoom_300_pictures",
                           {"svq3-zoom-96x64.yuv", "mandelbrot=s=96x64:r=25", 96, 64, 300},
                           -1, codecNormalQuality, 300},
        ReconstructionCase{"pattern_300_pictures",
                           {"svq3-pattern-128x96.yuv", "testsrc2=s=128x96:r=25", 128, 96, 300},
                           -1, codecNormalQuality, 300},
        // Key pictures only, of smooth detail: every intra prediction, the
        // plane among them.
        ReconstructionCase{"key_pictures_only",
                           {"svq3-zoom-176x144.yuv", "mandelbrot=s=176x144:r=25", 176, 144, 8},
                           -1, codecNormalQuality, 1},
        // Content that leaves the picture: vectors reach past its edges.
        ReconstructionCase{"scrolling_out_of_the_picture",
                           {"svq3-scroll-80x48.yuv",
                            "testsrc2=s=80x48:r=25,scroll=h=0.09:v=-0.07", 80, 48, 60},
                           -1, codecHighQuality, 60},
        // Noise at the finest quantiser: the largest levels.
        ReconstructionCase{"noise_at_quantiser_0",
                           {"svq3-noise-48x32.yuv", "testsrc2=s=48x32:r=25,noise=alls=100:allf=t+u",
                            48, 32, 12},
                           0, codecNormalQuality, 6},
        // Frames of over 64 KiB: the slice's length takes three bytes.
        ReconstructionCase{"frames_past_64_kib",
                           {"svq3-noise-256x192.yuv",
                            "testsrc2=s=256x192:r=25,noise=alls=100:allf=t+u", 256, 192, 3},
                           0, codecNormalQuality, 2},
        // Flat pictures: skipped macroblocks only.
        ReconstructionCase{"still_grey",
                           {"svq3-grey-64x32.yuv", "color=c=gray:s=64x32:r=25", 64, 32, 10},
                           -1, codecNormalQuality, 30},
        // The quality's ends.
        ReconstructionCase{"lowest_quality",
                           {"svq3-pattern-64x48.yuv", "testsrc2=s=64x48:r=25", 64, 48, 20},
                           -1, codecMinQuality, 8},
        ReconstructionCase{"highest_quality",
                           {"svq3-pattern-64x48.yuv", "testsrc2=s=64x48:r=25", 64, 48, 20},
                           -1, codecMaxQuality, 8},
        // Sizes of no whole macroblock, down to one pixel, and the widest.
        ReconstructionCase{"one_pixel",
                           {"svq3-1x1.yuv", "testsrc2=s=64x64:r=25,scale=1:1", 1, 1, 6},
                           -1, codecNormalQuality, 3},
        ReconstructionCase{"odd_17x9",
                           {"svq3-17x9.yuv", "testsrc2=s=18x10:r=25,format=yuv444p,crop=17:9", 17, 9, 12},
                           -1, codecNormalQuality, 5},
        ReconstructionCase{"odd_33x47",
                           {"svq3-33x47.yuv", "mandelbrot=s=33x47:r=25", 33, 47, 12},
                           -1, codecNormalQuality, 5},
        ReconstructionCase{"widest_4095x16",
                           {"svq3-4095x16.yuv", "testsrc2=s=4096x16:r=25,format=yuv444p,crop=4095:16", 4095, 16, 4},
                           -1, codecNormalQuality, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// Every quantiser, key and predicted pictures; the intra 4x4 coefficients
// change their code from quantiser 24 on.
class Svq3Quantisers : public testing::TestWithParam<int> {};

TEST_P(Svq3Quantisers, PicturesDecodeToTheEncodersOwn) {
    const Clip clip{"svq3-quantisers-48x48.yuv", "mandelbrot=s=48x48:r=25,noise=alls=20:allf=t",
                    48, 48, 6};
    EncoderSettings settings;
    settings.quantiser = GetParam();
    settings.keyInterval = 3;
    EXPECT_EQ(CodeAndCompare(clip, settings).frames.size(), size_t(clip.frames));
}

INSTANTIATE_TEST_SUITE_P(All, Svq3Quantisers, testing::Range(0, 32));

TEST(Svq3Threads, AnyNumberOfThreadsGivesTheSameFrames) {
    const Clip clip{"svq3-pattern-160x120.yuv", "testsrc2=s=160x120:r=25", 160, 120, 30};
    EncoderSettings settings;
    settings.keyInterval = 12;
    settings.threads = 1;
    const Coded one = CodeAndCompare(clip, settings);
    ASSERT_EQ(one.frames.size(), size_t(clip.frames));
    for (int threads : {2, 7, 16}) {
        settings.threads = threads;
        EXPECT_TRUE(CodeAndCompare(clip, settings).frames == one.frames) << threads << " threads";
    }
}

// The frames in a QuickTime movie of libavformat's making, the 'SMI ' atom
// in the sample entry; false when it cannot be written.
bool WriteMovie(const std::string &path, const Coded &coded, int width, int height) {
    AVFormatContext *format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()) < 0) return false;
    AVStream *stream = avformat_new_stream(format, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        AVCodecParameters *par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_SVQ3;
        par->codec_tag = MKTAG('S', 'V', 'Q', '3');
        par->width = width;
        par->height = height;
        const size_t size = coded.sequenceHeader.size() + 8;
        par->extradata = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                   uint8_t(size), 'S', 'M', 'I', ' '};
        std::memcpy(par->extradata, header, 8);
        std::memcpy(par->extradata + 8, coded.sequenceHeader.data(), coded.sequenceHeader.size());
        par->extradata_size = int(size);
        stream->time_base = AVRational{1, 25};
        ok = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(format, nullptr) >= 0;
    }
    AVPacket *packet = av_packet_alloc();
    for (size_t i = 0; ok && i < coded.frames.size(); ++i) {
        ok = av_new_packet(packet, int(coded.frames[i].size())) >= 0;
        if (!ok) break;
        std::memcpy(packet->data, coded.frames[i].data(), coded.frames[i].size());
        packet->pts = packet->dts = int64_t(i);
        packet->duration = 1;
        packet->stream_index = 0;
        if (coded.keys[i]) packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet, AVRational{1, 25}, stream->time_base);
        ok = av_interleaved_write_frame(format, packet) >= 0;
        av_packet_unref(packet);
    }
    if (ok) ok = av_write_trailer(format) >= 0;
    av_packet_free(&packet);
    avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

// The ffmpeg command itself, with -xerror, decodes 300 predicted pictures of
// moving content to the encoder's very pictures.
TEST(Svq3FfmpegCommand, DecodesAMovieOfTheFramesToTheEncodersPictures) {
    const Clip clip{"svq3-pattern-128x96.yuv", "testsrc2=s=128x96:r=25", 128, 96, 300};
    EncoderSettings settings;
    settings.keyInterval = 300;
    const Coded coded = CodeAndCompare(clip, settings);
    ASSERT_EQ(coded.frames.size(), size_t(clip.frames));
    const std::string path = testsupport::FixturePath("svq3-frames.mov");
    ASSERT_TRUE(WriteMovie(path, coded, clip.width, clip.height));
    std::string pictures;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + testsupport::ShellQuote(path) +
                                   " -f rawvideo -pix_fmt yuvj420p - 2>/dev/null",
                               &pictures),
              0);
    EXPECT_EQ(pictures.size(), coded.pictures.size());
    EXPECT_TRUE(std::vector<uint8_t>(pictures.begin(), pictures.end()) == coded.pictures);
}

// The decoder takes the picture size from the sequence header: the sizes it
// names by a code and the others given in full.
TEST(Svq3SequenceHeader, GivesTheDecoderThePictureSize) {
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{160, 120}, Size{128, 96}, Size{176, 144}, Size{352, 288},
                         Size{704, 576}, Size{240, 180}, Size{320, 240}, Size{1, 1},
                         Size{4095, 4095}, Size{4095, 1}, Size{352, 289}, Size{120, 160}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        Decoder decoder(qtml::svq3::SequenceHeaderAtom(s.width, s.height));
        ASSERT_TRUE(decoder.Opened());
        EXPECT_EQ(decoder.Context()->width, s.width);
        EXPECT_EQ(decoder.Context()->height, s.height);
    }
}

TEST(Svq3SequenceHeader, HoldsOneTo4095PixelsEachWay) {
    EXPECT_TRUE(qtml::svq3::SizeAllowed(1, 1));
    EXPECT_TRUE(qtml::svq3::SizeAllowed(4095, 4095));
    EXPECT_FALSE(qtml::svq3::SizeAllowed(0, 16));
    EXPECT_FALSE(qtml::svq3::SizeAllowed(16, 0));
    EXPECT_FALSE(qtml::svq3::SizeAllowed(4096, 16));
    EXPECT_FALSE(qtml::svq3::SizeAllowed(16, 4096));
}

}  // namespace
