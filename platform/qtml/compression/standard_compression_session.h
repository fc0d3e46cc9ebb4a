// One compression sequence: '2vuy' pictures handed to the stand-in's own
// encoder (Sorenson Video 3), or converted to what the compressor's
// libavcodec encoder takes (planar 4:2:0 by our own pass, split
// across the encoder's threads; other formats by libswscale), and encoded one
// by one. JPEG pictures on several threads are converted and coded a row of
// macroblocks a job (JpegRowEncoder), then given fitted Huffman tables or,
// for Motion JPEG format B, joined into one segment. Every picture gives its
// compressed frame at once (no frame reordering, slice threads only), as the
// sequence calls hand each frame back.
#pragma once

#include "platform/qtml/compression/encoder_pictures.h"
#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"
#include "platform/qtml/compression/standard_compression_codecs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qtml {

class JpegRowEncoder;
namespace svq3 {
class Encoder;
}

struct SequenceSettings {
    int width = 0;
    int height = 0;
    CodecQ spatialQuality = codecNormalQuality;
    Fixed frameRate = 0;      // 16.16 frames per second; 0: unknown
    int32_t keyFrameRate = 0; // frames between key frames; 0: the compressor's own
};

class CompressionSession {
public:
    static OSErr Open(const Compressor &compressor, const SequenceSettings &settings,
                      std::unique_ptr<CompressionSession> &session);
    ~CompressionSession();
    CompressionSession(const CompressionSession &) = delete;
    CompressionSession &operator=(const CompressionSession &) = delete;

    // Compresses one picture of the sequence's size; the frame is valid until
    // the next call.
    OSErr Compress(const uint8_t *pixels, int rowBytes, const uint8_t *&data, int &size,
                   bool &sync);
    // Decoder configuration to store with the description (may be empty).
    const std::vector<uint8_t> &GlobalHeader() const { return globalHeader_; }

private:
    CompressionSession() = default;
    OSErr Configure(const Compressor &compressor, const SequenceSettings &settings);
    const uint8_t *PaddedPicture(const uint8_t *pixels, int rowBytes);
    OSErr Convert(const uint8_t *pixels, int rowBytes, AVFrame *picture);
    void ConvertInBands(const uint8_t *pixels, int rowBytes, AVFrame *picture);
    // Codes the picture whole with `codec`: the sequence's encoder, or for
    // format B its one-slice encoder.
    OSErr CompressWhole(AVCodecContext *codec, const uint8_t *pixels, int rowBytes,
                        const uint8_t *&data, int &size, bool &sync);
    OSErr CompressByRows(const uint8_t *pixels, int rowBytes, const uint8_t *&data, int &size,
                         bool &sync);
    // Points data and size at the picture with its fitted tables, when those
    // make it smaller.
    void Refit(const uint8_t *&data, int &size);
    // Runs job(0 .. count - 1) on the encoder's slice threads.
    void RunOnSliceThreads(int count, const std::function<void(int)> &job);
    RunJobs SliceThreads();

    AVCodecContext *codec_ = nullptr;
    AVCodecContext *singleSlice_ = nullptr;  // format B pictures as one slice, if codec_ has more
    SwsContext *scaler_ = nullptr;  // null: planar 4:2:0, converted in bands
    AVFrame *source_ = nullptr;
    EncoderPictures pictures_;  // encoder input
    AVPacket *packet_ = nullptr;
    int64_t frameNumber_ = 0;
    bool expandRange_ = false;  // the encoder takes full-range pictures
    int qualityLambda_ = 0;  // given with every picture to encoders that read it
    std::vector<uint8_t> globalHeader_;
    std::vector<uint8_t> padded_;  // pictures of odd width, completed
    bool repackFormatB_ = false;    // JPEG frames rewritten as format B
    std::vector<uint8_t> repacked_;
    bool refitHuffman_ = false;     // JPEG frames given tables fitted to them
    std::vector<uint8_t> refitted_;
    std::unique_ptr<JpegRowEncoder> rowEncoder_;  // null: the encoder codes whole pictures
    std::vector<uint8_t> joined_;                 // its rows joined into one picture
    std::unique_ptr<svq3::Encoder> sorenson3_;    // the own encoder, instead of codec_
    std::vector<uint8_t> ownFrame_;               // its latest frame
};

// The key-frame interval the compressor uses for a key-frame rate of 0.
int32_t ProposedKeyFrameRate(AVCodecID codec, Fixed frameRate);

}  // namespace qtml
