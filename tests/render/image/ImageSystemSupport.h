#pragma once
// A small world for the image registry and model tests: a file system whose
// Cache root is a fresh folder, a started job system, and an image manager
// wired to caches (with a back end when the test has an OpenGL context).

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ImageTestSupport.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "render/caches/TextureCache.h"
#include "render/caches/VertexBufferCache.h"
#include "render/image/ImageManager.h"
#include "tests/foundation/TestFolder.h"

namespace zavra::test {

// Points the file system's Cache and Resources roots at folders below
// `folder`, made when missing: pictures' levels are cached there.
inline void UsePictureFolders(const TestFolder& folder) {
    EngineInitParams params;
    params.rootPaths[4] = folder / "cache";      // Cache
    params.rootPaths[1] = folder / "resources";  // Resources
    std::filesystem::create_directories(params.rootPaths[1]);
    std::filesystem::create_directories(params.rootPaths[4]);
    GetFileSystem().Init(params);
}

class ImageWorld {
public:
    explicit ImageWorld(render::RenderBackend* backend = nullptr, int32_t maxTextureSize = 4096) {
        UsePictureFolders(folder);
        textures.SetBackend(backend);
        vertexBuffers.SetBackend(backend);
        jobs.Start();
        manager.SetResources(&textures, &vertexBuffers, &jobs);
        manager.Init(maxTextureSize);
    }
    ~ImageWorld() {
        manager.Release();
        jobs.Stop();
        textures.Clear();
        vertexBuffers.Clear();
    }

    // Runs job completions until the condition holds; false after 20 s.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            if (jobs.ProcessCompleted(50) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }
    // Runs until no job is pending or waiting for its completion.
    bool Drain() {
        return RunUntil([this] { return jobs.GetPendingCount() == 0 && jobs.GetCompletedCount() == 0; });
    }

    std::string Cache(const std::string& relative) const { return folder / ("cache/" + relative); }

    TestFolder folder;
    render::TextureCache textures;
    render::VertexBufferCache vertexBuffers;
    JobSystem jobs;
    render::ImageManager manager;
};

// Makes a picture file with ImageMagick; true on success.
inline bool Magick(const std::string& arguments) {
    return Run("convert " + arguments) == 0;
}

}  // namespace zavra::test
