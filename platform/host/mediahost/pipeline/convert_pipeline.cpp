#include "platform/host/mediahost/pipeline/convert_pipeline.h"

#include "platform/host/mediahost/pipeline/audio_reblocker.h"
#include "platform/host/mediahost/pipeline/cfr_scheduler.h"
#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "platform/host/mediahost/command_line/commands.h"
#include "platform/host/mediahost/pipeline/frame_rate.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/inputs/input_choice.h"
#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/convert_options/legacy_formats.h"
#include "platform/host/system_ffmpeg/media_writer.h"
#include "platform/host/mediahost/reports/module_lines.h"
#include "platform/host/system_ffmpeg/media_probe.h"
#include "platform/host/mediahost/outputs/output_choice.h"
#include "platform/host/mediahost/outputs/output_session.h"
#include "platform/host/mediahost/outputs/output_target.h"
#include "platform/host/mediahost/command_line/process_setup.h"
#include "platform/host/mediahost/reports/progress.h"
#include "platform/host/system_ffmpeg/sound_only_outputs.h"
#include "platform/host/mediahost/pipeline/read_ahead.h"
#include "platform/host/mediahost/pipeline/timestamps.h"
#include "platform/host/mediahost/pipeline/trim_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {
namespace {

// Items the host's own reader may read ahead of the conversion.
constexpr size_t kReadAheadItems = 2;
// Pictures read ahead to estimate the frame rate from timestamps.
constexpr size_t kRateLookahead = 25;
constexpr FrameRate kFallbackRate{25, 1};
// Sound blocks this much later than expected mean a gap in the sound.
constexpr int64_t kAudioGapTolerance_us = 20000;

// Seconds with one decimal, rounded: "12.3".
std::string TenthsText(int64_t us) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", static_cast<double>(us) / 1e6);
    return text;
}

int Fail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return 1;
}

// "stream 0 (video) is not read: REASON", for each stream of the kinds
// asked for that its reader does not read, joined by "; ".
std::string StreamsNotRead(const AVFormatContext &ctx, bool video, bool audio) {
    std::string text;
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        const AVStream &st = *ctx.streams[i];
        const CodecType type = st.codec->codec_type;
        if (!st.not_read[0] || (st.disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            !((video && type == CODEC_TYPE_VIDEO) || (audio && type == CODEC_TYPE_AUDIO)))
            continue;
        if (!text.empty()) text += "; ";
        text += "stream " + std::to_string(i) + (type == CODEC_TYPE_VIDEO ? " (video)" : " (audio)") +
                " is not read: " + std::string(st.not_read, strnlen(st.not_read, sizeof st.not_read));
    }
    return text;
}

int UsageFail(const std::string &message) {
    Fail(message);
    return kUsageError;
}

class Converter {
public:
    explicit Converter(const ConvertOptions &o) : opts_(o), progress_(!o.quiet) {}
    int Run();

private:
    // One error line, with what the module printed meanwhile when its lines
    // were kept off standard output.
    int Fail(const std::string &message);
    bool SetUp(std::string *error);
    void ChooseKinds();
    // Whether the output holds pictures.
    bool OutputTakesPictures() const;
    bool ChooseRate(std::string *error);
    bool CheckSystemMuxer(std::string *error);
    bool OpenOutput(std::string *error);
    // The system FFmpeg's look at the input's first picture, taken once.
    const sysav::FirstPicture &FirstPictureOfInput();
    // Where the video converted lies among the file's streams that are not
    // cover art (1-based), as the system FFmpeg's looks at it count.
    int VideoPosition() const;
    ChromaLocation ChromaLocationOfInput();
    char InterlacingOfInput();
    char ColorRangeOfOutput();
    bool Pump(std::string *error);
    bool OnPicture(DecodedItem &item, std::string *error);
    bool OnSound(const DecodedItem &item, std::string *error);
    bool PushSilence(int64_t samples, std::string *error);
    // Writes `copies` frames of the picture `i420`, at most up to the end
    // of the stretch converted.
    bool WriteFrames(const uint8_t *i420, int64_t copies, std::string *error);
    bool Drain(std::string *error);
    // A failure to write the output, named with OUT and, for a muxer that
    // writes its file itself, with what the file system says.
    std::string OutputFailure(const std::string &error) const;
    int64_t ExpectedDurationUs() const;
    // The media time the output has come to.
    int64_t WrittenUs() const;
    void ShowProgress(bool final);
    // Why OUT (or standard output, for "-") cannot be written: it is IN
    // itself, also through links or a shell's "1<> IN"; "" when it is not.
    std::string OutputIsNotInput() const;

