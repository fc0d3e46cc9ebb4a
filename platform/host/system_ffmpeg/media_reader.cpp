// MediaReader's reading: the next sample in the file's order, streams left
// out, seeks, and what it says of a file cut short.
#include "platform/host/system_ffmpeg/media_reader.h"

#include "platform/host/system_ffmpeg/av_util.h"
#include "platform/host/system_ffmpeg/media_reader_state.h"

namespace sysav {

MediaReader::MediaReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaReader::~MediaReader() = default;

const std::vector<StreamInfo> &MediaReader::Streams() const { return impl_->streams; }
int64_t MediaReader::DurationUs() const { return impl_->duration_us; }
const Tags &MediaReader::FileTags() const { return impl_->tags; }
bool MediaReader::IsQuickTimeMovie() const {
    return std::string(impl_->format->iformat->name).rfind("mov,", 0) == 0;
}

void MediaReader::SwapPictureBuffer(std::vector<uint8_t> *other) { impl_->picture.swap(*other); }

void MediaReader::Skip(int stream) {
    if (stream < 0 || stream >= static_cast<int>(impl_->decoders.size())) return;
    impl_->decoders[stream].skipped = true;
    impl_->decoders[stream].finished = true;  // nothing to drain at the end
    impl_->format->streams[impl_->decoders[stream].file_stream]->discard = AVDISCARD_ALL;
}

namespace {

// Formats that seek by decoding time (MPEG transport and program streams)
// land after the key frame whose pictures are shown at the time asked for
// when pictures are reordered; ffmpeg asks for 3/23 s earlier there, and so
// does this reader, so that the same key frame is found.
int64_t SeekTargetUs(const AVFormatContext *format, int64_t target_us) {
    if (format->iformat->flags & AVFMT_SEEK_TO_PTS) return target_us;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->video_delay > 0) return target_us - 3 * 1000000 / 23;
    }
    return target_us;
}

}  // namespace

bool MediaReader::Seek(int64_t time_us) {
    Impl &m = *impl_;
    std::string unused;
    if (!m.Begin(&unused)) return false;
    if (time_us < 0) time_us = 0;
    if (m.duration_us > 0 && time_us >= m.duration_us) return false;
    // With streams discarded, a seek in Matroska gave up to a block less
    // sound than ffmpeg's: from a seek on, the streams left out are read
    // (and dropped) again.
    for (const Decoder &d : m.decoders)
        if (d.skipped && d.read_after_seek) m.format->streams[d.file_stream]->discard = AVDISCARD_DEFAULT;
    const int64_t target_us = time_us + m.start_us;
    if (av_seek_frame(m.format, -1, SeekTargetUs(m.format, target_us), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m.format, -1, target_us, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    m.jumps.reset();  // the times from here on are the file's own
    for (size_t i = 0; i < m.decoders.size(); ++i) {
        Decoder &d = m.decoders[i];
        if (d.ctx) avcodec_flush_buffers(d.ctx);
        // The sound's clock restarts from the first block after the seek.
        swr_free(&d.resampler);
        d.clock.Restart();
        d.sound_end = AV_NOPTS_VALUE;
        d.last_video_pts_us = AV_NOPTS_VALUE;
        d.settling = m.streams[i].kind == StreamKind::Audio;
        d.finished = d.skipped;
    }
    m.sought_us = time_us;
    av_frame_unref(m.frame);
    av_frame_unref(m.lent);
    m.active = -1;
    m.at_eof = false;
    return true;
}

bool MediaReader::CutShort(int64_t *at_us) const {
    if (impl_->cut && at_us) *at_us = impl_->cut_at_us;
    return impl_->cut;
}

int64_t MediaReader::PicturesLost(int stream) const {
    if (stream < 0 || stream >= static_cast<int>(impl_->decoders.size())) return 0;
    if (impl_->streams[stream].kind != StreamKind::Video) return 0;
    return impl_->decoders[stream].failures;
}

MediaReader::Result MediaReader::Next(Sample *sample, std::string *error) {
    Impl &m = *impl_;
    if (!m.Begin(error)) return Result::Error;
    av_frame_unref(m.lent);  // the sample before is let go
    for (;;) {
        if (m.active >= 0) {
            Decoder &d = m.decoders[m.active];
            const int r = avcodec_receive_frame(d.ctx, m.frame);
            if (r == 0) {
                d.failures_in_a_row = 0;
                const Result result = m.Convert(m.active, sample, error);
                if (result == Result::Sample && sample->size == 0) continue;
                return result;
            }
            if (r == AVERROR_EOF) {
                d.finished = true;
            } else if (r != AVERROR(EAGAIN)) {
                // A damaged packet costs its own frame, not the rest: ffmpeg
                // goes on receiving frames and sending packets after an
                // error, also while the decoder drains at the end.
                if (m.CountFailure(m.active)) continue;
            }
            m.active = -1;
        }
        if (m.at_eof) {
            // Drain the decoders one after the other.
            for (size_t i = 0; i < m.decoders.size() && m.active < 0; ++i) {
                if (m.decoders[i].finished) continue;
                avcodec_send_packet(m.decoders[i].ctx, nullptr);
                m.active = static_cast<int>(i);
            }
            if (m.active < 0) return m.cut ? Result::CutShort : Result::End;
            continue;
        }
        const int r = av_read_frame(m.format, m.packet);
        if (r == AVERROR_EOF) {
            m.at_eof = true;
            continue;
        }
        // In a file cut short, each sample past its end is one the demuxer
        // cannot give; it goes on with the next, as ffmpeg does, until the
        // index is through.
        if (r == AVERROR_INVALIDDATA && m.cut && m.missing_left > 0) {
            --m.missing_left;
            continue;
        }
        if (r < 0) {
            *error = "reading failed: " + ErrorText(r);
            return Result::Error;
        }
        int which = -1;
        for (size_t i = 0; i < m.decoders.size(); ++i)
            if (m.decoders[i].file_stream == m.packet->stream_index && !m.decoders[i].skipped)
                which = static_cast<int>(i);
        if (which >= 0) {
            if (!m.jumps) m.jumps = std::make_unique<avinput::TimestampJumps>(m.format);
            m.jumps->Mend(m.packet);
            const int sent = avcodec_send_packet(m.decoders[which].ctx, m.packet);
            if (sent >= 0) m.decoders[which].clock.PacketSent(*m.packet);
            // A packet the decoder refuses is lost like a damaged one; the
            // frames it holds already are still received.
            if (sent < 0 && sent != AVERROR(EAGAIN)) m.CountFailure(which);
            m.active = which;
        }
        av_packet_unref(m.packet);
    }
}

}  // namespace sysav
