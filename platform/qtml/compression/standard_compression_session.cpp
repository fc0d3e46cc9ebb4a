// Encoding a compression sequence with libavcodec.
#include "platform/qtml/compression/standard_compression_session.h"
#include "platform/qtml/codec_threads.h"

#include "platform/qtml/compression/jpeg/jpeg_format_b.h"
#include "platform/qtml/compression/jpeg/jpeg_format_b_join.h"
#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"
#include "platform/qtml/compression/jpeg/jpeg_row_encoder.h"
#include "platform/qtml/compression/standard_compression_convert.h"
#include "platform/qtml/svq3/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <cstdlib>

namespace qtml {
namespace {

constexpr int kDefaultFramesPerSecond = 30;
constexpr int kBandsPerThread = 4;
constexpr int32_t kMpeg4KeyFrameInterval = 12;
// libavcodec's choice of slice threads when left to it (as the ffmpeg
// command leaves it): one more than the processors, at most 16.
constexpr int kMaxAutomaticThreads = 16;
// JPEG pictures come out the same on any number of threads above one. Each
// picture is coded in passes over the threads, and past about eight threads
// each pass gains less than its threads lose waking and waiting, more so on
// a busy machine (paired runs of 1080p on 15 processors: 8 threads took
// 0.89-0.95x the wall time of 16 and 6% less processor time).
constexpr int kMaxJpegThreads = 8;
// MPEG-4 pictures are coded in four slices on every machine, so that a file
// is the same whichever processors made it: the pictures of
// `ffmpeg -threads 4` (or `-slices 4`), which codes as many slices as
// threads. The slices are coded on up to four threads; past four they would
// gain little (the encoder's own copy and edges of each picture stay on one
// thread: 1080p took 1.71 ms a picture on 4 threads, 1.63 on 16) and the
// threads cost processor time, more so on a busy machine.
constexpr int kMaxMpeg4Threads = 4;
constexpr int kMpeg4Slices = 4;

int AutomaticThreadCount() {
    const int processors = av_cpu_count();
    return processors > 1 ? std::min(processors + 1, kMaxAutomaticThreads) : 1;
}

// Quantiser for a spatial quality: "normal" is 3, visually transparent on
// camera pictures for the JPEG and MPEG family; "high" 2, "max" 1; towards
// "min" it coarsens to 24.
int QuantiserFor(CodecQ quality) {
    if (quality >= codecMaxQuality) return 1;
    if (quality >= codecHighQuality) return 2;
    if (quality >= codecNormalQuality) return 3;
    return 24 - int(quality) * 21 / codecNormalQuality;
}

// Encoders whose quality does not improve past their best setting are run
// at that best for every quality but the lowest ones.
int QuantiserForCodec(AVCodecID codec, CodecQ quality) {
    const int q = QuantiserFor(quality);
    if (codec == AV_CODEC_ID_SVQ1 || codec == AV_CODEC_ID_CINEPAK) return q <= 3 ? 1 : q;
    // At quantiser 1 H.261 and H.263 clip their coefficients: the pictures
    // get worse, not better. 2 is their best.
    if (codec == AV_CODEC_ID_H261 || codec == AV_CODEC_ID_H263) return q < 2 ? 2 : q;
    return q;
}

bool UsesQuantiser(AVCodecID codec) { return codec != AV_CODEC_ID_RAWVIDEO; }

// What every encoder context of a sequence is given before it opens: the
// picture, its range, the timing and the fixed quality.
void SetEncoderOptions(AVCodecContext *codec, const Compressor &compressor,
                       const SequenceSettings &settings) {
    codec->width = settings.width;
    codec->height = settings.height;
    codec->pix_fmt = compressor.pixelFormat;
    // Pictures arrive in video range; JPEG pictures are full range.
    codec->color_range =
        compressor.codec == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    int num = 1, den = kDefaultFramesPerSecond;
    if (settings.frameRate > 0) av_reduce(&num, &den, 0x10000, settings.frameRate, 65535);
    codec->time_base = AVRational{num, den};
    codec->framerate = AVRational{den, num};
    const int32_t keyFrameRate = settings.keyFrameRate > 0
                                     ? settings.keyFrameRate
                                     : ProposedKeyFrameRate(compressor.codec, settings.frameRate);
    codec->gop_size = keyFrameRate;
    codec->keyint_min = keyFrameRate;  // Cinepak's key-frame interval
    codec->max_b_frames = 0;           // samples are stored in display order
    // The decoder configuration goes into the description, not the frames.
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (UsesQuantiser(compressor.codec)) {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        const int quantiser = QuantiserForCodec(compressor.codec, settings.spatialQuality);
        // The encoders' own floor (2) would turn "max" into "high".
        codec->qmin = std::min(codec->qmin, quantiser);
        codec->global_quality = FF_QP2LAMBDA * quantiser;
    }
}

}  // namespace

int32_t ProposedKeyFrameRate(AVCodecID codec, Fixed frameRate) {
    // MPEG-4 gets libavcodec's own interval, which the ffmpeg command uses
    // too: at the same quantiser its pictures are then as faithful as
    // ffmpeg's (a second between key frames cost 0.3 dB at 25 fps).
    if (codec == AV_CODEC_ID_MPEG4) return kMpeg4KeyFrameInterval;
    // Others: one key frame a second.
    const int32_t perSecond =
        frameRate > 0 ? int32_t((int64_t(frameRate) + 0x8000) >> 16) : kDefaultFramesPerSecond;
    return std::max<int32_t>(1, perSecond);
}

OSErr CompressionSession::Open(const Compressor &compressor, const SequenceSettings &settings,
                               std::unique_ptr<CompressionSession> &session) {
    std::unique_ptr<CompressionSession> made(new CompressionSession());
    if (OSErr err = made->Configure(compressor, settings)) return err;
    session = std::move(made);
    return noErr;
}

OSErr CompressionSession::Configure(const Compressor &compressor,
                                    const SequenceSettings &settings) {
    if (compressor.encoder == EncoderKind::Sorenson3) {
        svq3::EncoderSettings own;
        own.width = settings.width;
        own.height = settings.height;
        own.quality = settings.spatialQuality;
        own.keyInterval = settings.keyFrameRate > 0
                              ? settings.keyFrameRate
                              : ProposedKeyFrameRate(compressor.codec, settings.frameRate);
        // Rows of macroblocks on every processor, the caller's thread among them.
        own.threads = std::min(av_cpu_count(), kMaxAutomaticThreads);
        sorenson3_ = std::make_unique<svq3::Encoder>(own);
        globalHeader_ = sorenson3_->SequenceHeader();
        return noErr;
    }
    const AVCodec *encoder = avcodec_find_encoder(compressor.codec);
    if (!encoder) return noCodecErr;
    codec_ = avcodec_alloc_context3(encoder);
    source_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !source_ || !packet_) return memFullErr;

