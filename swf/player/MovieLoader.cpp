#include "swf/player/MovieLoader.h"

#include <unistd.h>

#include <cstdio>

#include "foundation/FileAccess.h"

namespace xvg::player {

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

MovieLoader::~MovieLoader() { AbandonAll(); }

std::shared_ptr<MovieDefinition> MovieLoader::Load(const std::string& path) { return Load(path, false); }

std::shared_ptr<MovieDefinition> MovieLoader::Load(const std::string& path, bool wait) {
    JoinFinished();
    // Tried here, so that a missing file is known at once, and only a regular
    // file goes on to be read (a FIFO would hold the reader for ever).
    int64_t size = 0;
    std::string reason;
    const int probe = zavra::OpenRegularFile(path, zavra::MaxFileBytes(zavra::FileRole::Media), size, reason);
    if (probe < 0) return nullptr;
    ::close(probe);
    auto definition = std::make_shared<MovieDefinition>(FileNameOf(path));
    if (wait) {
        definition->LoadFile(path, &abandon_);
        return definition;
    }
    abandon_.store(false);
    Task task;
    task.definition = definition;
    // The thread holds the definition, so a caller that drops it early does
    // not pull it away from under the load.
    task.thread = std::thread([definition, path, flag = &abandon_] { definition->LoadFile(path, flag); });
    tasks_.push_back(std::move(task));
    return definition;
}

void MovieLoader::JoinFinished() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->definition->IsComplete()) {
            it->thread.join();
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
}

void MovieLoader::AbandonAll() {
    abandon_.store(true);
    for (Task& task : tasks_) task.thread.join();
    tasks_.clear();
    abandon_.store(false);
}

size_t MovieLoader::GetRunningCount() {
    JoinFinished();
    return tasks_.size();
}

}  // namespace xvg::player
