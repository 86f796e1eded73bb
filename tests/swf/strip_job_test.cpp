// The strip job on real files: what it removes, what it logs, and that the
// original survives every failure (a file that is no SWF or is cut short, a
// temporary file that cannot be made, a disk that fills up, a file size
// limit hit half way) with no temporary file left behind. The stripped file
// is walked by the reader and compared with the input's tags.
#include "MemoryWriter.h"
#include "SwfFixture.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"

#include "foundation/JobSystem.h"
#include "foundation/MemoryStream.h"
#include "swf/copy/SWFStripJob.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace strip_job_test {

namespace fs = std::filesystem;
using swftest::BitWriter;
using swftest::Bytes;
using swftest::Concat;
using swftest::Tag;
using zavra::Path;
using zavra::PathRoot;
using zavra::render::SWFStripJob;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Noise does not compress: the copy is about as large as the input.
Bytes Noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

Bytes MovieWithScripts(bool compressed = false) {
    swftest::Movie movie;
    movie.version = 8;
    movie.compressed = compressed;
    movie.tags = Concat({Tag(9, {1, 2, 3}), Tag(12, {1, 0}), Tag(2, Noise(60000, 1)), Tag(59, {3, 0, 0}),
                         Tag(82, Noise(500, 2)), Tag(1, {}), Tag(0, {})});
    return swftest::File(movie);
}

std::vector<uint16_t> Codes(const Bytes& file) {
    swftest::OpenedFile opened(file);
    std::vector<uint16_t> codes;
    for (const auto& tag : swftest::WalkTags(opened.reader)) codes.push_back(tag->code);
    return codes;
}

class StripJobTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder_ / name; }
    Path PathOf(const std::string& name) const { return Path(PathRoot::None, File(name)); }

    // Runs the job and checks the folder holds no temporary file after it.
    int32_t Strip(const std::string& name) {
        const int32_t result = SWFStripJob::Run(PathOf(name), zavra::render::kSwfStripTags);
        for (const auto& entry : fs::directory_iterator(folder_.Path()))
            if (entry.path().extension() == ".tmp" && !fs::is_directory(entry.path()))
                ADD_FAILURE() << "left behind: " << entry.path();
        return result;
    }

    zavra::test::TestFolder folder_;
    zavra::test::LogCapture log_;
};

TEST_F(StripJobTest, StripsListedTagsOnceAndKeepsTheRest) {
    const Bytes input = MovieWithScripts();
    WriteAll(File("movie.swf"), input);
    ASSERT_EQ(Strip("movie.swf"), 3);
    const Bytes stripped = ReadAll(File("movie.swf"));
    ASSERT_GE(stripped.size(), 8u);
    EXPECT_EQ(Bytes(stripped.begin(), stripped.begin() + 4), (Bytes{'C', 'W', 'S', 8}));
    EXPECT_EQ(Codes(stripped), (std::vector<uint16_t>{9, 2, 1, 0}));
    const std::string path = File("movie.swf");
    EXPECT_EQ(zavra::test::LogCapture::Lines(),
              (std::vector<std::string>{"INFO|zavra_log:core|Stripping tags from swf: " + path,
                                        "INFO|zavra_log:core|Saved swf: " + path + " (" +
                                            std::to_string(stripped.size()) + " bytes, 3 tags stripped)"}));

    // Again: nothing to strip, nothing said, nothing changed.
    zavra::test::LogCapture::Lines().clear();
    EXPECT_EQ(Strip("movie.swf"), 0);
    EXPECT_EQ(ReadAll(File("movie.swf")), stripped);
    EXPECT_TRUE(zavra::test::LogCapture::Lines().empty());
}

