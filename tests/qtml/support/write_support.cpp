/*
 * Builds small QuickTime movies for tests: a movie is created on a fresh path, tracks are filled
 * block by block or picture by picture, and the movie resource is added at the end. Both track
 * classes follow the same order, Begin, then Write, then End: Begin opens the media edits and the
 * converter or compressor, Write adds samples to the media, and only End places that media in the
 * track. Each step returns the first error it meets, so a caller should stop there. The remaining
 * functions prepare pictures and sound descriptions and measure how close two pictures are.
 */
#include "tests/qtml/support/write_support.h"

#include "tests/common/running/test_support.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace wtest {

// Declare this object before any movie or track object, so that their destructors still run while
// QuickTime is started.
QuickTimeStarted::QuickTimeStarted() {
    InitializeQTML(0);
    EnterMovies();
}

QuickTimeStarted::~QuickTimeStarted() {
    // The reverse of the starting order: the Movie Toolbox runs on top of QTML, so it is left
    // first.
    ExitMovies();
    TerminateQTML();
}

std::string OutputPath(const std::string &name) {
    const std::string path = testsupport::FixturePath("w_out_" + name);
    std::remove(path.c_str());
    return path;
}

OSErr CreateMovie(const std::string &path, NewMovie &out) {
    FSSpec fsSpec;
    const OSErr specErr = NativePathNameToFSSpec(path.c_str(), &fsSpec, 0);
    // fnfErr is the normal answer here, since the file to be written does not exist yet; the
    // FSSpec is still usable for creating it.
    if (specErr != noErr && specErr != fnfErr) return specErr;
    CreateMovieFile(&fsSpec, QT_FOURCC('T', 'V', 'O', 'D'), smCurrentScript,
                    createMovieFileDontCreateResFile | newMovieActive, &out.refNum, &out.movie);
    return GetMoviesError();
}

OSErr FinishMovie(NewMovie &m) {
    // Puts the movie resource in the data fork, matching the creation flag that asks for no
    // resource file.
    int16_t resId = movieInDataForkResID;
    OSErr err = AddMovieResource(m.movie, m.refNum, &resId, nullptr);
    if (m.refNum) {
        const OSErr closeErr = CloseMovieFile(m.refNum);
        // A close error is reported only if adding the resource went well, so the earlier failure
        // is not hidden.
        if (!err) err = closeErr;
    }
    DisposeMovie(m.movie);
    // Clears the caller's copy, so it keeps no disposed movie or closed file number.
    m = NewMovie{};
    return err;
}

OSErr SoundTrack::Begin(Movie movie, OSType format, int16_t channels, int32_t rate,
                        uint32_t bytesWanted) {
    channels_ = channels;
    track_ = NewMovieTrack(movie, 0, 0, kFullVolume);
    if (OSErr err = GetMoviesError()) return err;
    // The sample rate serves as the media's time scale, so one time unit is one sample per
    // channel.
    media = NewTrackMedia(track_, SoundMediaType, rate, nullptr, 0);
    if (OSErr err = GetMoviesError()) return err;
    if (OSErr err = BeginMediaEdits(media)) return err;
    SoundComponentData input = {0, kSoundNotCompressed, channels, 16, UnsignedFixed(rate) << 16,
                                0, nullptr, 0};
    SoundComponentData output = input;
    output.format = format;
    output.flags = 0x80;
    if (OSErr err = SoundConverterOpen(&input, &output, &converter_)) return err;
    SoundConverterSetInfo(converter_, siCompressionChannels, &output.numChannels);
    // The converter's own packet figures are preferred; the general ones for the format are
    // fetched if it gives none or describes another format.
    if (SoundConverterGetInfo(converter_, siCompressionFactor, &info_) != noErr ||
        info_.format != format) {
        if (OSErr err = GetCompressionInfo(fixedCompression, format, channels, 16, &info_))
            return err;
    }
    OSErr err = paramErr;
    uint32_t inputBytes = 0, outputBytes = 0;
    // Takes the first target size the converter accepts. With 1000 bytes wanted the tries are
    // 1000, 2000, 4000 and 20480; if all fail, the last error is returned.
    for (uint32_t target : {bytesWanted, 2 * bytesWanted, 4 * bytesWanted, 20480u}) {
        err = SoundConverterGetBufferSizes(converter_, target, &framesPerBlock, &inputBytes,
                                           &outputBytes);
        if (err == noErr) {
            acceptedBytes = target;
            break;
        }
    }
    if (err) return err;
    // Holds the output for one block of framesPerBlock frames, so Write must not be given more
    // than that.
    output_.assign(outputBytes, 0);
    if (OSErr beginErr = SoundConverterBeginConversion(converter_)) return beginErr;
    sample_ = NewHandle(0);
    desc_ = reinterpret_cast<SoundDescriptionV1Handle>(NewHandleClear(sizeof(SoundDescriptionV1)));
    SoundDescriptionV1 &d = **desc_;
    d.desc.descSize = sizeof(SoundDescriptionV1);
    d.desc.dataFormat = format;
    d.desc.dataRefIndex = 1;
    d.desc.version = 1;
    d.desc.numChannels = channels;
    d.desc.sampleSize = 16;
    // The rate is 16.16 fixed point: 44100 becomes 0xAC440000. Rates from 65536 up do not fit.
    d.desc.sampleRate = UnsignedFixed(rate) << 16;
    d.samplesPerPacket = info_.samplesPerPacket;
    d.bytesPerPacket = info_.bytesPerPacket;
    d.bytesPerFrame = uint32_t(info_.bytesPerPacket) * uint32_t(channels);
    d.bytesPerSample = info_.bytesPerSample;
    return noErr;
}

