// Counts of the decoders that drawing and sound conversion begin, for the
// test hooks that tell whether a kind of extraction began at all.
#pragma once

namespace qtml {

void NoteVideoDecoderMade();
void NoteSoundDecoderOpened();

}  // namespace qtml
