#include "platform/linux/UrlOpener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>
#include <utility>

#include "foundation/Log.h"
#include "platform/linux/CurlRequestSender.h"

extern char** environ;

namespace zavra::platform {

UrlOpener::UrlOpener(std::string program) : program_(std::move(program)) {}

bool UrlOpener::Open(const std::string& url) const {
    std::string reason;
    if (!IsWebUrl(url, &reason)) {
        Log(kLogError, kLogTagCore, StringFormat("Cannot open URL %s: %s", url, reason));
        return false;
    }
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // The handler starts with SIGPIPE's default action, which this process
    // ignores while it watches its display.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = ::posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        Log(kLogError, kLogTagCore, StringFormat("Cannot open URL %s: %s: %s", url, program_, std::strerror(error)));
        return false;
    }
    // The handler usually returns at once; reap it without holding up the
    // caller so it does not linger as a zombie.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace zavra::platform
