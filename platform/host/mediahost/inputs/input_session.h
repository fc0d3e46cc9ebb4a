// One input opened through a registered input format, the way the host
// drives a demuxer: read_header, then read_packet until the end, read_close.
// Optionally decodes the first video and the first audio stream into owned
// items (pictures as tightly packed I420, sound as interleaved 16-bit PCM).
#pragma once

#include "hostav/host_framework.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mediahost {

struct DecodedItem {
    bool is_video = false;
    int64_t pts_us = 0;
    int64_t duration_us = 0;
    // Of a picture: when its stream's next picture is shown, as its reader
    // said (kNotSaid when it did not).
    static constexpr int64_t kNotSaid = INT64_MIN;
    int64_t next_us = kNotSaid;
    std::vector<uint8_t> data;
    // A picture left where its reader put it instead of copied into `data`:
    // valid only until the next read.
    const uint8_t *lent = nullptr;
    size_t lent_size = 0;

    const uint8_t *Bytes() const { return lent ? lent : data.data(); }
    // Copies a lent picture into `data`, so that it outlives the next read.
    void Keep() {
        if (!lent) return;
        data.assign(lent, lent + lent_size);
        lent = nullptr;
        lent_size = 0;
    }
};

// Whether the reader delivers a stream's packets when asked to: it says
// nothing of why not, and it is no cover art.
bool StreamIsReadable(const AVStream &st);
// Whether any stream of the input delivers pictures or sound: a movie of
// text alone, of no tracks, or whose every track cannot be read has none.
bool AnyStreamReadable(const AVFormatContext *ctx);
// The line for an input that has none. The host's own reader says nothing
// of the tracks it cannot read, so its reasons follow ("stream 0: no
// decoder for 'y420'"); the module has named them in lines of its own.
std::string NothingReadableText(const AVFormatContext *ctx);
// The stream of `type` read when none is asked for: the first enabled
// readable one, else the first readable one; -1 for none.
int DefaultStream(const AVFormatContext *ctx, CodecType type);

// A repair asked of the reader (--reference): the reference movie by the
// name the reader opens it by, or "none"; the pictures' rate, 0/0 when not
// given; the uncompressed sound's layout, empty when not given. Empty
// `reference`: none asked.
struct RepairAsk {
    std::string reference;
    int rate_num = 0, rate_den = 0;
    std::string sound_format;
};

class InputSession {
public:
    // Reading stops with an error after this many reads in a row that give
    // nothing, so that a reader that never ends cannot hang the host.
    static constexpr int kMaxEmptyReads = 10000;

    static std::unique_ptr<InputSession> Open(const std::string &path, AVInputFormat *format,
                                              std::string *error, const RepairAsk &repair = {});
    ~InputSession();  // read_close, then the decoders and the context

    AVFormatContext *Context() const { return ctx_; }
    // The streams converted: by default the first enabled readable stream
    // of each kind, else the first readable one; -1 for none.
    int VideoStream() const { return video_; }
    int AudioStream() const { return audio_; }
    // Converts these streams instead (-1: none of a kind); before
    // OpenDecoders.
    void ChooseStreams(int video, int audio);

    // CutShort: the end of an input that ends before samples it lists (a
    // download that stopped), every sample that is there delivered; `error`
    // says so. It is the answer to every read after it too.
    enum class Read { Packet, End, Error, CutShort };
    // The next packet with data; it stays valid until the next call.
    Read ReadPacket(AVPacket *pkt, std::string *error);

    // Opens decoders for the streams to be used, and tells the reader to
    // leave every other stream out (its `discard`), before the first read.
    bool OpenDecoders(bool use_video, bool use_audio, std::string *error);
    // Moves the input to `time_us` through its format's seek (to the key
    // frame at or before it); true when there is no seek to call, since
    // reading from the start reaches the time too. False with `error` set
    // when the format refuses (the time is past the end).
    bool Seek(int64_t time_us, std::string *error);

    // How long after the input's start the first of the streams in use
    // begins (after OpenDecoders); 0 when not later or not known.
    int64_t UsedStreamsLeadUs() const;
    // The items' times count from `lead_us` after the input's start.
    void StartTimesAfter(int64_t lead_us) { lead_us_ = lead_us; }

    // Reads and decodes until an item of a used stream comes out. With
    // `may_lend`, a picture that the reader delivers whole in the host's
    // layout may be lent (item->lent) rather than copied.
    Read Next(DecodedItem *item, std::string *error, bool may_lend = false);

private:
    InputSession() = default;
    // Where the input's time line starts (the earliest start of its streams,
    // also of those not read): the items' times count from there.
    int64_t StartUs() const;
    bool DecodeVideo(const AVPacket &pkt, DecodedItem *item, bool *got, bool may_lend,
                     std::string *error);
    bool DecodeAudio(const AVPacket &pkt, DecodedItem *item, std::string *error);
    // Whether a picture packet the host's reader put into the item's buffer
    // is the item's whole picture as it stands.
    bool LentPicture(const AVPacket &pkt, const DecodedItem &item) const;

    AVFormatContext *ctx_ = nullptr;
    bool header_read_ = false;
    int video_ = -1, audio_ = -1;
    bool decode_video_ = false, decode_audio_ = false;
    int64_t lead_us_ = 0;
    std::vector<uint8_t> audio_buffer_;
};

}  // namespace mediahost
