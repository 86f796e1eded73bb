#pragma once
// The file system with its cache root in a test folder, and SWF fixtures
// written there and converted by a fresh loader.
#include "SwfContent.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"

#include "entities/xvg/SWFLoader.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zavra::xvg::test {

class SWFLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInitParams params;
        const char* names[] = {"app", "resources", "documents", "appdata", "cache", "temp"};
        for (size_t i = 0; i < 6; ++i) {
            params.rootPaths[i] = folder / names[i];
            std::filesystem::create_directories(params.rootPaths[i]);
        }
        GetFileSystem().Init(params);
    }

    // Writes the bytes as `name` in the test folder and converts them.
    int32_t Load(const swftest::Bytes& bytes, const std::string& name = "movie.swf") {
        const std::string path = folder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        zavra::test::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
        loader = std::make_unique<SWFLoader>();
        return loader->Load(Path(PathRoot::None, path));
    }
    int32_t LoadTags(const std::vector<swftest::Bytes>& tags, const std::string& name = "movie.swf") {
        std::vector<swftest::Bytes> all = tags;
        all.push_back(swftest::Tag(1, {}));
        all.push_back(swftest::Tag(0, {}));
        return Load(swftest::MovieOf(all), name);
    }
    XVGContent& Content() { return loader->GetOutput(); }
    const SWFUnsupportedReport& Report() { return loader->GetUnsupportedReport(); }
    std::string CacheFolder() const { return folder / "cache"; }

    zavra::test::TestFolder folder;
    std::unique_ptr<SWFLoader> loader;
};

}  // namespace zavra::xvg::test
