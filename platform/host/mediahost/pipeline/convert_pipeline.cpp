#include "platform/host/mediahost/pipeline/convert_pipeline.h"

#include "platform/host/mediahost/command_line/process_setup.h"
#include "platform/host/mediahost/convert_options/legacy_formats.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/mediahost/inputs/input_file.h"
#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/outputs/output_session.h"
#include "platform/host/mediahost/outputs/output_target.h"
#include "platform/host/mediahost/pipeline/conversion_messages.h"
#include "platform/host/mediahost/pipeline/convert_checks.h"
#include "platform/host/mediahost/pipeline/input_opening.h"
#include "platform/host/mediahost/pipeline/output_opening.h"
#include "platform/host/mediahost/timing/picture_feed.h"
#include "platform/host/mediahost/timing/frame_rate.h"
#include "platform/host/mediahost/timing/rate_choice.h"
#include "platform/host/mediahost/pipeline/read_ahead.h"
#include "platform/host/mediahost/timing/sound_feed.h"
#include "platform/host/mediahost/timing/timeline_start.h"
#include "platform/host/mediahost/timing/timestamps.h"
#include "platform/host/mediahost/timing/trim_window.h"
#include "platform/host/mediahost/pipeline/side_probes.h"
#include "platform/host/mediahost/pipeline/y4m_header_facts.h"
#include "platform/host/mediahost/reports/module_lines.h"
#include "platform/host/mediahost/reports/progress.h"
#include "platform/host/system_ffmpeg/media_probe.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace mediahost {
namespace {

// Items the host's own reader may read ahead of the conversion.
constexpr size_t kReadAheadItems = 2;

int Fail(const std::string &message) {
    fprintf(stderr, "mediahost: %s\n", message.c_str());
    return 1;
}

int UsageFail(const std::string &message) {
    Fail(message);
    return kUsageError;
}

// Opens IN, chooses what of it is converted and how, writes the output and
// keeps the pictures on a constant rate; the units it calls settle the rest.
class Converter {
public:
    explicit Converter(const ConvertOptions &o) : opts_(o), progress_(!o.quiet) {}
    int Run();

private:
    // One error line, with what the module printed meanwhile when its lines
    // were kept off standard output.
    int Fail(const std::string &message);
    void ChooseKinds();
    // Where the stretch converted starts, and the reader moved there; the
    // output's time line started where ffmpeg starts it.
    bool StartStretch(std::string *error);
    bool ChooseRate(std::string *error);
    const sysav::FirstPicture &FirstPictureOfInput();
    int VideoPosition() const;
    OutputPlan PlanOutput();
    bool Open(std::string *error);
    bool Pump(std::string *error);
    // A failure to write the output, named with OUT and, for a muxer that
    // writes its file itself, with what the file system says.
    std::string OutputFailure(const std::string &error) const;
    int64_t ExpectedDurationUs() const;
    // The media time the output has come to.
    int64_t WrittenUs() const;
    int64_t FramesOut() const { return pictures_ ? pictures_->FramesOut() : 0; }
    int64_t SamplesWritten() const { return sound_ ? sound_->SamplesWritten() : 0; }
    void ShowProgress(bool final);

    const ConvertOptions &opts_;
    CheckedOptions checked_;
    OutputChoice &choice_ = checked_.choice;
    TrimSpan &span_ = checked_.span;
    // IN, opened once: every reader reads it through its descriptor. It
    // outlives them all.
    OpenedInputFile in_;
    std::unique_ptr<OutputTarget> target_;
    std::unique_ptr<InputSession> input_;
    FirstPictureLook first_picture_;
    // A pipe, FIFO or device (the host's reader only): it can be read once,
    // so nothing but the reader looks at it.
    bool stream_only_input_ = false;
    std::unique_ptr<OutputSession> output_;
    bool use_video_ = false, use_audio_ = false;
    int sample_rate_ = 0, channels_ = 0;
    RateChoice rate_;
    std::deque<DecodedItem> lookahead_;  // read while choosing the rate
    StretchStarts starts_;
    std::unique_ptr<TrimWindow> trim_;  // null: the whole input