    SetEncoderOptions(codec_, compressor, settings);
    qualityLambda_ = codec_->global_quality;
    // As many slices as ffmpeg's encoders get, so that at the same settings
    // the frames are the same (MPEG-4 has a count of its own, below);
    // slices are rows of macroblocks: no more threads than those.
    const int macroblockRows = (settings.height + 15) / 16;
    codec_->thread_count =
        std::max(1, std::min(qtml::CodecThreads(AutomaticThreadCount()), macroblockRows));
    if (compressor.codec == AV_CODEC_ID_MJPEG)
        codec_->thread_count = std::min(codec_->thread_count, kMaxJpegThreads);
    if (compressor.codec == AV_CODEC_ID_MPEG4) {
        codec_->slices = std::min(kMpeg4Slices, macroblockRows);
        codec_->thread_count = std::min(
            codec_->slices, qtml::CodecThreads(std::min(av_cpu_count(), kMaxMpeg4Threads)));
    }
    codec_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(codec_, encoder, nullptr) < 0) return codecErr;
    const bool sliceThreads =
        (codec_->active_thread_type & FF_THREAD_SLICE) && codec_->thread_count > 1;
    // Slices of a JPEG picture are separated by restart markers, which
    // format B cannot hold: its pictures are coded by rows and the rows
    // joined into one segment, or else coded as one slice.
    repackFormatB_ = compressor.storedCodec == AV_CODEC_ID_MJPEGB;
    // With slice threads the JPEG encoder keeps the standard's example
    // Huffman tables; each picture gets its own fitted ones afterwards.
    refitHuffman_ = compressor.codec == AV_CODEC_ID_MJPEG && !repackFormatB_ && sliceThreads;
    // Those pictures are coded a row of macroblocks a job, which gives the
    // same bytes as the slice threads with less waiting between passes.
    if (compressor.codec == AV_CODEC_ID_MJPEG && sliceThreads &&
        compressor.pixelFormat == AV_PIX_FMT_YUV420P) {
        rowEncoder_ = JpegRowEncoder::Create(
            encoder, settings.width, settings.height,
            [compressor, settings](AVCodecContext *c) { SetEncoderOptions(c, compressor, settings); });
    }
    if (repackFormatB_ && sliceThreads) {
        // The one-slice encoder for pictures the join does not take; opened
        // now, so that settings it refuses fail here and not mid-sequence.
        singleSlice_ = avcodec_alloc_context3(encoder);
        if (!singleSlice_) return memFullErr;
        SetEncoderOptions(singleSlice_, compressor, settings);
        singleSlice_->thread_count = 1;
        if (avcodec_open2(singleSlice_, encoder, nullptr) < 0) return codecErr;
    }
    if (codec_->extradata_size > 0)
        globalHeader_.assign(codec_->extradata, codec_->extradata + codec_->extradata_size);

    // Pictures arrive in video range; JPEG's are stretched on the way.
    expandRange_ = codec_->color_range == AVCOL_RANGE_JPEG;
    if (compressor.pixelFormat == AV_PIX_FMT_YUV420P) return noErr;

    source_->format = AV_PIX_FMT_UYVY422;
    source_->width = settings.width;
    source_->height = settings.height;
    source_->color_range = AVCOL_RANGE_MPEG;
    // 4:1:0 averages its 4x4 blocks; RGB pixels keep their pair's chroma.
    const int flags = compressor.pixelFormat == AV_PIX_FMT_YUV410P ? SWS_AREA : SWS_POINT;
    scaler_ = sws_alloc_context();
    if (!scaler_) return memFullErr;
    av_opt_set_int(scaler_, "srcw", settings.width, 0);
    av_opt_set_int(scaler_, "srch", settings.height, 0);
    av_opt_set_int(scaler_, "src_format", AV_PIX_FMT_UYVY422, 0);
    av_opt_set_int(scaler_, "dstw", settings.width, 0);
    av_opt_set_int(scaler_, "dsth", settings.height, 0);
    av_opt_set_int(scaler_, "dst_format", compressor.pixelFormat, 0);
    av_opt_set_int(scaler_, "src_range", 0, 0);
    av_opt_set_int(scaler_, "dst_range", 0, 0);
    av_opt_set_int(scaler_, "sws_flags", flags, 0);
    av_opt_set_int(scaler_, "threads", 0, 0);
    if (sws_init_context(scaler_, nullptr, nullptr) < 0) return codecErr;
    return noErr;
}

