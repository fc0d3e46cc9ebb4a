// The file behind a movie being written: libavformat's QuickTime muxer over
// an open file. Media register as slots; a slot becomes a stream once its
// first sample has told what it holds. The muxer's header needs every stream,
// so samples wait in memory until every media still being edited is
// described (in the writer's order that is after one frame or two).
#pragma once

#include "quicktime/QuickTime.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace qtml {

class MovieOutput {
public:
    // Creates (or replaces) the file at `path`.
    static OSErr Create(const std::string &path, std::shared_ptr<MovieOutput> &output);
    ~MovieOutput();
    MovieOutput(const MovieOutput &) = delete;
    MovieOutput &operator=(const MovieOutput &) = delete;

    // A new media; fails once samples have been written.
    OSErr AddSlot(OSType mediaType, TimeScale scale, int &slot);
    // What the slot's samples are; `parameters` passes to the output.
    OSErr Describe(int slot, AVCodecParameters *parameters, OSType format);
    bool Described(int slot) const;
    OSType Format(int slot) const;
    // The media takes no more edits: the muxer need not wait for it.
    void EndEdits(int slot);
    // One packet of the slot, timestamps in the slot's time scale; the
    // packet's data is taken.
    OSErr Write(int slot, AVPacket *packet);
    // A tag the muxer stores with the movie (libavformat's key, UTF-8 text);
    // before Finish.
    void SetTag(const char *key, const std::string &value);
    // Writes everything and completes the movie (once).
    OSErr Finish();
    // Closes the file; nothing can be written after it.
    void Close();
    // The file's path, as created.
    const std::string &Path() const { return path_; }

private:
    struct Slot {
        OSType mediaType;
        TimeScale scale;
        OSType format = 0;
        AVCodecParameters *parameters = nullptr;
        AVStream *stream = nullptr;
        bool editsEnded = false;
    };
    struct PendingPacket {
        int slot;
        AVPacket *packet;
    };

    MovieOutput() = default;
    bool ReadyToStart() const;
    bool AnyDescribed() const;
    OSErr Start();
    OSErr Send(int slot, AVPacket *packet);
    OSErr Fail(int averror);
    void DropPending();

    AVFormatContext *format_ = nullptr;
    std::string path_;
    std::vector<Slot> slots_;
    std::deque<PendingPacket> pending_;
    size_t pendingBytes_ = 0;
    bool started_ = false;
    bool finished_ = false;
    OSErr failure_ = noErr;  // the first write error; it sticks
};

}  // namespace qtml
