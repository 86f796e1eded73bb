#pragma once
// Shared pieces of the classic navigation tests: viewer settings registered
// for one test, and plain entity views attached to chosen scene objects (an
// object counts in a fade group only when it has a view).

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "viewer/ZavraViewerConfig.h"
#include "viewer/scene/Scene.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer::test {

// Registers the settings as the viewer's service for its lifetime; the
// service is unregistered again afterwards, so other tests read defaults.
class ConfigScope {
public:
    explicit ConfigScope(const ZavraViewerConfig& settings)
        : config_(std::make_shared<ZavraViewerConfig>(settings)) {
        ZavraViewerConfig::Register([config = config_] { return config; });
    }
    ~ConfigScope() {
        ZavraViewerConfig::Register([] { return std::shared_ptr<ZavraViewerConfig>(); });
    }
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;
    ZavraViewerConfig& Get() { return *config_; }

private:
    std::shared_ptr<ZavraViewerConfig> config_;
};

// Round figures that show which duration a fade used.
inline ZavraViewerConfig FadeTestSettings() {
    ZavraViewerConfig settings;
    settings.fadeInDuration = 400.0f;
    settings.fadeOutDuration = 200.0f;
    return settings;
}

// One plain view per scene object except those named.
inline std::vector<std::unique_ptr<EntityView>> AttachViews(const Scene& scene,
                                                            const std::set<std::string>& without = {}) {
    std::vector<std::unique_ptr<EntityView>> views;
    for (ZObject* object : scene.GetEntities()) {
        if (without.count(object->GetId()) == 0) views.push_back(std::make_unique<EntityView>(*object));
    }
    return views;
}

}  // namespace zavra::viewer::test
