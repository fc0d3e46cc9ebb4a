#include "platform/qtml/compression/jpeg/jpeg_row_encoder.h"

#include "platform/qtml/compression/encoder_pictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>

namespace qtml {
namespace {

constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOF0 = 0xC0, kDHT = 0xC4, kSOS = 0xDA,
                  kDRI = 0xDD, kRST0 = 0xD0;

// One row's coder for pictures of one height: the encoder and the pictures
// it is given, reused once the encoder no longer holds them.
struct HeightCoder {
    AVCodecContext *codec = nullptr;
    EncoderPictures pictures;
    int64_t pts = 0;  // each encoder wants its own rising times

    ~HeightCoder() { avcodec_free_context(&codec); }
};

// A marker segment at `at` (0xFF, code, 16-bit length): its whole size.
size_t SegmentSize(const uint8_t *jpeg, size_t size, size_t at) {
    if (at + 4 > size || jpeg[at] != 0xFF) return 0;
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    return length >= 2 && at + 2 + length <= size ? 2 + length : 0;
}

// Where the entropy-coded data of a one-row picture starts (after its scan
// header); 0 when the picture is not laid out as the encoder writes it.
size_t ScanDataStart(const uint8_t *jpeg, size_t size) {
    if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != kSOI) return 0;
    for (size_t at = 2;;) {
        const size_t segment = SegmentSize(jpeg, size, at);
        if (!segment) return 0;
        if (jpeg[at + 1] == kSOS) return at + segment;
        at += segment;
    }
}

}  // namespace

struct JpegRowEncoder::RowCoder {
    HeightCoder full;   // rows of kRowHeight
    HeightCoder short_; // the last row of a picture whose height is no multiple
};

std::unique_ptr<JpegRowEncoder> JpegRowEncoder::Create(const AVCodec *encoder, int width,
                                                       int height, Configure configure) {
    if (!encoder || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<JpegRowEncoder> made(new JpegRowEncoder());
    made->encoder_ = encoder;
    made->configure_ = std::move(configure);
    made->width_ = width;
    made->height_ = height;
    made->rows_ = (height + kRowHeight - 1) / kRowHeight;
    made->coded_.resize(size_t(made->rows_));
    for (AVPacket *&packet : made->coded_)
        if (!(packet = av_packet_alloc())) return nullptr;
    // One coder is made now, so that settings the encoder refuses fail here.
    RowCoder *coder = made->TakeCoder();
    if (!coder) return nullptr;
    made->ReturnCoder(coder);
    return made;
}

JpegRowEncoder::~JpegRowEncoder() {
    for (AVPacket *&packet : coded_) av_packet_free(&packet);
}

JpegRowEncoder::RowCoder *JpegRowEncoder::TakeCoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            RowCoder *coder = idle_.back();
            idle_.pop_back();
            return coder;
        }
    }
    // Every coder is busy: this job gets one of its own, kept for later.
    std::unique_ptr<RowCoder> coder(new RowCoder());
    auto open = [this](HeightCoder &c, int height) {
        c.codec = avcodec_alloc_context3(encoder_);
        if (!c.codec) return false;
        configure_(c.codec);
        c.codec->width = width_;
        c.codec->height = height;
        c.codec->thread_count = 1;
        // A picture coded alone would get tables fitted to it; the rows of one
        // picture share the standard's tables, as slices do.
        av_opt_set(c.codec->priv_data, "huffman", "default", 0);
        return avcodec_open2(c.codec, encoder_, nullptr) >= 0;
    };
    const int last = height_ - (rows_ - 1) * kRowHeight;
    if (!open(coder->full, kRowHeight)) return nullptr;
    if (last != kRowHeight && !open(coder->short_, last)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    coders_.push_back(std::move(coder));
    return coders_.back().get();
}

void JpegRowEncoder::ReturnCoder(RowCoder *coder) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(coder);
}

bool JpegRowEncoder::CodeRow(int row, const FillRows &fill, int lambda) {
    RowCoder *coder = TakeCoder();
    if (!coder) return false;
    const int first = row * kRowHeight, end = std::min(height_, first + kRowHeight);
    HeightCoder &c = end - first == kRowHeight ? coder->full : coder->short_;
    AVFrame *picture = c.pictures.Writable(c.codec);
    AVPacket *packet = coded_[size_t(row)];
    av_packet_unref(packet);
    bool ok = picture && fill(first, end, picture);
    if (ok) {
        picture->pts = c.pts++;
        picture->quality = lambda;
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        ok = avcodec_send_frame(c.codec, picture) >= 0 &&
             avcodec_receive_packet(c.codec, packet) >= 0;
    }
    ReturnCoder(coder);
    return ok;
}

bool JpegRowEncoder::Join(std::vector<uint8_t> &jpeg) const {
    // The header is the first row's, with the restart interval (one row of
    // macroblocks) after the quantisation tables, where the slice-threaded
    // encoder writes it, and the whole picture's height in the frame header.
    const AVPacket *first = coded_[0];
    const uint8_t *p = first->data;
    const size_t size = size_t(first->size);
    const size_t scanData = ScanDataStart(p, size);
    if (!scanData) return false;
    jpeg.clear();
    jpeg.push_back(0xFF);
    jpeg.push_back(kSOI);
    bool restartWritten = false, sawFrame = false;
    for (size_t at = 2; at < scanData;) {
        const size_t segment = SegmentSize(p, size, at);
        const uint8_t code = p[at + 1];
        if (!restartWritten && (code == kDHT || code == kSOF0 || code == kSOS)) {
            const int interval = (width_ + kRowHeight - 1) / kRowHeight;
            const uint8_t restart[] = {0xFF, kDRI, 0, 4, uint8_t(interval >> 8), uint8_t(interval)};
            jpeg.insert(jpeg.end(), restart, restart + sizeof restart);
            restartWritten = true;
        }
        const size_t written = jpeg.size();
        jpeg.insert(jpeg.end(), p + at, p + at + segment);
        if (code == kSOF0 && segment >= 9) {
            jpeg[written + 5] = uint8_t(height_ >> 8);
            jpeg[written + 6] = uint8_t(height_);
            sawFrame = true;
        }
        at += segment;
    }
    if (!sawFrame) return false;
    for (int row = 0; row < rows_; ++row) {
        const AVPacket *coded = coded_[size_t(row)];
        const size_t start = row == 0 ? scanData : ScanDataStart(coded->data, size_t(coded->size));
        const size_t end = size_t(coded->size);
        if (!start || end < start + 2 || coded->data[end - 2] != 0xFF || coded->data[end - 1] != kEOI)
            return false;
        if (row > 0) {
            jpeg.push_back(0xFF);
            jpeg.push_back(uint8_t(kRST0 + (row - 1) % 8));
        }
        jpeg.insert(jpeg.end(), coded->data + start, coded->data + end - 2);
    }
    jpeg.push_back(0xFF);
    jpeg.push_back(kEOI);
    return true;
}

bool JpegRowEncoder::Encode(const FillRows &fill, int lambda, const RunJobs &run,
                            std::vector<uint8_t> &jpeg) {
    std::atomic<bool> ok{true};
    run(rows_, [&](int row) {
        if (!CodeRow(row, fill, lambda)) ok = false;
    });
    return ok && Join(jpeg);
}

}  // namespace qtml
