#include "viewer/assets/AssetRequest.h"

#include <utility>

namespace zavra::viewer {

AssetRequest::AssetRequest() : callback([](const AssetInfo&, bool) {}) {}

AssetRequest::AssetRequest(Callback callback) : callback(std::move(callback)) {}

// An exception from the remover ends the program: destructors never throw.
AssetRequest::~AssetRequest() { StopWaiting(); }

void AssetRequest::SetRemover(const std::string& key, Remover remover) {
    key_ = key;
    remover_ = std::move(remover);
}

void AssetRequest::StopWaiting() {
    if (!remover_) return;
    // Cleared before the call, so a remover that reaches back here cannot run
    // twice.
    const Remover remover = std::move(remover_);
    remover_ = nullptr;
    if (!key_.empty()) remover(key_, this);
}

}  // namespace zavra::viewer
