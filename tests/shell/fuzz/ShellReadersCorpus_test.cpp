// Replays the shell readers' fuzz seeds (made by hand, and the inputs that once
// failed) through the same entry as the fuzz target, so every test run
// covers them.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TestPaths.h"
#include "tests/foundation/TestFolder.h"
#include "tests/shell/fuzz/ShellReadersFuzz.h"

namespace zavra::test {
namespace shell_readers_corpus_test {

TEST(ShellReadersCorpusTest, EverySeedIsReadWithoutACrash) {
    const std::filesystem::path corpus = std::filesystem::path(::zavra::test::SourceDir()) / "tests/shell/fuzz/seeds";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string bytes = ReadBytes(entry.path().string());
        RunShellReaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 6u);
}

}  // namespace shell_readers_corpus_test
}  // namespace zavra::test
