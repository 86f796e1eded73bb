#pragma once
// One run of the headless harness: the viewer application opened on a
// package in an EGL surfaceless window, driven along its path.
//
// Threads: the calling thread becomes the frame thread (it runs the engine,
// opens the document in the engine's ready callback and runs the tasks other
// threads hand it between two updates); a second thread, the driver, waits
// for the loading, moves along the path through the asynchronous navigator
// and asks for the snapshots, which block it until the frame thread has
// written them, as a test harness on another thread does.

#include "tools/harness/HarnessOptions.h"

namespace zavra::harness {

// Prints what went wrong to standard error; returns the exit code.
int RunHarness(const Options& options);

}  // namespace zavra::harness