// Here frames counts compressed packets per channel, not PCM frames. With 34-byte packets of 64
// samples, two channels and 10 frames, the size is 34 x 2 x 10 = 680 bytes and the sample count
// 640, each lasting one time unit. An empty output adds nothing.
OSErr SoundTrack::Add(uint32_t frames, uint32_t bytes) {
    if (bytes == 0) return noErr;
    if (OSErr err = PtrToXHand(output_.data(), sample_, Size(bytes))) return err;
    const uint32_t bytesPerFrame = uint32_t(info_.bytesPerPacket) * uint32_t(channels_);
    return AddMediaSample(media, sample_, 0, bytesPerFrame * frames, 1,
                          reinterpret_cast<SampleDescriptionHandle>(desc_),
                          int32_t(info_.samplesPerPacket * frames), 0, nullptr);
}

OSErr SoundTrack::Write(const int16_t *pcm, uint32_t frames) {
    uint32_t outFrames = 0, outBytes = 0;
    if (OSErr err = SoundConverterConvertBuffer(converter_, pcm, frames, output_.data(),
                                                &outFrames, &outBytes))
        return err;
    return Add(outFrames, outBytes);
}

OSErr SoundTrack::End() {
    uint32_t outFrames = 0, outBytes = 0;
    if (OSErr err = SoundConverterEndConversion(converter_, output_.data(), &outFrames,
                                                &outBytes))
        return err;
    if (OSErr err = Add(outFrames, outBytes)) return err;
    SoundConverterClose(converter_);
    // Keeps the destructor from closing the converter a second time.
    converter_ = nullptr;
    if (OSErr err = EndMediaEdits(media)) return err;
    return InsertMediaIntoTrack(track_, 0, 0, GetMediaDuration(media), 0x10000);
}

SoundTrack::~SoundTrack() {
    if (converter_) SoundConverterClose(converter_);
    if (sample_) DisposeHandle(sample_);
    if (desc_) DisposeHandle(reinterpret_cast<Handle>(desc_));
}

OSErr VideoTrack::Begin(Movie movie, OSType codecType, int width, int height, TimeScale scale,
                        TimeValue frameDuration, int32_t keyFrameRate) {
    frameDuration_ = frameDuration;
    track_ = NewMovieTrack(movie, FixRatio(int16_t(width), 1), FixRatio(int16_t(height), 1), 0);
    if (OSErr err = GetMoviesError()) return err;
    media = NewTrackMedia(track_, VideoMediaType, scale, nullptr, 0);
    if (OSErr err = GetMoviesError()) return err;
    if (OSErr err = BeginMediaEdits(media)) return err;
    compressor = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    if (!compressor) return paramErr;
    // The GWorld draws on this memory directly, so the vector must not be resized while world_
    // exists; Write only overwrites its contents.
    pixels_.assign(size_t(width) * height * 2, 0);
    const Rect bounds = {0, 0, int16_t(height), int16_t(width)};
    if (OSErr err = QTNewGWorldFromPtr(&world_, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0,
                                       pixels_.data(), width * 2))
        return err;
    pixMap_ = GetGWorldPixMap(world_);
    LockPixels(pixMap_);
    SCDefaultPixMapSettings(compressor, pixMap_, 1);
    SCTemporalSettings temporal = {};
    // The settings are read before they are changed, so the fields not set here keep the
    // compressor's defaults.
    SCGetInfo(compressor, scTemporalSettingsType, &temporal);
    // Frames per second in 16.16: scale 600 and duration 20 give 30.0, or 0x1E0000. The shift is
    // done in 64 bits because a scale such as 90000 would overflow 32.
    temporal.frameRate = Fixed((int64_t(scale) << 16) / frameDuration);
    if (keyFrameRate) temporal.keyFrameRate = keyFrameRate;
    SCSetInfo(compressor, scTemporalSettingsType, &temporal);
    SCSpatialSettings spatial = {};
    SCGetInfo(compressor, scSpatialSettingsType, &spatial);
    spatial.codecType = codecType;
    SCSetInfo(compressor, scSpatialSettingsType, &spatial);
    if (ComponentResult err = SCCompressSequenceBegin(compressor, pixMap_, nullptr, &description))
        return OSErr(err);
    return noErr;
}

