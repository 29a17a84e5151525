#pragma once
// Standard output as the core utilities treat it: output that could not be written (a full
// disk, /dev/full) is a failure of the run, said on standard error with the reason.
#include <optional>
#include <ostream>
#include <string>

namespace tesmora::shell {

// Makes std::cout write through the C library's standard output while keeping the reason of
// the first write that fails (called once, at the start of the program).
void keepOutputFailures();
// Flushes what was written to the stream (and, for std::cout, the C library's standard output
// under it); false when any of it could not be written. The first failure's reason is kept.
bool outputWritten(std::ostream& out);
// Why the output could not be written ("cannot write standard output: No space left on
// device"); none while every write succeeded.
std::optional<std::string> outputFailure();
// A command said on its own that standard output could not be written (an output FILE of -):
// the program does not say it again at its end.
void outputFailureReported();
// The failure, unless a command already said it.
std::optional<std::string> unreportedOutputFailure();

}  // namespace tesmora::shell
