// Codes a JPEG picture one row of macroblocks a job, on the caller's threads.
// libavcodec's slice-threaded JPEG encoder puts a restart marker before every
// row of macroblocks, so each row is coded on its own: here every row is
// filled (converted from the caller's pixels) and coded by a one-thread
// libavcodec encoder in the same job, and the rows are joined with restart
// markers into the very bytes the slice-threaded encoder writes for the same
// pixels. Filling and coding then take one pass over the threads instead of
// a conversion pass, a copy on the calling thread and a coding pass, and a
// thread the system holds back delays one row rather than a whole slice.
#pragma once

#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qtml {

class JpegRowEncoder {
public:
    // Sets up an encoder context the way the whole picture's encoder is set
    // up (format, range, quality flags), before it is opened.
    using Configure = std::function<void(AVCodecContext *)>;
    // Fills rows [first, end) of the whole picture into `rows`, a planar
    // picture of end - first rows; false on failure.
    using FillRows = std::function<bool(int first, int end, AVFrame *rows)>;

    // Null when the encoder cannot be made.
    static std::unique_ptr<JpegRowEncoder> Create(const AVCodec *encoder, int width, int height,
                                                  Configure configure);
    ~JpegRowEncoder();
    JpegRowEncoder(const JpegRowEncoder &) = delete;
    JpegRowEncoder &operator=(const JpegRowEncoder &) = delete;

    // Codes one picture at quality `lambda` into `jpeg`; false on any failure.
    bool Encode(const FillRows &fill, int lambda, const RunJobs &run, std::vector<uint8_t> &jpeg);

    static constexpr int kRowHeight = 16;  // a row of 4:2:0 macroblocks

private:
    // The encoders and pictures one job uses; as many exist as jobs ran at once.
    struct RowCoder;
    JpegRowEncoder() = default;
    RowCoder *TakeCoder();
    void ReturnCoder(RowCoder *coder);
    bool CodeRow(int row, const FillRows &fill, int lambda);
    bool Join(std::vector<uint8_t> &jpeg) const;

    const AVCodec *encoder_ = nullptr;
    Configure configure_;
    int width_ = 0, height_ = 0, rows_ = 0;
    std::vector<AVPacket *> coded_;  // each row's own JPEG picture
    std::mutex mutex_;
    std::vector<std::unique_ptr<RowCoder>> coders_;
    std::vector<RowCoder *> idle_;
};

}  // namespace qtml
