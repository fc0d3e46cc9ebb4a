// Helpers shared by the test suites: fixtures made with the ffmpeg command,
// running commands, reading files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Path of a fixture in the build tree's fixture folder.
std::string FixturePath(const std::string &name);

// Makes fixture `name` with `ffmpeg -y <ffmpegArgs> <path>` unless it exists
// already, and returns its path. The file appears atomically, so suites that
// run in parallel may ask for the same fixture. Fails the test on error.
std::string MakeFixture(const std::string &name, const std::string &ffmpegArgs);

// Runs a shell command; returns its exit status, with its standard output in
// `out` when given.
int Run(const std::string &command, std::string *out = nullptr);

// A program or library built by the project (bin folder of the build tree).
std::string BinPath(const std::string &name);

std::vector<uint8_t> ReadFile(const std::string &path);

// Quotes a string for the shell.
std::string ShellQuote(const std::string &s);

}  // namespace testsupport
