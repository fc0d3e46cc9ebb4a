// Standard output as the module prints to it. Its messages are fixed texts,
// and some of them end without a line feed ("AddMediaSample error"), so that
// the next one would continue that line. While the host catches what the
// module prints, each print that would continue an unfinished line starts a
// line of its own instead; otherwise standard output is written as it is.
#pragma once

namespace mediahost {

// Makes `stdout` a stream that writes to descriptor 1 at once, print by
// print. Called first thing in main.
void InstallPrintedLines();

// Turns keeping prints on lines of their own on or off; either way the line
// so far counts as finished (what was printed has been taken).
void KeepPrintedLinesApart(bool on);

}  // namespace mediahost
