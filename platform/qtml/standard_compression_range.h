// Video-range 4:2:0 pictures stretched to the full range JPEG stores.
#pragma once

struct AVFrame;

namespace qtml {

// Maps luma 16..235 to 0..255 and chroma 16..240 to 0..255 in place, on a
// planar 4:2:0 picture. One table pass after the scaler's fast unscaled
// conversion costs far less than the scaler's own range conversion.
void ExpandToFullRange(AVFrame *picture);

}  // namespace qtml
