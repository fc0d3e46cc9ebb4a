// Movies whose tracks have other IDs than their places: a copy of a
// QuickTime file made by ffmpeg (which numbers its tracks 1, 2, 3, ...)
// with the IDs of its track headers rewritten, for readers that must tell
// a track's ID from its place.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Fixture `name`: `source` with the track header of its i-th track holding
// ids[i]; tracks past the list keep theirs. For movies whose tracks refer
// to none of the others by ID (no 'tref'). Fails the test when `source`
// has no movie atom or fewer tracks than ids.
std::string RenumberTracks(const std::string &source, const std::vector<uint32_t> &ids,
                           const std::string &name);

}  // namespace testsupport
