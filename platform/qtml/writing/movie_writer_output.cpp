// Writing a movie file with libavformat's QuickTime muxer.
#include "platform/qtml/writing/movie_writer_output.h"

#include "platform/qtml/writing/movie_writer_empty.h"
#include "platform/qtml/writing/movie_writer_sound_geometry.h"

#include "platform/qtml/qtml_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>

namespace qtml {
namespace {

// Samples held back while a media still lacks its description. Past this the
// header is written without that media.
constexpr size_t kMaxPendingBytes = 64u << 20;

OSErr FileError(int averror) {
    if (averror < 0 && averror > -4096) {
        const int error = -averror;
        // Creating a file whose folder is missing.
        return error == ENOENT ? OSErr(dirNFErr) : ErrorFromErrno(error);
    }
    return ioErr;
}

}  // namespace

OSErr MovieOutput::Create(const std::string &path, std::shared_ptr<MovieOutput> &output) {
    if (path.empty()) return bdNamErr;
    std::shared_ptr<MovieOutput> made(new MovieOutput());
    if (avformat_alloc_output_context2(&made->format_, nullptr, "mov", nullptr) < 0 ||
        !made->format_)
        return memFullErr;
    // The file protocol by name, so that a ':' in the path is just a character.
    const int opened = avio_open(&made->format_->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) return FileError(opened);
    made->path_ = path;
    output = std::move(made);
    return noErr;
}

MovieOutput::~MovieOutput() {
    Close();
    for (Slot &slot : slots_) avcodec_parameters_free(&slot.parameters);
}

OSErr MovieOutput::AddSlot(OSType mediaType, TimeScale scale, int &slot) {
    if (!format_ || finished_) return dataNotOpenForWrite;
    // The muxer's streams are fixed once it has started.
    if (started_) return featureUnsupported;
    slots_.push_back(Slot{mediaType, scale});
    slot = int(slots_.size()) - 1;
    return noErr;
}

OSErr MovieOutput::Describe(int slot, AVCodecParameters *parameters, OSType format) {
    Slot &s = slots_.at(size_t(slot));
    avcodec_parameters_free(&s.parameters);
    s.parameters = parameters;
    s.format = format;
    return noErr;
}

bool MovieOutput::Described(int slot) const { return slots_.at(size_t(slot)).parameters; }

OSType MovieOutput::Format(int slot) const { return slots_.at(size_t(slot)).format; }

void MovieOutput::EndEdits(int slot) {
    slots_.at(size_t(slot)).editsEnded = true;
    if (!started_ && !pending_.empty() && ReadyToStart()) Start();
}

bool MovieOutput::AnyDescribed() const {
    for (const Slot &slot : slots_)
        if (slot.parameters) return true;
    return false;
}

bool MovieOutput::ReadyToStart() const {
    for (const Slot &slot : slots_)
        if (!slot.parameters && !slot.editsEnded) return false;
    return true;
}

OSErr MovieOutput::Write(int slot, AVPacket *packet) {
    if (failure_) return failure_;
    if (!format_ || finished_) return dataNotOpenForWrite;
    if (started_) return Send(slot, packet);
    AVPacket *held = av_packet_alloc();
    if (!held) return memFullErr;
    av_packet_move_ref(held, packet);
    pendingBytes_ += size_t(held->size);
    pending_.push_back(PendingPacket{slot, held});
    if (ReadyToStart() || pendingBytes_ > kMaxPendingBytes) return Start();
    return noErr;
}

OSErr MovieOutput::Start() {
    if (started_) return failure_;
    started_ = true;
    if (!AnyDescribed()) return noErr;  // nothing for the muxer: see Finish
    AVDictionary *options = nullptr;
    for (Slot &slot : slots_) {
        if (!slot.parameters) continue;
        AVStream *stream = avformat_new_stream(format_, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, slot.parameters) < 0) {
            av_dict_free(&options);
            return failure_ = memFullErr;
        }
        stream->time_base = AVRational{1, slot.scale};
        // The muxer's own choice would multiply the media's time scale.
        if (slot.mediaType == VideoMediaType && !av_dict_get(options, "video_track_timescale",
                                                             nullptr, 0))
            av_dict_set_int(&options, "video_track_timescale", slot.scale, 0);
        slot.stream = stream;
    }
    // Planar 4:2:0 ('y420') is written only at this compliance level.
    format_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    const int result = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (result < 0) {
        DropPending();
        // The muxer refuses streams it cannot describe before touching the file.
        if (result == AVERROR(EINVAL) && !failure_) failure_ = badFormat;
        return Fail(result);
    }
    while (!pending_.empty()) {
        PendingPacket next = pending_.front();
        pending_.pop_front();
        const OSErr err = Send(next.slot, next.packet);
        av_packet_free(&next.packet);
        if (err) {
            DropPending();
            return err;
        }
    }
    pendingBytes_ = 0;
    return noErr;
}

OSErr MovieOutput::Send(int slot, AVPacket *packet) {
    const Slot &s = slots_.at(size_t(slot));
    // A media described only after the muxer had to start has no stream.
    if (!s.stream) return featureUnsupported;
    packet->stream_index = s.stream->index;
    av_packet_rescale_ts(packet, AVRational{1, s.scale}, s.stream->time_base);
    const int result = av_write_frame(format_, packet);
    av_packet_unref(packet);
    if (result < 0) return Fail(result);
    if (format_->pb->error < 0) return Fail(format_->pb->error);
    return noErr;
}

void MovieOutput::SetTag(const char *key, const std::string &value) {
    if (format_) av_dict_set(&format_->metadata, key, value.c_str(), 0);
}

OSErr MovieOutput::Finish() {
    if (finished_) return failure_;
    if (!format_) return dataNotOpenForWrite;
    if (OSErr err = Start()) {
        finished_ = true;
        return err;
    }
    finished_ = true;
    if (failure_) return failure_;
    if (!AnyDescribed()) {
        const int written = WriteEmptyMovie(format_->pb);
        return written < 0 ? Fail(written) : OSErr(noErr);
    }
    const int result = av_write_trailer(format_);
    if (result < 0) return Fail(result);
    avio_flush(format_->pb);
    if (format_->pb->error < 0) return Fail(format_->pb->error);
    if (OSErr err = WriteSoundGeometry(path_)) return failure_ = err;
    return noErr;
}

void MovieOutput::Close() {
    DropPending();
    if (!format_) return;
    if (format_->pb && avio_closep(&format_->pb) < 0 && !failure_) failure_ = ioErr;
    avformat_free_context(format_);
    format_ = nullptr;
    for (Slot &slot : slots_) slot.stream = nullptr;
}

OSErr MovieOutput::Fail(int averror) {
    if (!failure_) failure_ = FileError(averror);
    return failure_;
}

void MovieOutput::DropPending() {
    for (PendingPacket &p : pending_) av_packet_free(&p.packet);
    pending_.clear();
    pendingBytes_ = 0;
}

}  // namespace qtml
