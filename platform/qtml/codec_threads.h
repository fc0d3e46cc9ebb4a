// How many threads the services' decoders and encoders use: as many as suit
// the machine, unless a test asked for a number (qtml_testing.h); one thread
// keeps every run of the same input the same, as a fuzzer needs.
#pragma once

#include <cstdint>

namespace qtml {

// The thread count a codec is to use, `automatic` unless a count was set.
int CodecThreads(int automatic);
// The threads a decoder of pictures of `pixels` is given on the processors
// this process may run on (unless a count was set).
int DecoderThreads(int64_t pixels);
// Whether work may go to threads of the services' own (a decoder running
// ahead, a second sound channel coded beside the first).
bool OwnThreadsAllowed();

}  // namespace qtml
