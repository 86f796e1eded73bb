#pragma once

// Where a test finds the checkout's files and its own scratch folder. The two
// folders are written by CMake into one small source file per test executable
// (build tree, <target>_paths.cpp) rather than compiled into every test file,
// so test files hold no absolute path and a clone in another folder keeps its
// ccache hits on them; only that one file is compiled again. Any thread; the
// strings live as long as the program.

namespace zavra::test {

// The repository root, e.g. for golden files, seeds and oracle scripts.
const char* SourceDir();
// The test executable's build folder, for files a test writes.
const char* TestBinaryDir();

}  // namespace zavra::test