CompressionSession::~CompressionSession() {
    sws_freeContext(scaler_);
    av_frame_free(&source_);
    av_packet_free(&packet_);
    avcodec_free_context(&singleSlice_);
    avcodec_free_context(&codec_);
}

const uint8_t *CompressionSession::PaddedPicture(const uint8_t *pixels, int rowBytes) {
    // A row of 2 bytes a pixel and odd width ends in half a pixel pair
    // (Cb, Y): the scaler reads whole pairs, so the pair is completed with
    // the Cr before it and the last pixel repeated.
    const size_t width = size_t(codec_->width), paddedRow = 2 * (width + 1);
    padded_.resize(paddedRow * size_t(codec_->height));
    for (int y = 0; y < codec_->height; ++y) {
        const uint8_t *in = pixels + size_t(y) * size_t(rowBytes);
        uint8_t *out = padded_.data() + size_t(y) * paddedRow;
        std::memcpy(out, in, 2 * width);
        out[2 * width] = width >= 3 ? in[2 * width - 4] : 128;
        out[2 * width + 1] = in[2 * width - 1];
    }
    return padded_.data();
}

namespace {

struct Bands {
    const uint8_t *pixels;
    int rowBytes;
    int pairsPerBand;
    bool fullRange;
    AVFrame *picture;
};

int ConvertBand(AVCodecContext *, void *arg, int band, int) {
    const Bands &bands = *static_cast<const Bands *>(arg);
    const int height = bands.picture->height;
    const int first = 2 * band * bands.pairsPerBand;
    const int end = std::min(height, first + 2 * bands.pairsPerBand);
    Convert2vuyRows(bands.pixels, bands.rowBytes, first, end, bands.fullRange, bands.picture);
    return 0;
}

}  // namespace

void CompressionSession::ConvertInBands(const uint8_t *pixels, int rowBytes, AVFrame *picture) {
    // The encoder's slice threads sit idle until the picture is handed over,
    // so they convert it, in bands of row pairs taken in turn: a few bands a
    // thread, so that a thread the system holds back delays little. An
    // encoder without slice threads runs the bands one after the other here.
    const int pairs = (codec_->height + 1) / 2;
    const int threads = (codec_->active_thread_type & FF_THREAD_SLICE) ? codec_->thread_count : 1;
    const int count = threads > 1 ? std::min(kBandsPerThread * threads, pairs) : 1;
    Bands bands{pixels, rowBytes, (pairs + count - 1) / count, expandRange_, picture};
    const int used = (pairs + bands.pairsPerBand - 1) / bands.pairsPerBand;
    codec_->execute2(codec_, ConvertBand, &bands, nullptr, used);
}

