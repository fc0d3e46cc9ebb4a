// Sound timed by its packets: each packet's piece of the converter's output
// is handed out on its own, at the time PacketSoundClock gives the packet.
#include "reader/QTReader.h"
#include "reader/sound_time.h"

#include <algorithm>
#include <cstring>

namespace {

// Pieces one fill may make: a packet gives 32 frames at the least (Vorbis'
// shortest blocks), and a buffer holds 8192 frames at the most. A converter
// with more says it cannot tell, and the sound then follows on.
constexpr size_t kPieceRoom = 512;
// Buffer times kept behind the newest: far more than a fill's pieces reach.
constexpr size_t kKeptBufferTimes = 4096;

}  // namespace

void NoteTimedBuffer(TimedSound &timed, int64_t mediaTime) {
    timed.bufferTimes.push_back(mediaTime);
    if (timed.bufferTimes.size() > kKeptBufferTimes) {
        timed.bufferTimes.pop_front();
        ++timed.firstTimed;
    }
}

bool CQTReader::BeginTimedSound() {
    timed = TimedSound();
    const uint64_t rate = qtreader::FixedRate(deliveredRate, inputFormat.sampleRate);
    // Only a whole rate and a media clock coarser than it.
    if ((rate & 0xFFFF) != 0 || restartPreroll < 0) return false;
    timed.clock = qtreader::PacketSoundClock(soundMediaTimeScale, uint32_t(rate >> 16));
    if (!timed.clock.Coarse()) return false;
    timed.room.resize(kPieceRoom);
    qtreader::SourcePieces record = {int32_t(timed.room.size()), 0, timed.room.data()};
    if (SoundConverterGetInfo(converter, qtreader::kSourcePieces, &record) != noErr) return false;
    timed.on = true;
    sourceState.timed = &timed;
    return true;
}

int64_t CQTReader::TimedPieceStart(const qtreader::SourcePiece &piece) {
    TimedSound &t = timed;
    const size_t at = size_t(piece.sourceBuffer - t.firstTimed);
    // More sound of a packet whose first piece came before.
    if (piece.offset > 0 && piece.sourceBuffer == t.lastBuffer) return t.packetStart + piece.offset;
    int64_t start;
    if (piece.offset > 0) {
        // ... whose first piece's time was not told: it follows on.
        start = t.clock.FollowOn(piece.frames);
    } else if (piece.sourceBuffer == t.lastBuffer || piece.sourceBuffer < t.firstTimed ||
               at >= t.bufferTimes.size()) {
        // Another decoded frame of the same buffer, or one whose time is not
        // kept: it follows on.
        start = t.clock.FollowOn(piece.total);
    } else {
        // What the decoder left out at the start (the stream's priming, also
        // after a restart) moves the packet's time on past it.
        start = t.clock.PacketStart(t.bufferTimes[at], piece.total, piece.skipped);
    }
    if (!t.shiftKnown) {
        // The sound's time line begins after the priming, as the clock
        // rounds it.
        t.shiftKnown = true;
        t.shift = qtreader::PacketSoundClock(soundMediaTimeScale, uint32_t(deliveredRate))
                      .PacketStart(0, 0, piece.skipped);
    }
    t.lastBuffer = piece.sourceBuffer;
    t.packetStart = start - piece.offset;
    return start;
}

