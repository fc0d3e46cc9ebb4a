// Helpers for the writing tests: synthetic pictures and sound to write, and
// the files written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movies {

bool FileExists(const std::string &path);

// An I420 picture in the raw packet layout (I420Picture.h) whose samples
// vary with position and `seed`.
std::vector<uint8_t> MakeI420(int width, int height, int seed);
// Interleaved 16-bit PCM, native byte order, a different tone per channel.
std::vector<int16_t> MakePcm(int frames, int channels, int sampleRate, int startFrame = 0);

// Writes bytes to a file.
void WriteBytes(const std::string &path, const void *data, size_t size);


// Size of a file in bytes, -1 when it does not exist.
int64_t FileSize(const std::string &path);
}  // namespace movies