    const ConvertOptions &opts_;
    OutputChoice choice_;
    int video_codec_id_ = 0, audio_codec_id_ = 0;
    VideoCoding coding_;
    int audio_bit_rate_ = 0;  // -b:a; 0: the compressor's own
    // IN, opened once: every reader reads it through its descriptor. It
    // outlives them all.
    std::unique_ptr<InputFile> in_;
    std::unique_ptr<OutputTarget> target_;
    std::unique_ptr<InputSession> input_;
    std::future<sysav::FirstPicture> first_picture_probe_;  // asked early, beside the opening
    // A pipe, FIFO or device (the host's reader only): it can be read once,
    // so nothing but the reader looks at it.
    bool stream_only_input_ = false;
    std::optional<sysav::FirstPicture> first_picture_;
    std::unique_ptr<OutputSession> output_;
    bool use_video_ = false, use_audio_ = false;
    int width_ = 0, height_ = 0, sample_rate_ = 0, channels_ = 0;
    FrameRate rate_;
    std::deque<DecodedItem> lookahead_;
    TrimSpan span_;
    std::unique_ptr<TrimWindow> trim_;  // null: the whole input

    std::unique_ptr<CfrScheduler> cfr_;
    // The latest picture, kept while the next one may leave a gap for it to
    // fill (`held_kept_`): the reader's buffer holds it only until the next
    // read.
    DecodedItem held_;
    bool held_kept_ = false;
    bool one_frame_per_picture_ = false;  // timestamps too dense for a rate
    int64_t frames_out_ = 0;

    std::unique_ptr<AudioReblocker> reblocker_;
    bool audio_started_ = false;
    int64_t audio_origin_us_ = 0;
    int64_t samples_in_ = 0;   // handed to the re-blocker, silence included
    int64_t samples_out_ = 0;  // written
    std::string audio_error_;

    Progress progress_;
    bool cut_short_ = false;  // the input ended before samples it lists
};

bool Converter::SetUp(std::string *error) {
    const GivenOptions &given = opts_.given;
    // Every check notes what is wrong; the one typed first is reported.
    FirstUsageError first;
    if (!ChooseOutputFormat(opts_.format, opts_.output, &choice_, error)) {
        const bool by_name = !opts_.format.empty();
        first.Note(given.Position(by_name ? kFormatOption : "OUT"),
                   by_name ? given.Typed(kFormatOption) + ": " + *error : *error);
    }
    const std::string trim_error = ChooseTrimSpan(opts_.trim, &span_, &given);
    first.Note(given.Position("--to"), trim_error);  // -to not after -ss: the one left
    const bool qt_output = choice_.format && std::string(choice_.format->name) == "qt";
    if (qt_output) {
        if (!VideoCodecId(*choice_.format, opts_.vcodec, &video_codec_id_))
            first.Note(given.Position(kVideoCodecOption),
                       given.Typed(kVideoCodecOption) + ": the module has no " + opts_.vcodec +
                           " video format");
        if (!AudioCodecId(*choice_.format, opts_.acodec, &audio_codec_id_))
            first.Note(given.Position(kAudioCodecOption),
                       given.Typed(kAudioCodecOption) + ": the module has no " + opts_.acodec +
                           " sound format");
    } else if (choice_.format) {
        for (const char *name : {kVideoCodecOption, kAudioCodecOption, kMetadataOption,
                                 kMovieFlagsOption})
            if (given.Has(name))
                first.Note(given.Position(name),
                           given.Typed(name) + ": " +
                               (name == kMetadataOption     ? "sets tags of"
                                : name == kMovieFlagsOption ? "lays out"
                                                            : "chooses a format of") +
                               " the qt output only");
    }
    if (choice_.format) {
        ChooseVideoCoding(opts_.coding, given, qt_output, qt_output ? opts_.vcodec : "", &coding_,
                          &first);
        ChooseSoundCoding(opts_.sound, given, qt_output, &audio_bit_rate_, &first);
    }
    NoteExclusive(given, kOverwriteOption, kNeverOverwriteOption, &first);
    // Taken as they came on the command line; a caller's own may not apply.
    MovieTags unused;
    const std::string tag_error = ApplyTagAssignments(opts_.tags.assignments, &unused);
    if (!tag_error.empty())
        first.Note(given.Position(kMetadataOption), given.Typed(kMetadataOption) + ": " + tag_error);
    if (!first.Any()) return true;
    *error = first.Message();
    return false;
}

bool Converter::OutputTakesPictures() const {
    if (choice_.format->video_codec == CODEC_ID_NONE) return false;
    // Containers of sound alone take the sound of a movie with pictures, as
    // ffmpeg's do; the pictures stay out.
    return !(choice_.format == SystemOutputFormat() && sysav::SoundOnlyOutputFor(choice_.system_muxer));
}