OSErr CompressionSession::Convert(const uint8_t *pixels, int rowBytes, AVFrame *picture) {
    if (!scaler_) {
        ConvertInBands(pixels, rowBytes, picture);
        return noErr;
    }
    if ((codec_->width & 1) && rowBytes < 2 * (codec_->width + 1)) {
        pixels = PaddedPicture(pixels, rowBytes);
        rowBytes = 2 * (codec_->width + 1);
    }
    // Lend the pixels to the scaler without a copy.
    source_->buf[0] = av_buffer_create(const_cast<uint8_t *>(pixels),
                                       size_t(rowBytes) * size_t(codec_->height),
                                       [](void *, uint8_t *) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source_->buf[0]) return memFullErr;
    source_->data[0] = const_cast<uint8_t *>(pixels);
    source_->linesize[0] = rowBytes;
    const int scaled = sws_scale_frame(scaler_, picture, source_);
    av_buffer_unref(&source_->buf[0]);
    source_->data[0] = nullptr;
    return scaled < 0 ? codecErr : noErr;
}

OSErr CompressionSession::Compress(const uint8_t *pixels, int rowBytes, const uint8_t *&data,
                                   int &size, bool &sync) {
    if (sorenson3_) {
        if (OSErr err = sorenson3_->Compress2vuy(pixels, rowBytes, ownFrame_, sync)) return err;
        data = ownFrame_.data();
        size = int(ownFrame_.size());
        return noErr;
    }
    if (!pixels || rowBytes < 2 * codec_->width) return paramErr;
    if (rowEncoder_) return CompressByRows(pixels, rowBytes, data, size, sync);
    return CompressWhole(repackFormatB_ && singleSlice_ ? singleSlice_ : codec_, pixels, rowBytes,
                         data, size, sync);
}

OSErr CompressionSession::CompressWhole(AVCodecContext *codec, const uint8_t *pixels,
                                        int rowBytes, const uint8_t *&data, int &size,
                                        bool &sync) {
    av_packet_unref(packet_);
    AVFrame *picture = pictures_.Writable(codec_);
    if (!picture) return memFullErr;
    if (OSErr err = Convert(pixels, rowBytes, picture)) return err;
    picture->pts = frameNumber_++;
    picture->quality = qualityLambda_;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(codec, picture) < 0 || avcodec_receive_packet(codec, packet_) < 0)
        return codecErr;
    sync = packet_->flags & AV_PKT_FLAG_KEY;
    if (repackFormatB_) {
        if (OSErr err = RepackJpegAsFormatB(packet_->data, size_t(packet_->size), repacked_))
            return err;
        data = repacked_.data();
        size = int(repacked_.size());
        return noErr;
    }
    data = packet_->data;
    size = packet_->size;
    if (refitHuffman_) Refit(data, size);
    return noErr;
}

OSErr CompressionSession::CompressByRows(const uint8_t *pixels, int rowBytes,
                                         const uint8_t *&data, int &size, bool &sync) {
    const auto fill = [&](int first, int end, AVFrame *rows) {
        Convert2vuyRows(pixels + ptrdiff_t(first) * rowBytes, rowBytes, 0, end - first,
                        expandRange_, rows);
        return true;
    };
    if (!rowEncoder_->Encode(fill, qualityLambda_, SliceThreads(), joined_)) return codecErr;
    sync = true;  // every JPEG picture stands alone
    if (repackFormatB_) {
        if (!JoinJpegSegmentsAsFormatB(joined_.data(), joined_.size(), repacked_, SliceThreads()))
            return CompressWhole(singleSlice_, pixels, rowBytes, data, size, sync);
        ++frameNumber_;
        data = repacked_.data();
        size = int(repacked_.size());
        return noErr;
    }
    ++frameNumber_;
    data = joined_.data();
    size = int(joined_.size());
    Refit(data, size);
    return noErr;
}

void CompressionSession::Refit(const uint8_t *&data, int &size) {
    if (!RefitJpegHuffmanTables(data, size_t(size), refitted_, SliceThreads())) return;
    data = refitted_.data();
    size = int(refitted_.size());
}

RunJobs CompressionSession::SliceThreads() {
    return [this](int count, const std::function<void(int)> &job) { RunOnSliceThreads(count, job); };
}

void CompressionSession::RunOnSliceThreads(int count, const std::function<void(int)> &job) {
    auto call = [](AVCodecContext *, void *arg, int index, int) {
        (*static_cast<const std::function<void(int)> *>(arg))(index);
        return 0;
    };
    codec_->execute2(codec_, call, const_cast<std::function<void(int)> *>(&job), nullptr, count);
}

}  // namespace qtml
