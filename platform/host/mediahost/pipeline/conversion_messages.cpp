/*
 * Builds the texts a conversion reports when it has nothing to convert, cannot write its output,
 * loses pictures or meets a file cut short. The functions print nothing and keep no state: they
 * take what the reader or the output target already knows and return a string, which the Converter
 * prints or ends the run with. StreamsNotRead and PicturesLostText return an empty string when
 * there is nothing to tell, and their callers test for that.
 */
#include "platform/host/mediahost/pipeline/conversion_messages.h"

#include <cstdio>
#include <cstring>

namespace mediahost {
namespace {

// Seconds with one decimal, rounded: "12.3".
std::string TenthsText(int64_t us) {
    char text[32];
    // Microseconds become seconds here: 12340000 is 12.34 and prints as "12.3".
    snprintf(text, sizeof text, "%.1f", static_cast<double>(us) / 1e6);
    return text;
}

}  // namespace

std::string StreamsNotRead(const AVFormatContext &ctx, bool video, bool audio) {
    std::string text;
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        const AVStream &st = *ctx.streams[i];
        const CodecType type = st.codec->codec_type;
        // A stream is named only if its reader left a reason in not_read, it is not an attached
        // picture such as cover art, and its kind was asked for.
        if (!st.not_read[0] || (st.disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            !((video && type == CODEC_TYPE_VIDEO) || (audio && type == CODEC_TYPE_AUDIO)))
            continue;
        if (!text.empty()) text += "; ";
        // strnlen stops at the size of the array, so a reason that fills it without a closing zero
        // is not read past its end.
        text += "stream " + std::to_string(i) + (type == CODEC_TYPE_VIDEO ? " (video)" : " (audio)") +
                " is not read: " + std::string(st.not_read, strnlen(st.not_read, sizeof st.not_read));
    }
    return text;
}

std::string NothingToConvertText(const std::string &input, const AVFormatContext &ctx,
                                 bool video_taken, bool audio_taken,
                                 const std::string &format_name) {
    const std::string why = StreamsNotRead(ctx, video_taken, audio_taken);
    return input + ": nothing to convert" +
           (why.empty() ? " (no stream that the " + format_name + " output takes)" : ": " + why);
}

std::string OutputFailureText(const std::string &output, const std::string &error,
                              const OutputTarget *target, bool muxer_writes_file) {
    std::string message = output + ": " + error;
    // Leaves before the target is used, so a null one is never asked for its cause.
    if (!target || !muxer_writes_file) return message;
    const std::string cause = target->WriteFailureCause();
    // Standard output's copy is made in a temporary folder first: that
    // folder is what failed.
    if (!cause.empty() && !target->TemporaryFolder().empty())
        message = output + ": its temporary copy in " + target->TemporaryFolder() +
                  " cannot be written (" + cause + ")";
    else if (!cause.empty() && error.find(cause) == std::string::npos)
        message += " (" + cause + ")";  // unless the muxer has named it already
    return message;
}

std::string PicturesLostText(const AVFormatContext &ctx, int stream) {
    // A stream of -1, or one past the last, gives no text instead of a read outside the list.
    if (stream < 0 || unsigned(stream) >= ctx.nb_streams) return "";
    const int64_t lost = ctx.streams[stream]->pictures_lost;
    if (lost <= 0) return "";
    // Tracks are numbered from 1, in the order the input lists its streams.
    return "Track " + std::to_string(stream + 1) + " (video): " + std::to_string(lost) +
           (lost == 1 ? " picture" : " pictures") + " could not be decoded";
}

std::string CutShortLine(const std::string &input, int64_t written_us, int64_t expected_us) {
    // With 12340000 written and 60000000 expected it says "converted 12.3 s of 60.0 s"; an
    // expected length of 0 leaves out the "of" part.
    return "mediahost: " + input + ": the file is cut short: converted " + TenthsText(written_us) +
           " s" + (expected_us > 0 ? " of " + TenthsText(expected_us) + " s" : "") + "\n";
}

}  // namespace mediahost