void Converter::ChooseKinds() {
    const bool has_video = !opts_.no_video && input_->VideoStream() >= 0;
    const bool has_audio = !opts_.no_audio && input_->AudioStream() >= 0;
    if (choice_.stdout_default && !has_video && has_audio) choice_.format = WavOutputFormat();
    use_video_ = has_video && OutputTakesPictures();
    use_audio_ = has_audio && choice_.format->audio_codec != CODEC_ID_NONE;
    if (std::string(choice_.format->name) != "qt") {
        video_codec_id_ = choice_.format->video_codec;
        audio_codec_id_ = choice_.format->audio_codec;
    }
}

// A container's rate above this is a clock, not a frame rate (some report
// 1000/1 or 90000/1): repeating pictures to it would only bloat the output.
constexpr double kMaxPlausibleFps = 300;

bool Plausible(FrameRate rate) {
    return rate.valid() && static_cast<double>(rate.num) / rate.den <= kMaxPlausibleFps;
}

bool Converter::ChooseRate(std::string *error) {
    const AVStream *st = input_->Context()->streams[input_->VideoStream()];
    rate_ = {st->r_frame_rate.num, st->r_frame_rate.den};
    if (Plausible(rate_)) return true;
    const FrameRate stream_rate = rate_;
    // The module's reader gives microsecond times only: ask the system
    // FFmpeg for the exact rate, else estimate it from the first pictures.
    sysav::Rational probed;
    FrameRate probed_rate;
    if (sysav::ProbeVideoRate(in_->ReadPath(), VideoPosition(), &probed)) {
        rate_ = {probed.num, probed.den};
        if (Plausible(rate_)) return true;
        probed_rate = rate_;
    }
    std::vector<int64_t> times;
    DecodedItem item;
    while (times.size() < kRateLookahead) {
        const InputSession::Read r = input_->Next(&item, error);
        if (r == InputSession::Read::Error) return false;
        if (r != InputSession::Read::Packet) break;  // the end (a cut is met again later)
        if (item.is_video) times.push_back(item.pts_us);
        lookahead_.push_back(std::move(item));
        item = DecodedItem{};
    }
    const FrameRate estimate = EstimateFrameRate(times);
    if (Plausible(estimate)) {
        rate_ = estimate;
        return true;
    }
    // A high declared rate that the pictures are really spaced at is their
    // frame rate, not a clock (slow-motion phones and high-speed cameras record
    // 480 or 1000 fps): taken exactly, as ffmpeg takes it.
    for (const FrameRate declared : {stream_rate, probed_rate})
        if (PicturesKeepRate(times, declared)) {
            rate_ = declared;
            return true;
        }
    // Timestamps denser than any frame rate (or none to go by): each
    // picture is written once, at the fallback rate, rather than most of
    // them dropped.
    one_frame_per_picture_ = times.size() >= 2;
    rate_ = kFallbackRate;
    return true;
}

// A system muxer that cannot hold raw pictures or PCM (.mp4, .webm, ...) is
// refused before anything is written, naming the outputs that can.
bool Converter::CheckSystemMuxer(std::string *error) {
    if (choice_.format != SystemOutputFormat()) return true;
    const std::string problem =
        sysav::RawStreamsProblem(choice_.system_muxer, use_video_, use_audio_);
    if (!problem.empty()) {
        *error = "the " + choice_.system_muxer + " format cannot hold " + problem +
                 ", which is what this conversion delivers; outputs that can: " +
                 (use_video_ ? ".mov with a --vcodec, .mkv, .y4m"
                             : ".mov, .wav, .aiff, .au, .flac, .mp3, .ogg, .oga, .mkv");
        return false;
    }
    // Only muxers known to write OUT alone, one stream of bytes.
    if (IsAllowedSystemMuxer(choice_.system_muxer)) return true;
    *error = "the " + choice_.system_muxer + " format is not one of the outputs this tool writes: " +
             AllowedOutputsText();
    return false;
}

