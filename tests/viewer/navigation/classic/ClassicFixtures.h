#pragma once
// Shared pieces of the classic navigation tests: viewer settings registered
// for one test, and plain entity views attached to chosen scene objects (an
// object counts in a fade group only when it has a view).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/HostInterface.h"
#include "foundation/MediaPlayer.h"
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

// A media player that writes what is asked of it into a shared log.
class LoggedPlayer : public MediaPlayer {
public:
    LoggedPlayer(std::vector<std::string>& log, int32_t type) : log_(log), type_(type) {}
    ~LoggedPlayer() override { log_.push_back("Delete"); }
    void Load(const std::string& source) override { log_.push_back("Load(" + source + ")"); }
    void Play() override { log_.push_back("Play"); }
    void Pause() override { log_.push_back("Pause"); }
    void Stop() override { log_.push_back("Stop"); }
    void SeekTo(int32_t) override { log_.push_back("SeekTo"); }
    int32_t GetDuration() override { return 0; }
    int32_t GetPosition() override { return 0; }
    int32_t GetType() override { return type_; }
    bool IsPlaying() override { return false; }
    bool IsPaused() override { return false; }
    bool IsLooping() override { return false; }
    void SetVolume(float) override { log_.push_back("SetVolume"); }
    void SetLooping(bool) override { log_.push_back("SetLooping"); }
    void Show() override { log_.push_back("Show"); }
    void Hide() override { log_.push_back("Hide"); }

private:
    std::vector<std::string>& log_;
    int32_t type_;
};

// The platform host as far as media players go, registered for its
// lifetime: players of the kinds it can play log into `log`, any other kind
// gets none.
class PlayerHost : public HostInterface {
public:
    std::vector<std::string> log;
    std::set<int32_t> playable = {kMediaYouTubeVideo, kMediaVimeoVideo, kMediaLocalVideo, kMediaLocalAudio};

    void ReportStatistics(const std::string&, const std::map<std::string, std::string>&) override {}
    void SendHTTPRequest(const HTTPRequest&) override {}
    void OpenURL(const std::string&) override {}
    float GetBatteryLevel() override { return 1.0f; }
    const char* GetDeviceName() override { return "test"; }
    std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t type) override {
        log.push_back("Create(" + std::to_string(type) + ")");
        if (playable.count(type) == 0) return nullptr;
        return std::make_unique<LoggedPlayer>(log, type);
    }
    void OnTotalDownloadsChanged(unsigned) override {}
    void OnCompletedDownloadsChanged(unsigned) override {}
    void SetClipboardText(const std::string&) override {}
    std::string GetClipboardText() override { return {}; }
};

class PlayerHostScope {
public:
    PlayerHostScope() : host_(std::make_shared<PlayerHost>()) {
        HostInterface::Register([h = host_] { return std::shared_ptr<detail::Service>(h); });
    }
    ~PlayerHostScope() {
        HostInterface::Register([] { return std::shared_ptr<detail::Service>(); });
    }
    PlayerHostScope(const PlayerHostScope&) = delete;
    PlayerHostScope& operator=(const PlayerHostScope&) = delete;
    PlayerHost& operator*() { return *host_; }
    PlayerHost* operator->() { return host_.get(); }

private:
    std::shared_ptr<PlayerHost> host_;
};

}  // namespace zavra::viewer::test