OSErr VideoTrack::Write(const uint8_t *picture) {
    // The picture must hold at least width x height x 2 bytes, the size fixed in Begin.
    std::memcpy(pixels_.data(), picture, pixels_.size());
    Handle data = nullptr;
    int32_t size = 0;
    int16_t notSync = 0;
    const Rect bounds = (*pixMap_)->bounds;
    if (ComponentResult err =
            SCCompressSequenceFrame(compressor, pixMap_, &bounds, &data, &size, &notSync))
        return OSErr(err);
    syncs.push_back(!(notSync & mediaSampleNotSync));
    // Set sixtyFourBit before the first Write and leave it alone, as End chooses its way of
    // inserting by the same flag.
    if (!sixtyFourBit)
        return AddMediaSample(media, data, 0, uint32_t(size), frameDuration_,
                              reinterpret_cast<SampleDescriptionHandle>(description), 1, notSync,
                              nullptr);
    TimeValue64 at = -1;
    const OSErr err = AddMediaSample2(media, reinterpret_cast<const UInt8 *>(*data),
                                      ByteCount(size), frameDuration_, 0,
                                      reinterpret_cast<SampleDescriptionHandle>(description), 1,
                                      notSync ? mediaSampleNotSync : 0, &at);
    if (!err) decodeTimes.push_back(at);
    return err;
}

OSErr VideoTrack::End() {
    SCCompressSequenceEnd(compressor);
    if (OSErr err = EndMediaEdits(media)) return err;
    if (!sixtyFourBit) return InsertMediaIntoTrack(track_, 0, 0, GetMediaDuration(media), 0x10000);
    const TimeValue64 length = GetMediaDecodeDuration(media);
    for (TimeValue64 at = 0; at < length;) {
        // InsertMediaIntoTrack takes 32-bit times, so longer media goes in as pieces of at most
        // INT32_MAX units, each appended at the track's current end. A piece whose start itself
        // exceeds INT32_MAX cannot be expressed and ends in an error.
        const TimeValue piece = TimeValue(std::min<TimeValue64>(length - at, INT32_MAX));
        if (at > INT32_MAX) return kQTTimeValueTooBigErr;
        if (OSErr err = InsertMediaIntoTrack(track_, GetTrackDuration(track_), TimeValue(at),
                                             piece, 0x10000))
            return err;
        at += piece;
    }
    return noErr;
}

VideoTrack::~VideoTrack() {
    // The compressor goes before the GWorld whose pixel map it was given; pixels_ is freed after
    // both, once this body has finished.
    if (compressor) CloseComponent(compressor);
    if (world_) DisposeGWorld(world_);
}

// Width and height must be even. For width 64, the pair at x = 2, y = 3 uses chroma index 1 x 32 +
// 1 = 33 and luma 194 and 195, stored as Cb, Y, Cr, Y from row byte 4.
std::vector<uint8_t> I420To2vuy(const uint8_t *i420, int width, int height) {
    std::vector<uint8_t> out(size_t(width) * height * 2);
    const uint8_t *u = i420 + width * height;
    const uint8_t *v = u + (width / 2) * (height / 2);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = &out[size_t(y) * width * 2];
        for (int x = 0; x < width; x += 2) {
            const size_t c = size_t(y / 2) * (width / 2) + x / 2;
            row[2 * x] = u[c];
            row[2 * x + 1] = i420[size_t(y) * width + x];
            row[2 * x + 2] = v[c];
            row[2 * x + 3] = i420[size_t(y) * width + x + 1];
        }
    }
    return out;
}

double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // Arrays of unequal size, or empty ones, score 0, so a minimum-quality check fails on them.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    // A difference of 1 in every byte gives a mean of 1 and about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

Handle NewMonoPcmDescription(uint32_t rate) {
    Handle desc = NewHandleClear(sizeof(SoundDescriptionV1));
    SoundDescriptionV1 &d = **reinterpret_cast<SoundDescriptionV1Handle>(desc);
    d.desc.descSize = sizeof(SoundDescriptionV1);
    d.desc.dataFormat = k16BitBigEndianFormat;
    d.desc.version = 1;
    d.desc.numChannels = 1;
    d.desc.sampleSize = 16;
    d.desc.sampleRate = UnsignedFixed(rate) << 16;
    return desc;
}

}  // namespace wtest