int CQTReader::FillTimedSound() {
    TimedSound &t = timed;
    currentBuffer = outputBuffers[alternation];
    alternation ^= 1;
    lastError = SoundConverterFillBuffer(converter, FillSourceData, &sourceState, currentBuffer,
                                         outputBufferSize, &bytesWritten, &framesWritten,
                                         &outputFlags);
    if (lastError != noErr) return -1;
    if (!(outputFlags & kSoundConverterHasLeftOverData) && bytesWritten == 0) {
        if (sourceState.readError == noErr) return 1;
        lastError = sourceState.readError;
        return -1;
    }
    if (bytesWritten == 0 || outputFrameBytes == 0) return -1;
    if (bytesWritten > outputBufferSize) bytesWritten = outputBufferSize;
    const uint32_t frames = bytesWritten / outputFrameBytes;

    // Widened to 16 bits as it is taken in.
    const size_t at = t.pcm.size();
    const uint8_t *pcm = reinterpret_cast<const uint8_t *>(currentBuffer);
    if (outputFormat.sampleSize == 8) {
        t.pcm.resize(at + 2 * size_t(frames) * outputFrameBytes);
        uint32_t widened = 0;
        ConvertPCM8To16(pcm, frames * outputFrameBytes, t.pcm.data() + at, &widened);
    } else {
        t.pcm.insert(t.pcm.end(), pcm, pcm + size_t(frames) * outputFrameBytes);
    }

    qtreader::SourcePieces record = {int32_t(t.room.size()), -1, t.room.data()};
    if (SoundConverterGetInfo(converter, qtreader::kSourcePieces, &record) != noErr) record.count = -1;
    int64_t told = 0;
    for (int32_t i = 0; i < record.count && i < int32_t(t.room.size()); ++i) told += t.room[i].frames;
    if (record.count < 0 || told != frames) {
        // The converter cannot tell: the sound follows on.
        t.runs.push_back({t.clock.FollowOn(frames) - t.shift, frames, true});
        t.lastBuffer = -1;
        return 0;
    }
    for (int32_t i = 0; i < record.count; ++i) {
        const qtreader::SourcePiece &piece = t.room[size_t(i)];
        if (piece.frames <= 0) continue;
        const int64_t onMedia = TimedPieceStart(piece);  // learns the shift at the first piece
        const int64_t start = onMedia - t.shift;
        const bool ends = int64_t(piece.offset) + piece.frames >= piece.total;
        // The rest of a packet whose first piece is still held joins it.
        if (piece.offset > 0 && !t.runs.empty() && !t.runs.back().packetEnds &&
            t.runs.back().start + t.runs.back().frames == start) {
            t.runs.back().frames += piece.frames;
            t.runs.back().packetEnds = ends;
        } else {
            t.runs.push_back({start, piece.frames, ends});
        }
    }
    // Buffers before the last piece's are done with.
    while (!t.bufferTimes.empty() && t.firstTimed < t.lastBuffer) {
        t.bufferTimes.pop_front();
        ++t.firstTimed;
    }
    return 0;
}

int CQTReader::ReadTimedAudio(uint8_t *dst, uint32_t *bytes, int64_t *position) {
    TimedSound &t = timed;
    // A packet is handed out whole: its piece at the end of one fill waits
    // for the rest.
    while (t.runs.empty() || (t.runs.size() == 1 && !t.runs.front().packetEnds)) {
        const int filled = FillTimedSound();
        if (filled < 0) return -1;
        if (filled > 0) {
            if (t.runs.empty()) return 1;
            break;
        }
    }
    restarted = false;
    TimedSound::Run &run = t.runs.front();
    const uint32_t frameBytes = uint32_t(inputFormat.numChannels > 0 ? inputFormat.numChannels : 0) * 2;
    if (frameBytes == 0) return -1;
    const int64_t n = std::min<int64_t>(run.frames, kQTMaxAudioBlockBytes / frameBytes);
    const size_t size = size_t(n) * frameBytes;
    memcpy(dst, t.pcm.data(), size);
    t.pcm.erase(t.pcm.begin(), t.pcm.begin() + ptrdiff_t(size));
    *bytes = uint32_t(size);
    blockStartFrames = uint64_t(std::max<int64_t>(run.start, 0));
    framesDelivered = blockStartFrames + uint64_t(n);
    run.start += n;
    run.frames -= n;
    if (run.frames == 0) t.runs.pop_front();
    *position = soundStartTime + qtreader::MediaTimeOfFrames(framesDelivered, soundMediaTimeScale,
                                                             qtreader::FixedRate(deliveredRate, inputFormat.sampleRate));
    return 0;
}
