#pragma once

// Loads movie definitions in the background: each Load starts a loading
// thread for one file and returns the definition at once, still loading;
// callers poll its loaded-frame count (MovieDefinition.h).
//
// Owned by the movie bridge and called from one thread (the frame thread).
// AbandonAll asks every running load to stop, waits for the threads and
// leaves their definitions failed; the destructor does the same.

#include "swf/player/MovieDefinition.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace xvg::player {

class MovieLoader {
public:
    MovieLoader() = default;
    ~MovieLoader();
    MovieLoader(const MovieLoader&) = delete;
    MovieLoader& operator=(const MovieLoader&) = delete;

    // Null when the file cannot be opened (nothing is started then).
    std::shared_ptr<MovieDefinition> Load(const std::string& path);
    // With `wait`, loads on the calling thread before returning.
    std::shared_ptr<MovieDefinition> Load(const std::string& path, bool wait);

    void AbandonAll();
    // Threads of loads not yet joined (finished ones are joined on the next
    // Load or AbandonAll).
    size_t GetRunningCount();

private:
    struct Task {
        std::shared_ptr<MovieDefinition> definition;
        std::thread thread;
    };
    void JoinFinished();

    std::atomic<bool> abandon_{false};
    std::vector<Task> tasks_;
};

// The file name of a path, for messages.
std::string FileNameOf(const std::string& path);

}  // namespace xvg::player