TEST_F(StripJobTest, FilesWithoutScriptsAndFilesThatAreNoMovieStayAsTheyWere) {
    swftest::Movie plain;
    plain.tags = Concat({Tag(9, {1, 2, 3}), Tag(1, {}), Tag(0, {})});
    const Bytes movie = MovieWithScripts(true);
    struct Case {
        const char* name;
        Bytes file;
        int32_t result;
        std::string message;  // %s is the path
    };
    const Case cases[] = {
        {"noScripts", swftest::File(plain), 0, ""},
        {"cutShort", Bytes(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(movie.size() / 2)), -2,
         "ERROR|zavra_log:core|Could not parse %s (code: -2)"},
        {"notSwf", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, -1, "ERROR|zavra_log:core|Could not parse %s (code: -1)"},
        {"lzma", {'Z', 'W', 'S', 13, 20, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, -3,
         "ERROR|zavra_log:core|Could not parse %s (code: -3)"},
    };
    for (const Case& c : cases) {
        zavra::test::LogCapture::Lines().clear();
        const std::string name = std::string(c.name) + ".swf";
        WriteAll(File(name), c.file);
        EXPECT_EQ(Strip(name), c.result) << c.name;
        EXPECT_EQ(ReadAll(File(name)), c.file) << c.name;
        std::vector<std::string> expected;
        if (!c.message.empty()) expected.push_back(zavra::StringFormat(c.message, File(name)));
        EXPECT_EQ(zavra::test::LogCapture::Lines(), expected) << c.name;
    }

    zavra::test::LogCapture::Lines().clear();
    EXPECT_EQ(Strip("missing.swf"), zavra::render::kStripCannotOpen);
    EXPECT_EQ(zavra::test::LogCapture::Lines(),
              std::vector<std::string>{"ERROR|zavra_log:core|Could not open " + File("missing.swf")});
}

TEST_F(StripJobTest, OriginalSurvivesEveryFailureToWriteTheCopy) {
    const Bytes input = MovieWithScripts();
    // The temporary file's name is taken by a folder: it cannot be opened.
    WriteAll(File("folder.swf"), input);
    fs::create_directory(File("folder.tmp"));
    EXPECT_EQ(Strip("folder.swf"), zavra::render::kStripCannotOpenOutput);
    EXPECT_EQ(ReadAll(File("folder.swf")), input);
    EXPECT_TRUE(fs::is_directory(File("folder.tmp")));
    EXPECT_TRUE(log_.Contains("ERROR|zavra_log:core|Could not open output file " + File("folder.tmp")));

    // The temporary file is the full device: writes are taken into the
    // stdio buffer and fail when it is flushed.
    if (fs::exists("/dev/full")) {
        WriteAll(File("full.swf"), input);
        fs::create_symlink("/dev/full", File("full.tmp"));
        const int32_t result = Strip("full.swf");
        EXPECT_LT(result, 0);
        EXPECT_EQ(ReadAll(File("full.swf")), input);
        EXPECT_FALSE(fs::exists(fs::symlink_status(File("full.tmp")))) << "the temporary link is removed";
        EXPECT_TRUE(log_.Contains("ERROR|zavra_log:core|Could not strip swf: " + File("full.swf") +
                                  " (error: " + std::to_string(result) + ")"));
    }

    // A file size limit below the copy's size: the copy stops half way.
    WriteAll(File("limit.swf"), input);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t result = Strip("limit.swf");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_LT(result, 0);
    EXPECT_EQ(ReadAll(File("limit.swf")), input);
    EXPECT_FALSE(fs::exists(File("limit.tmp")));
}

TEST_F(StripJobTest, RunsOnTheJobSystemAndCompletesWithItsResult) {
    WriteAll(File("job.swf"), MovieWithScripts(true));
    WriteAll(File("bad.swf"), {'F', 'W', 'S', 9, 1});
    zavra::JobSystem jobs;
    std::vector<std::pair<int32_t, int32_t>> completed;
    std::vector<int32_t> ids;
    for (const char* name : {"job.swf", "bad.swf"}) {
        ids.push_back(jobs.Submit(1,
                                  zavra::MakeJobHolder<SWFStripJob>(SWFStripJob{PathOf(name)},
                                                                    [&](int32_t id, int32_t result) {
                                                                        completed.emplace_back(id, result);
                                                                    }),
                                  zavra::render::kSwfStripJobKind));
    }
    jobs.Start();
    // Up to ten seconds: the worker may hold a job that is neither pending
    // nor completed yet.
    for (int i = 0; i < 1000 && completed.size() < 2; ++i) {
        jobs.ProcessCompleted(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    jobs.Stop();
    EXPECT_EQ(completed, (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 3}, {ids[1], -2}}));
    EXPECT_EQ(Codes(ReadAll(File("job.swf"))), (std::vector<uint16_t>{9, 2, 1, 0}));

    // The input's byte form: root, then the path.
    const SWFStripJob input{Path(PathRoot::Cache, "swf/a.swf")};
    zavra::MemoryStream stream(64, 64);
    ASSERT_TRUE(SWFStripJob::WriteInput(stream, input));
    EXPECT_EQ(stream.Tell(), SWFStripJob::GetInputSize(input));
    const int32_t result = -7;
    EXPECT_EQ(SWFStripJob::ReadResult(&result, 4), -7);
    EXPECT_EQ(SWFStripJob::ReadResult(&result, 2), zavra::render::kStripFailed);
}

}  // namespace strip_job_test