    std::unique_ptr<PictureFeed> pictures_;
    std::unique_ptr<SoundFeed> sound_;
    Progress progress_;
    bool cut_short_ = false;  // the input ended before samples it lists
};

void Converter::ChooseKinds() {
    const bool has_video = !opts_.no_video && input_->VideoStream() >= 0;
    const bool has_audio = !opts_.no_audio && input_->AudioStream() >= 0;
    if (choice_.stdout_default && !has_video && has_audio) choice_.format = WavOutputFormat();
    use_video_ = has_video && OutputTakesPictures(choice_);
    use_audio_ = has_audio && choice_.format->audio_codec != CODEC_ID_NONE;
    if (std::string(choice_.format->name) != "qt") {
        checked_.video_codec_id = choice_.format->video_codec;
        checked_.audio_codec_id = choice_.format->audio_codec;
    }
}

int Converter::VideoPosition() const {
    return VideoPositionForLooks(*input_->Context(), input_->VideoStream(),
                                 input_->Context()->iformat == HostInputFormat());
}

const sysav::FirstPicture &Converter::FirstPictureOfInput() {
    return first_picture_.Get(in_.file->ReadPath(), VideoPosition(), stream_only_input_);
}

bool Converter::StartStretch(std::string *error) {
    if (span_.start_us > 0 && stream_only_input_) {
        *error = "cannot start later in a pipe, FIFO or device (-ss needs a file)";
        return false;
    }
    // Where ffmpeg starts each kind, on the times the reader gives.
    const bool module_reader = in_.format != HostInputFormat();
    starts_ = StartsOnClocks(span_.start_us,
                             span_.start_us > 0
                                 ? SeekClocksOfFile(ClocksOfRecords(*input_->Context()),
                                                    in_.file->ReadPath())
                                 : sysav::SeekClocks{},
                             module_reader);
    span_.start_us = starts_.span_us;
    // Straight to the key frame before the earliest start; what lies between
    // it and the start is decoded and left out.
    if (starts_.Seeks() && !input_->Seek(starts_.SeekUs(), error)) return false;
    // The y4m output's look at the first picture opened the file already.
    const bool at_streams_used =
        !stream_only_input_ && (choice_.format == Y4mOutputFormat()
                                    ? FirstPictureOfInput().starts_at_streams_used
                                    : StartsAtTheStreamsUsed(in_.file->ReadPath()));
    StartTimeLine(*input_, at_streams_used, span_.start_us);
    return true;
}

bool Converter::ChooseRate(std::string *error) {
    const AVStream *st = input_->Context()->streams[input_->VideoStream()];
    // Past a base rate that is a clock's: the average (the codec context's
    // rate, in the host's convention), as libavformat's guess takes it, else
    // the codec's own rate, which no record carries.
    const FrameRate base{st->r_frame_rate.num, st->r_frame_rate.den};
    const FrameRate guessed = GuessedFrameRate(base, {st->codec->time_base.num, st->codec->time_base.den});
    const auto probe_exact = [this, guessed] {
        if (PlausibleFrameRate(guessed)) return guessed;
        sysav::Rational probed;
        if (!CodecFrameRate(in_.file->ReadPath(), VideoPosition(), &probed)) return guessed;
        return FrameRate{probed.num, probed.den};
    };
    return ChooseFrameRate({st->r_frame_rate.num, st->r_frame_rate.den}, probe_exact, *input_,
                           &lookahead_, &rate_, error);
}

OutputPlan Converter::PlanOutput() {
    OutputPlan plan;
    plan.choice = choice_;
    plan.video = use_video_;
    plan.audio = use_audio_;
    plan.video_codec_id = checked_.video_codec_id;
    plan.audio_codec_id = checked_.audio_codec_id;
    plan.coding = checked_.coding;
    plan.audio_bit_rate = checked_.audio_bit_rate;
    plan.rate = rate_.rate;
    DescribeInput(opts_, *input_, [this]() -> const sysav::FirstPicture & {
        return FirstPictureOfInput();
    }, &plan);
    return plan;
}

bool Converter::Open(std::string *error) {
    output_ = OpenOutput(PlanOutput(), *target_, error);
    if (!output_) return false;
    if (use_video_) {
        // ffmpeg starts a constant-rate output of a lone stream at its first
        // picture, where it would repeat that picture from time 0 otherwise.
        const bool lone_stream = input_->Context()->nb_streams == 1;
        OutputSession *output = output_.get();
        pictures_ = std::make_unique<PictureFeed>(
            rate_, lone_stream, span_.length_us,
            [output](const uint8_t *i420, int64_t frame, std::string *e) {
                return output->WriteVideo(i420, frame, e);
            });
    }
    if (use_audio_) {
        OutputSession *output = output_.get();
        sound_ = std::make_unique<SoundFeed>(
            sample_rate_, channels_, output->AudioFrameSize(), use_video_,
            [output](const uint8_t *d, size_t n, int64_t first, std::string *e) {
                return output->WriteAudio(d, n, first, e);
            });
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
    const int64_t video_us =
        use_video_ ? Rescale(FramesOut(), int64_t(rate_.rate.den) * 1000000, rate_.rate.num) : 0;
    const int64_t audio_us = use_audio_ ? Rescale(SamplesWritten(), 1000000, sample_rate_) : 0;
    return std::max(video_us, audio_us);
}

void Converter::ShowProgress(bool final) {
    const int64_t media_us = WrittenUs();
    if (final)
        progress_.Finish(FramesOut(), media_us, output_->BytePosition());
    else
        progress_.Update(FramesOut(), media_us, output_->BytePosition());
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
        const bool written = item.is_video
                                 ? pictures_->Push(item, error)
                                 : sound_->Push(item.pts_us, item.data.data(), item.data.size(), error);
        if (!written) return false;
        ShowProgress(false);
    }
}

std::string Converter::OutputFailure(const std::string &error) const {
    return OutputFailureText(opts_.output, error, target_.get(),
                             !WritesThroughByteStream(choice_.format));
}

int Converter::Fail(const std::string &message) {
    return mediahost::Fail(message + (target_ ? FoldedModuleLines(target_->TakeCaughtLines()) : ""));
}

int Converter::Run() {
    std::string error;
    // What the command line asks for is checked before any file is touched:
    // a bad option value is a usage error whatever IN and OUT are.
    if (!CheckConvertOptions(opts_, &checked_, &error)) return UsageFail(error);
    switch (OpenInputFile(opts_, &in_, &error)) {
    case Opening::UsageError: return UsageFail(error);
    case Opening::Failed: return Fail(error);
    case Opening::Opened: break;
    }
    stream_only_input_ = in_.file->IsStream();
    // Standard output closed at the start is /dev/null now: the media would
    // be lost without a word.
    if (opts_.output == "-" && StandardStreamWasClosed(STDOUT_FILENO))
        return Fail("-: cannot write the output (standard output is closed)");
    if (!(error = OutputIsInputProblem(opts_.output, *in_.file)).empty()) return Fail(error);

    // The qt output with its index first writes a file of its own beside
    // OUT and flattens it into OUT.
    target_ = OutputTarget::Prepare(opts_.output, opts_.overwrite,
                                    !WritesThroughByteStream(choice_.format), &error,
                                    opts_.faststart);
    if (!target_) return Fail(error);

    // The y4m header's facts come from a look at the first picture, asked
    // while the input opens rather than after it. With -map the video is
    // known only once the input is open.
    if (choice_.format == Y4mOutputFormat() && !stream_only_input_ && opts_.maps.empty())
        first_picture_.AskEarly(in_.file->ReadPath());
    switch (OpenInputSession(opts_, in_, &input_, &error)) {
    case Opening::UsageError: return UsageFail(error);
    case Opening::Failed: return Fail(error);
    case Opening::Opened: break;
    }
    ChooseKinds();
    if (!use_video_ && !use_audio_) {
        return Fail(NothingToConvertText(opts_.input, *input_->Context(),
                                         !opts_.no_video && OutputTakesPictures(choice_),
                                         !opts_.no_audio && choice_.format->audio_codec != CODEC_ID_NONE,
                                         choice_.format->name));
    }
    // What the command line asks for cannot be written: a usage error.
    if (!(error = SystemMuxerProblem(choice_, use_video_, use_audio_)).empty()) {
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
    if (!StartStretch(&error)) return Fail(opts_.input + ": " + error);
    if (use_video_ && !ChooseRate(&error)) return Fail(opts_.input + ": " + error);
    if (use_audio_) {
        const AVCodecContext *c = input_->Context()->streams[input_->AudioStream()]->codec;
        sample_rate_ = c->sample_rate;
        channels_ = c->channels;
    }

    if (span_.Trims()) {
        trim_ = std::make_unique<TrimWindow>(span_, sample_rate_, channels_);
        trim_->StartKindsAt(starts_.video_us, starts_.audio_us);
    }
    if (!Open(&error)) return Fail(opts_.output + ": " + error);
    progress_.Describe(use_video_, ExpectedDurationUs());
    if (!Pump(&error) || (sound_ && !sound_->Flush(&error)))
        return Fail(output_->WriteFailed() ? OutputFailure(error) : error);
    // Pictures lost to decoding are said, never passed over; -xerror makes
    // them a failure, as ffmpeg's makes a decoding error one.
    const std::string lost =
        use_video_ ? PicturesLostText(*input_->Context(), input_->VideoStream()) : "";
    if (!lost.empty() && opts_.xerror) return Fail(opts_.input + ": " + lost);
    if (FramesOut() == 0 && SamplesWritten() == 0)
        return Fail(opts_.input + (cut_short_ ? ": the file is cut short, and nothing before the cut can be read"
                                              : ": no pictures or sound could be read") +
                    (lost.empty() ? "" : " (" + lost + ")"));
    if (!output_->Finish(&error)) return Fail(OutputFailure(error));
    ShowProgress(true);
    output_.reset();
    // A module's muxer cannot report a failed packet or trailer: check that
    // what it wrote is a whole file before it replaces OUT.
    if (!WritesThroughByteStream(choice_.format) && target_->ReadsBack() &&
        !WrittenFileOpens(target_->WritePath()))
        return Fail(OutputFailure("the " + std::string(choice_.format->name) +
                                  " muxer did not produce a readable file"));
    // What was there is written; one line says how much of the whole.
    const std::string cut_line =
        cut_short_ ? CutShortLine(opts_.input, WrittenUs(), ExpectedDurationUs()) : "";
    input_.reset();
    if (!target_->Commit(&error)) return Fail(error);
    if (!lost.empty()) fprintf(stderr, "mediahost: %s: %s\n", opts_.input.c_str(), lost.c_str());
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