int Converter::VideoPosition() const {
    const AVFormatContext *ctx = input_->Context();
    const int index = input_->VideoStream();
    if (index < 0) return 0;
    // The module's streams are its tracks, in the movie's order, before any
    // cover art.
    if (ctx->iformat != HostInputFormat()) return index + 1;
    // The host's reader lists the file's streams as they are, cover art
    // among them.
    int position = 0;
    for (int i = 0; i <= index; ++i)
        if (!(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) ++position;
    return position;
}

const sysav::FirstPicture &Converter::FirstPictureOfInput() {
    if (!first_picture_)
        first_picture_ = first_picture_probe_.valid() ? first_picture_probe_.get()
                         : stream_only_input_        ? sysav::FirstPicture{}
                                                     : sysav::ProbeFirstPicture(in_->ReadPath(), VideoPosition());
    return *first_picture_;
}

// Where the input's chroma sits: as its reader says, else (the module's
// reader cannot tell) as the system FFmpeg's decoder gives it, for the y4m
// header, which names it.
ChromaLocation Converter::ChromaLocationOfInput() {
    const ChromaLocation told =
        input_->Context()->streams[input_->VideoStream()]->codec->chroma_sample_location;
    if (told != CHROMA_LOC_UNSPECIFIED || choice_.format != Y4mOutputFormat()) return told;
    const int probed = FirstPictureOfInput().chroma_location;
    return probed > 0 && probed <= CHROMA_LOC_BOTTOM ? static_cast<ChromaLocation>(probed)
                                                     : CHROMA_LOC_UNSPECIFIED;
}

// The y4m header's interlacing: what ffmpeg writes, from the first picture
// the system FFmpeg's decoder gives (neither reader's records carry it).
char Converter::InterlacingOfInput() {
    switch (FirstPictureOfInput().interlacing) {
    case sysav::Interlacing::TopFieldFirst: return 't';
    case sysav::Interlacing::BottomFieldFirst: return 'b';
    default: return 'p';
    }
}

// The y4m header's range. Both readers deliver video range whatever the
// source's (full-range pictures are converted), which ffmpeg names as soon
// as its decoder knows the source's range or its scaler converts the
// pictures, and leaves unnamed otherwise.
char Converter::ColorRangeOfOutput() {
    const sysav::FirstPicture &first = FirstPictureOfInput();
    return first.color_range > 0 || first.converted ? 'l' : 0;
}

bool Converter::OpenOutput(std::string *error) {
    output_ = OutputSession::Create(choice_.format, target_->WritePath(), target_->Fd(),
                                    choice_.system_muxer, error);
    if (!output_) return false;
    const bool qt_output = std::string(choice_.format->name) == "qt";
    if (use_video_) {
        AVCodec *encoder = qt_output ? avcodec_find_encoder_by_name("mpeg4_qt")
                                     : avcodec_find_encoder(video_codec_id_);
        if (!encoder) {
            *error = "no video encoder for the " + std::string(choice_.format->name) + " output";
            return false;
        }
        if (qt_output) {
            const std::string problem = PictureSizeProblem(opts_.vcodec, width_, height_);
            if (!problem.empty()) {
                *error = problem;
                return false;
            }
        }
        if (!output_->AddVideo(video_codec_id_, encoder, width_, height_, rate_, error))
            return false;
        output_->SetVideoCoding(coding_.global_quality, coding_.gop_size);
        output_->SetPixelAspect(
            input_->Context()->streams[input_->VideoStream()]->codec->sample_aspect_ratio);
        output_->SetChromaLocation(ChromaLocationOfInput());
        const AVCodecContext *in = input_->Context()->streams[input_->VideoStream()]->codec;
        output_->SetColors(in->color_primaries, in->color_trc, in->colorspace);
        if (choice_.format == Y4mOutputFormat()) {
            output_->SetInterlacing(InterlacingOfInput());
            output_->SetColorRange(ColorRangeOfOutput());
        }
    }
    if (use_audio_) {
        AVCodec *encoder = qt_output ? avcodec_find_encoder_by_name("mpeg4aac_qt")
                                     : avcodec_find_encoder(audio_codec_id_);
        if (!encoder) {
            *error = "no audio encoder for the " + std::string(choice_.format->name) + " output";
            return false;
        }
        if (qt_output) {
            std::string problem = SoundChannelsProblem(opts_.acodec, channels_);
            if (problem.empty()) problem = SoundRateProblem(opts_.acodec, sample_rate_);
            if (!problem.empty()) {
                *error = problem;
                return false;
            }
        }
        if (!output_->AddAudio(audio_codec_id_, encoder, sample_rate_, channels_, error))
            return false;
        output_->SetAudioBitRate(audio_bit_rate_);
        output_->SetChannelLayout(
            input_->Context()->streams[input_->AudioStream()]->codec->channel_layout);
    }
    // With the host's own reader the module's muxer and compressors work on
    // a thread of their own while the next picture is read and handed over.
    // The module's reader stays on this thread with its writer: the two share
    // the QuickTime services' state.
    if (qt_output && input_->Context()->iformat == HostInputFormat()) output_->MuxOnItsOwnThread();
    if (qt_output) {
        MovieTags tags = TagsOf(input_->Context());
        ApplyTagAssignments(opts_.tags.assignments, &tags);  // checked in SetUp
        output_->SetTags(tags);
        output_->SetMovieFlags(opts_.faststart ? FF_MOV_FLAG_FASTSTART : 0);
    }
    if (!output_->Begin(error)) {
        if (qt_output) {
            // The module tells why only in its own lines, which name the half
            // that failed when it was the compressor or the sound converter:
            // name that half of what was asked, else both.
            const std::string lines = target_->TakeCaughtLines();
            const bool video_failed = lines.find("SCCompressSequence") != std::string::npos;
            const bool sound_failed = lines.find("SoundConverter") != std::string::npos ||
                                      lines.find("ConverterErr") != std::string::npos;
            const bool video = use_video_ && !(sound_failed && !video_failed);
            const bool sound = use_audio_ && !(video_failed && !sound_failed);
            *error = "the qt muxer cannot write " +
                     (video ? opts_.vcodec + " video at " + std::to_string(width_) + "x" +
                                  std::to_string(height_)
                            : std::string()) +
                     (video && sound ? " with " : "") +
                     (sound ? opts_.acodec + " sound" : std::string()) + " here" +
                     FoldedModuleLines(lines);
        }
        return false;
    }

    if (use_video_) {
        // ffmpeg starts a constant-rate output of a lone stream at its first
        // picture, where it would repeat that picture from time 0 otherwise.
        const bool lone_stream = input_->Context()->nb_streams == 1;
        cfr_ = std::make_unique<CfrScheduler>(rate_, one_frame_per_picture_, lone_stream);
    }
    if (use_audio_) {
        const size_t block = static_cast<size_t>(output_->AudioFrameSize()) * channels_ * 2;
        reblocker_ = std::make_unique<AudioReblocker>(block, [this](const uint8_t *d, size_t n) {
            if (!output_->WriteAudio(d, n, samples_out_, &audio_error_)) return false;
            samples_out_ += static_cast<int64_t>(n / (static_cast<size_t>(channels_) * 2));
            return true;
        });
    }
    return true;
}

bool Converter::WriteFrames(const uint8_t *i420, int64_t copies, std::string *error) {
    // Frames before the first picture's are not written (see CfrScheduler).
    const int64_t next = std::max(frames_out_, cfr_->FirstFrame());
    // A stretch of given length ends with the last frame that starts in it,
    // as ffmpeg's recording time does.
    if (trim_ && trim_->LengthUs() < INT64_MAX) {
        const __int128 scaled = (__int128)trim_->LengthUs() * rate_.num;
        const __int128 per = (__int128)rate_.den * 1000000;
        const int64_t last_frame = int64_t((scaled + per - 1) / per);
        copies = std::max<int64_t>(0, std::min(copies, last_frame - next));
    }
    if (copies > 0) frames_out_ = next;
    for (int64_t i = 0; i < copies; ++i)
        if (!output_->WriteVideo(i420, frames_out_++, error)) return false;
    return true;
}

bool Converter::OnPicture(DecodedItem &item, std::string *error) {
    // Time 0 is the input's start: pictures that start later hold their
    // first one from there, as ffmpeg's constant-rate outputs do.
    const CfrFrames frames = cfr_->Push(item.pts_us, item.duration_us);
    // A gap is the picture before's to fill. It was not kept only when its
    // reader said this one would come sooner (a picture after it could
    // not be had): this one fills the gap then, as it fills a lost one's.
    const uint8_t *before = held_kept_ ? held_.data.data() : item.Bytes();
    if (!WriteFrames(before, frames.previous, error) || !WriteFrames(item.Bytes(), frames.current, error))
        return false;
    // Kept only when the next picture may leave it a gap to fill: where its
    // reader says the next one comes, or wherever, when it does not say.
    held_kept_ = item.next_us == DecodedItem::kNotSaid || cfr_->WouldRepeatLatest(item.next_us);
    if (!held_kept_) return true;
    if (item.lent) held_.data.assign(item.lent, item.lent + item.lent_size);
    else held_.data.swap(item.data);
    return true;
}

bool Converter::PushSilence(int64_t samples, std::string *error) {
    if (samples <= 0) return true;
    // In pieces of a second at most, however long the gap.
    const int64_t piece = std::min<int64_t>(samples, sample_rate_);
    const std::vector<uint8_t> silence(static_cast<size_t>(piece) * channels_ * 2, 0);
    for (int64_t left = samples; left > 0;) {
        const int64_t n = std::min(left, piece);
        if (!reblocker_->Push(silence.data(), static_cast<size_t>(n) * channels_ * 2)) {
            *error = audio_error_;
            return false;
        }
        samples_in_ += n;
        left -= n;
    }
    return true;
}

bool Converter::OnSound(const DecodedItem &item, std::string *error) {
    if (!audio_started_) {
        audio_started_ = true;
        // Beside pictures, which start at 0, sound that starts late is
        // preceded by silence; alone, it starts where it starts.
        audio_origin_us_ = use_video_ ? 0 : item.pts_us;
    }
    // A block that comes later than the sound so far reaches (a reader that
    // skipped one) is preceded by silence for the gap, so the sound stays in
    // step; small differences are the clock's rounding.
    const int64_t reached_us = audio_origin_us_ + Rescale(samples_in_, 1000000, sample_rate_);
    const int64_t gap_us = item.pts_us - reached_us;
    if (gap_us > (samples_in_ == 0 ? 0 : kAudioGapTolerance_us) &&
        !PushSilence(Rescale(gap_us, sample_rate_, 1000000), error))
        return false;
    samples_in_ += static_cast<int64_t>(item.data.size() / (static_cast<size_t>(channels_) * 2));
    if (!reblocker_->Push(item.data.data(), item.data.size())) {
        *error = audio_error_;
        return false;
    }
    return true;
}

// The media time the output comes to, for the share done and the time left;
// 0 when the input does not know its duration.
int64_t Converter::ExpectedDurationUs() const {
    int64_t duration = input_->Context()->duration;
    if (duration <= 0) return 0;
    // A stretch of the input comes to its own length.
    duration = std::max<int64_t>(0, duration - span_.start_us);
    return std::min(duration, span_.length_us);
}

int64_t Converter::WrittenUs() const {
    const int64_t video_us = use_video_ ? Rescale(frames_out_, int64_t(rate_.den) * 1000000,
                                                  rate_.num)
                                        : 0;
    const int64_t audio_us = use_audio_ ? Rescale(samples_out_, 1000000, sample_rate_) : 0;
    return std::max(video_us, audio_us);
}

void Converter::ShowProgress(bool final) {
    const int64_t media_us = WrittenUs();
    if (final)
        progress_.Finish(frames_out_, media_us, output_->BytePosition());
    else
        progress_.Update(frames_out_, media_us, output_->BytePosition());
}

bool Converter::Pump(std::string *error) {
    // The host's own reader runs ahead on a thread of its own, unless the
    // muxer has one: reading then overlaps muxing already, and each picture
    // read ahead would only be held. The module's reader stays on this
    // thread: its QuickTime services share state with the module's writer.
    std::unique_ptr<ReadAhead> ahead;
    if (input_->Context()->iformat == HostInputFormat() && !output_->MuxesOnItsOwnThread())
        ahead = std::make_unique<ReadAhead>(*input_, kReadAheadItems);
    DecodedItem item;
    for (;;) {
        if (!lookahead_.empty()) {
            item = std::move(lookahead_.front());
            lookahead_.pop_front();
        } else {
            // Read here, a picture may stay in the reader's buffer: it is
            // written before the next read, and copied only to be kept.
            const InputSession::Read r =
                ahead ? ahead->Next(&item, error) : input_->Next(&item, error, true);
            // A file cut short ends where it ends, unless -xerror asks
            // that it fail.
            if (r == InputSession::Read::Error || (r == InputSession::Read::CutShort && opts_.xerror)) {
                *error = opts_.input + ": " + *error;
                return false;
            }
            if (r == InputSession::Read::CutShort) cut_short_ = true;
            if (r != InputSession::Read::Packet) return true;
        }
        if (trim_) {
            const bool kept = trim_->Keep(&item);
            if ((!use_video_ || trim_->VideoDone()) && (!use_audio_ || trim_->AudioDone()) &&
                !kept)
                return true;  // past the end of the stretch: the rest is not read
            if (!kept) continue;
        }
        if (!(item.is_video ? OnPicture(item, error) : OnSound(item, error))) return false;
        ShowProgress(false);
    }
}

bool Converter::Drain(std::string *error) {
    if (reblocker_ && !reblocker_->Flush()) {
        *error = audio_error_;
        return false;
    }
    return true;
}

std::string Converter::OutputFailure(const std::string &error) const {
    std::string message = opts_.output + ": " + error;
    if (target_ && !WritesThroughByteStream(choice_.format)) {
        const std::string cause = target_->WriteFailureCause();
        // Standard output's copy is made in a temporary folder first: that
        // folder is what failed.
        if (!cause.empty() && !target_->TemporaryFolder().empty())
            message = opts_.output + ": its temporary copy in " + target_->TemporaryFolder() +
                      " cannot be written (" + cause + ")";
        else if (!cause.empty() && error.find(cause) == std::string::npos)
            message += " (" + cause + ")";  // unless the muxer has named it already
    }
    return message;
}

std::string Converter::OutputIsNotInput() const {
    struct stat out;
    if (opts_.output == "-") {
        // A terminal or /dev/null may be both; no data of its own is lost.
        if (fstat(STDOUT_FILENO, &out) == 0 && in_->Is(out) && !S_ISCHR(out.st_mode))
            return "-: standard output is the input file; it cannot be the output too";
        return "";
    }
    if (stat(opts_.output.c_str(), &out) == 0 && in_->Is(out) && !S_ISCHR(out.st_mode))
        return opts_.output + ": is the input file; it cannot be the output too";
    return "";
}

int Converter::Fail(const std::string &message) {
    return mediahost::Fail(message + (target_ ? FoldedModuleLines(target_->TakeCaughtLines()) : ""));
}

int Converter::Run() {
    std::string error;
    // What the command line asks for is checked before any file is touched:
    // a bad option value is a usage error whatever IN and OUT are.
    if (!SetUp(&error)) return UsageFail(error);
    if (!opts_.input_format.empty() && !av_find_input_format(opts_.input_format.c_str()))
        return UsageFail("--input-format: unknown input format '" + opts_.input_format + "'");
    // IN is opened here, once, read-only, and never again by its name.
    in_ = InputFile::Open(opts_.input, &error);
    if (!in_) return Fail(opts_.input + ": " + error);
    const std::string format_name =
        opts_.input_format.empty() ? DefaultInputFormat(*in_) : opts_.input_format;
    AVInputFormat *input_format = av_find_input_format(format_name.c_str());
    if (!input_format) return Fail("unknown input format '" + format_name + "'");
    stream_only_input_ = in_->IsStream();
    if (input_format != HostInputFormat() && stream_only_input_)
        return Fail(opts_.input + ": not a regular file (the " + format_name +
                    " reader needs a file it can seek)");
    // Standard output closed at the start is /dev/null now: the media would
    // be lost without a word.
    if (opts_.output == "-" && StandardStreamWasClosed(STDOUT_FILENO))
        return Fail("-: cannot write the output (standard output is closed)");
    if (!(error = OutputIsNotInput()).empty()) return Fail(error);

    // The qt output with its index first writes a file of its own beside
    // OUT and flattens it into OUT.
    target_ = OutputTarget::Prepare(opts_.output, opts_.overwrite,
                                    !WritesThroughByteStream(choice_.format), &error,
                                    opts_.faststart);
    if (!target_) return Fail(error);

    // The module's reader cannot tell where chroma sits, nor either reader
    // whether the pictures are interlaced or what range the source's are,
    // which the y4m header names: the system FFmpeg's decoder is asked, once,
    // on a thread of its own while the input opens, rather than after it.
    // With -map the video is known only once the input is open.
    if (choice_.format == Y4mOutputFormat() && !stream_only_input_ && opts_.maps.empty()) {
        try {
            first_picture_probe_ =
                std::async(std::launch::async, sysav::ProbeFirstPicture, in_->ReadPath(), 0);
        } catch (const std::system_error &) {
            // No thread to spare: the probe runs when the header needs it.
        }
    }
    if (stream_only_input_ && !in_->WaitForData(&error)) return Fail(opts_.input + ": " + error);
    input_ = InputSession::Open(in_->ReadPath(), input_format, &error);
    if (!input_) return Fail(opts_.input + ": " + error);
    // Standard input that is a pipe goes to the host's reader, for what it
    // reads as a stream; a movie is the module's, which cannot read a pipe.
    if (stream_only_input_ && opts_.input_format.empty() && HostInputIsMovie(input_->Context()))
        return Fail(opts_.input + ": a movie through a pipe: the qt reader needs a file it can seek "
                                  "(name the file, or give it as < FILE)");
    // Text alone, no tracks, or none that can be read: there is nothing to
    // choose from.
    if (!AnyStreamReadable(input_->Context()))
        return Fail(opts_.input + ": " + NothingReadableText(input_->Context()));
    if (!opts_.maps.empty()) {
        StreamChoice mapped;
        switch (ChooseMappedStreams(opts_.maps, *input_->Context(), &mapped, &error)) {
        case MapOutcome::UsageError: return UsageFail(error);
        case MapOutcome::NotRead: return Fail(opts_.input + ": " + error);
        case MapOutcome::Chosen: break;
        }
        input_->ChooseStreams(mapped.video, mapped.audio);
    }
    ChooseKinds();
    if (!use_video_ && !use_audio_) {
        const std::string why = StreamsNotRead(
            *input_->Context(), !opts_.no_video && OutputTakesPictures(),
            !opts_.no_audio && choice_.format->audio_codec != CODEC_ID_NONE);
        return Fail(opts_.input + ": nothing to convert" +
                    (why.empty() ? " (no stream that the " + std::string(choice_.format->name) +
                                       " output takes)"
                                 : ": " + why));
    }
    // What the command line asks for cannot be written: a usage error.
    if (!CheckSystemMuxer(&error)) {
        Fail(opts_.output + ": " + error);
        return kUsageError;
    }
    if (!input_->OpenDecoders(use_video_, use_audio_, &error))
        return Fail(opts_.input + ": " + error);
    // Nothing is left out unsaid: without -map, the other tracks of a kind
    // converted are named.
    if (opts_.maps.empty()) {
        for (const int chosen : {use_video_ ? input_->VideoStream() : -1,
                                 use_audio_ ? input_->AudioStream() : -1}) {
            const std::string warning = StreamsLeftWarning(*input_->Context(), chosen);
            if (!warning.empty()) fprintf(stderr, "%s\n", warning.c_str());
        }
    }
    // Where ffmpeg starts each kind, on the times the reader gives.
    int64_t video_start_us = span_.start_us, audio_start_us = span_.start_us;
    if (span_.start_us > 0 && stream_only_input_)
        return Fail(opts_.input + ": cannot start later in a pipe, FIFO or device (-ss needs a file)");
    if (span_.start_us > 0) {
        const sysav::SeekClocks clocks = sysav::ProbeSeekClocks(in_->ReadPath());
        // The reader's times count from the input's start; but the module's
        // movie begins at the file's time 0 when ffmpeg's start lies before it
        // (Opus' codec delay in Matroska), its times never being negative.
        const int64_t origin =
            input_format != HostInputFormat() && clocks.start_us < 0 ? 0 : clocks.start_us;
        const int64_t asked = span_.start_us + clocks.start_us;  // the file's own time
        video_start_us = sysav::OnClockTicks(asked, clocks.video) - origin;
        audio_start_us = sysav::OnClockTicks(asked, clocks.audio) - origin;
        span_.start_us = std::max<int64_t>(asked - origin, 0);
    }
    // Straight to the key frame before the earliest start; what lies between
    // it and the start is decoded and left out.
    const int64_t seek_us = std::min({span_.start_us, video_start_us, audio_start_us});
    if (span_.start_us > 0 && !input_->Seek(std::max<int64_t>(seek_us, 0), &error))
        return Fail(opts_.input + ": " + error);
    // Where ffmpeg starts the output's time line: at the input's start, or
    // the start of the streams in use when its format says so (MPEG
    // transport streams) and they begin later than the starting point.
    // The y4m output's look at the first picture opened the file already.
    const bool rebased = !stream_only_input_ && (choice_.format == Y4mOutputFormat()
                                                     ? FirstPictureOfInput().starts_at_streams_used
                                                     : sysav::StartsAtTheStreamsUsed(in_->ReadPath()));
    if (rebased)
        input_->StartTimesAfter(std::max<int64_t>(input_->UsedStreamsLeadUs() - span_.start_us, 0));
    if (use_video_) {
        const AVCodecContext *c = input_->Context()->streams[input_->VideoStream()]->codec;
        width_ = c->width;
        height_ = c->height;
        if (!ChooseRate(&error)) return Fail(opts_.input + ": " + error);
    }
    if (use_audio_) {
        const AVCodecContext *c = input_->Context()->streams[input_->AudioStream()]->codec;
        sample_rate_ = c->sample_rate;
        channels_ = c->channels;
    }

    if (span_.Trims()) {
        trim_ = std::make_unique<TrimWindow>(span_, sample_rate_, channels_);
        trim_->StartKindsAt(video_start_us, audio_start_us);
    }
    if (!OpenOutput(&error)) return Fail(opts_.output + ": " + error);
    progress_.Describe(use_video_, ExpectedDurationUs());
    if (!Pump(&error) || !Drain(&error))
        return Fail(output_->WriteFailed() ? OutputFailure(error) : error);
    if (frames_out_ == 0 && samples_out_ == 0)
        return Fail(opts_.input + (cut_short_ ? ": the file is cut short, and nothing before the cut can be read"
                                              : ": no pictures or sound could be read"));
    if (!output_->Finish(&error)) return Fail(OutputFailure(error));
    ShowProgress(true);
    output_.reset();
    // A module's muxer cannot report a failed packet or trailer: check that
    // what it wrote is a whole file before it replaces OUT.
    if (!WritesThroughByteStream(choice_.format) && target_->ReadsBack() &&
        !sysav::OpensAsMedia(target_->WritePath()))
        return Fail(OutputFailure("the " + std::string(choice_.format->name) +
                                  " muxer did not produce a readable file"));
    // What was there is written; one line says how much of the whole.
    const std::string cut_line =
        cut_short_ ? "mediahost: " + opts_.input + ": the file is cut short: converted " +
                         TenthsText(WrittenUs()) + " s" +
                         (ExpectedDurationUs() > 0 ? " of " + TenthsText(ExpectedDurationUs()) + " s" : "") +
                         "\n"
                   : "";
    input_.reset();
    if (!target_->Commit(&error)) return Fail(error);
    fputs(cut_line.c_str(), stderr);
    // The movie is written as asked; the user learns where it will not play
    // (after it is written, so that a failure stays one line).
    if (std::string(choice_.format->name) == "qt") {
        const std::string legacy = LegacyFormatWarning(opts_.vcodec, use_video_);
        if (!legacy.empty()) fprintf(stderr, "%s\n", legacy.c_str());
    }
    return 0;
}

}  // namespace

int RunConvert(const ConvertOptions &options) {
    Converter converter(options);
    return converter.Run();
}

}  // namespace mediahost
