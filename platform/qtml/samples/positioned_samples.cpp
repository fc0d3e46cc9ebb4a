// Samples of QuickTime-family files: their bytes lie unchanged at the
// position the sample table gives, so each is read with one pread.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/samples/held_sample_bytes.h"
#include "platform/qtml/samples/sample_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qtml {
namespace {

// Holds a reference to the media, so the media must outlive this source.
class PositionedSamples : public SampleSource {
public:
    explicit PositionedSamples(const FileMedia &media) : media_(media) {}
    // Uninit only marks the pool for freeing: packets a decoder still holds stay valid, and the
    // pool goes away with the last of them. A pool that was never made is null, which the call
    // accepts.
    ~PositionedSamples() override { av_buffer_pool_uninit(&pool_); }

    OSErr Copy(size_t index, int32_t offset, int32_t size, uint8_t *out) override {
        if (index >= media_.samples.size()) return paramErr;
        const SampleEntry &s = media_.samples[index];
        // The sum is taken in 64 bits, so a large offset plus a large size cannot wrap past the
        // check. A sample whose position is unknown (-1) is refused here too.
        if (offset < 0 || size < 0 || int64_t(offset) + size > s.size || s.pos < 0) return paramErr;
        const int fd = media_.movie ? media_.movie->fd : -1;
        size_t done = 0;
        while (done < size_t(size)) {
            // pread may give fewer bytes than asked: of 1000 wanted, 600 may come, and the next
            // turn asks for 400 at 600 further on.
            const ssize_t n = pread(fd, out + done, size_t(size) - done, s.pos + offset + off_t(done));
            if (n == 0) return eofErr;
            if (n < 0) {
                if (errno == EINTR) continue;
                return ioErr;
            }
            done += size_t(n);
        }
        return noErr;
    }

    OSErr Packet(size_t index, AVPacket *pkt) override {
        if (index >= media_.samples.size()) return paramErr;
        // Made at the first packet and sized for the largest sample then in the table; a larger
        // one added later would not fit.
        if (!pool_) {
            int32_t largest = 0;
            for (const auto &sample : media_.samples) largest = std::max(largest, sample.size);
            poolBufferSize_ = size_t(largest) + AV_INPUT_BUFFER_PADDING_SIZE;
            // Buffers go back to the pool when the decoder lets go of them.
            pool_ = av_buffer_pool_init(poolBufferSize_, AllocateHeldBuffer);
            if (!pool_) return memFullErr;
        }
        const int32_t size = media_.samples[index].size;
        pkt->buf = av_buffer_pool_get(pool_);
        if (!pkt->buf) return memFullErr;
        const OSErr err = Copy(index, 0, size, pkt->buf->data);
        if (err != noErr) {
            av_buffer_unref(&pkt->buf);
            return err;
        }
        pkt->data = pkt->buf->data;
        pkt->size = size;
        // A reused buffer can still hold an earlier, longer sample, so the padding is zeroed right
        // behind this sample's bytes.
        std::memset(pkt->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        return noErr;
    }

private:
    const FileMedia &media_;
    AVBufferPool *pool_ = nullptr;
    size_t poolBufferSize_ = 0;
};

}  // namespace

std::unique_ptr<SampleSource> MakePositionedSamples(const FileMedia &media) {
    return std::make_unique<PositionedSamples>(media);
}

}  // namespace qtml
