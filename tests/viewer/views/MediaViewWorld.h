#pragma once
// What the tests of the media views share: the Linux platform and the entity
// kinds registered, a file system whose roots are fresh folders, a render
// scene with an image manager, a package folder, and the asset manager over
// a download manager that holds every download until the test finishes it
// (the stand-in for the network).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "entities/EntityKinds.h"
#include "foundation/DownloadManager.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "render/scene/Entity.h"
#include "render/scene/SceneLocal.h"
#include "tests/render/image/ImageSystemSupport.h"
#include "tests/viewer/scene/SceneDocument.h"
#include "text/FontRegistry.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/Scene.h"

namespace zavra::viewer::test {

// Keeps every download until Finish writes its file (or not) and runs its
// completion, as the frame thread would.
class HeldDownloads : public DownloadManager {
public:
    void DownloadFile(const DownloadItem& item) override { held.push_back(item); }

    // Finishes the first held download whose URL holds the fragment: a copy
    // of the source file, or a failure for an empty source. False when no
    // held download matches.
    bool Finish(const std::string& urlPart, const std::string& sourceFile) {
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i].url.find(urlPart) == std::string::npos) continue;
            DownloadItem item = held[i];
            held.erase(held.begin() + std::ptrdiff_t(i));
            item.failed = sourceFile.empty();
            if (!item.failed) {
                const std::filesystem::path target = GetFileSystem().GetAbsolutePath(item.target);
                std::filesystem::create_directories(target.parent_path());
                std::filesystem::copy_file(sourceFile, target, std::filesystem::copy_options::overwrite_existing);
            }
            item.callback(item);
            return true;
        }
        return false;
    }

    std::vector<DownloadItem> held;
};

class MediaViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RegisterLinuxPlatform();
        entities::RegisterEntityKinds();
        EngineInitParams params;
        for (size_t i = 0; i < params.rootPaths.size(); ++i) {
            params.rootPaths[i] = world.folder / ("root" + std::to_string(i));
            std::filesystem::create_directories(params.rootPaths[i]);
        }
        GetFileSystem().Init(params);
        resources = params.rootPaths[1];  // the resources root
        std::filesystem::create_directories(resources + "/images");
        package = world.folder / "package";
        for (const char* folder : {"/videos", "/images", "/swf"}) std::filesystem::create_directories(package + folder);
        config = std::make_shared<ZavraViewerConfig>();
        ZavraViewerConfig::Register([c = config] { return c; });
        assets.Init(&downloads, fonts);
        assets.SetAssetFolder(Path(PathRoot::None, package));
        assets.SetDownloadFolder(Path(PathRoot::None, world.folder / "downloads"));
        renderScene = std::make_shared<render::SceneLocal>(render::SceneResources{&world.manager, nullptr});
    }
    void TearDown() override {
        ZavraViewerConfig::Register([] { return std::shared_ptr<ZavraViewerConfig>(); });
    }

    // A picture made by ImageMagick in the test folder.
    std::string Picture(const std::string& name, const std::string& magick) {
        const std::string path = world.folder / name;
        EXPECT_TRUE(zavra::test::Magick(magick + " " + path));
        return path;
    }
    // A file of the given bytes in the test folder.
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = world.folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void Open(const std::string& objects) {
        opened = OpenXml(xml::Document(objects));
        scene.Load(*opened.document);
    }
    template <typename T>
    T& Object(const std::string& id) {
        T* object = dynamic_cast<T*>(scene.FindById(id));
        EXPECT_NE(object, nullptr) << id;
        return *object;
    }

    static Vector2d SizeOf(render::Entity* entity) {
        const BoundingBox<float> b = entity->GetLocalBounds();
        return {b.max.x - b.min.x, b.max.y - b.min.y};
    }

    zavra::test::ImageWorld world;
    std::string resources, package;
    std::shared_ptr<ZavraViewerConfig> config;
    FontRegistry fonts;
    HeldDownloads downloads;
    AssetManager assets;
    std::shared_ptr<render::SceneLocal> renderScene;
    SessionDocument opened;
    Scene scene;
};

}  // namespace zavra::viewer::test
