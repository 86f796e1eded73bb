#include "platform/linux/UrlOpener.h"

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
    const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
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
