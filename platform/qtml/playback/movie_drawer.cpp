#include "platform/qtml/playback/movie_drawer.h"
#include "platform/qtml/playback/frame_decoder.h"
#include "platform/qtml/playback/picture_writer.h"

namespace qtml {

std::unique_ptr<MovieDrawer> MovieDrawer::Create(FileTrack &videoTrack, avinput::Orientation orientation, OSErr *err) {
    auto decoder = FrameDecoder::Create(videoTrack.media, err);
    if (!decoder) return nullptr;
    return std::unique_ptr<MovieDrawer>(
        new MovieDrawer(videoTrack, std::move(decoder), std::make_unique<PictureWriter>(orientation)));
}

MovieDrawer::MovieDrawer(FileTrack &track, std::unique_ptr<FrameDecoder> decoder,
                         std::unique_ptr<PictureWriter> writer)
    : track_(track), decoder_(std::move(decoder)), writer_(std::move(writer)) {}

MovieDrawer::~MovieDrawer() = default;

OSErr MovieDrawer::Draw(const DisplayedSample &displayed, uint8_t *pixels, int32_t rowBytes,
                        int32_t width, int32_t height) {
    const AVFrame *frame = decoder_->FrameFor(displayed.sampleIndex);
    if (!frame) return decoder_->ReadError() != noErr ? decoder_->ReadError() : OSErr(codecBadDataErr);
    return writer_->Write(*frame, pixels, rowBytes, width, height) ? OSErr(noErr) : OSErr(codecErr);
}

}  // namespace qtml
