#include "shell/ZVAppStartup.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "platform/linux/PlatformFiles.h"
#include "shell/ShellLog.h"
#include "shell/ZVPortableZavraMetadata.h"

namespace zavra::shell {

namespace fs = std::filesystem;

namespace {

void MakeFolders(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        Log(kLogWarn, kLogTagShell, StringFormat("Failed to create '%s', error: '%s'", folder, error.message()));
    }
}

// Reads the whole of an open file from its start.
bool ReadAll(int descriptor, std::string& text) {
    text.clear();
    if (::lseek(descriptor, 0, SEEK_SET) != 0) return false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
        // A device id is 36 bytes; anything much longer is replaced anyway.
        if (text.size() > 4096) return true;
    }
}

bool WriteAll(int descriptor, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string PackageFolderFor(const std::string& programPath, const std::optional<std::string>& given) {
    std::error_code error;
    if (given) {
        const fs::path folder = fs::absolute(*given, error);
        return (error ? fs::path(*given) : folder).lexically_normal().string();
    }
    fs::path program = fs::absolute(programPath, error);
    if (error) program = programPath;
    return (program.parent_path() / "contents").lexically_normal().string();
}

ZVPackageFolders MakePackageFolders(const std::string& packageFolder, const std::string& packageId) {
    ZVPackageFolders folders;
    folders.package = packageFolder;
    folders.appData = platform::GetApplicationSupportDirectory() + "/" + kApplicationFolderName + "/" + packageId;
    folders.cache = platform::GetCachesDirectory() + "/" + kApplicationFolderName + "/" + packageId;
    // The user's own temporary folder (mode 0700); the package's folder in
    // it is made private as well.
    folders.temporary = platform::GetTemporaryDirectory() + "/" + packageId;
    folders.logging = folders.appData + "/" + kLoggingFolderName;
    MakeFolders(folders.appData);
    MakeFolders(folders.cache);
    if (::mkdir(folders.temporary.c_str(), 0700) != 0 && errno != EEXIST) {
        Log(kLogWarn, kLogTagShell,
            StringFormat("Failed to create '%s', error: '%s'", folders.temporary, std::strerror(errno)));
    }
    return folders;
}

InstanceLock TakeSingleInstanceLock(const std::string& appDataFolder, int& descriptor, int& error) {
    descriptor = -1;
    error = 0;
    const std::string path = appDataFolder + "/" + kLockFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0400);
    if (fd < 0) {
        error = errno;
        Log(kLogError, kLogTagShell, StringFormat("Failed to open %s, errno: %d", path, error));
        return InstanceLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
        Log(kLogError, kLogTagShell, StringFormat("Failed to lock %s, errno: %d", path, error));
        return InstanceLock::Unavailable;
    }
    descriptor = fd;
    return InstanceLock::Taken;
}

std::string InstanceLockMessage(InstanceLock result, const std::string& appDataFolder, int error) {
    if (result == InstanceLock::HeldElsewhere) return kAlreadyRunningMessage;
    return StringFormat("The presentation cannot start: its lock file '%s/%s' cannot be used (%s).", appDataFolder,
                        kLockFileName, std::strerror(error));
}

bool IsUuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::optional<std::string> LoadDeviceId(const std::string& dataHome) {
    const std::string folder = dataHome + "/" + kMakerFolderName;
    MakeFolders(folder);
    const std::string path = folder + "/" + kDeviceIdFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Log(kLogError, kLogTagShell, StringFormat("Failed to open %s, errno: %d", path, errno));
        return std::nullopt;
    }
    // Every viewer of the maker reads, repairs and writes the file under
    // this lock, so processes started together agree on one id.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Log(kLogError, kLogTagShell, StringFormat("Failed to lock %s, errno: %d", path, errno));
            ::close(fd);
            return std::nullopt;
        }
    }
    std::string text;
    std::optional<std::string> id;
    if (ReadAll(fd, text) && IsUuidText(text)) {
        id = Upper(text);
    } else {
        const std::string fresh = NewUuidString();
        if (::lseek(fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0 && WriteAll(fd, fresh)) {
            id = fresh;
        } else {
            Log(kLogError, kLogTagShell, StringFormat("Failed to write %s, errno: %d", path, errno));
        }
    }
    ::close(fd);
    return id;
}

namespace {

// Characters, not bytes: a UTF-8 continuation byte adds none.
size_t Columns(const std::string& text) {
    size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The byte offset after `columns` characters of `text` (its size when it
// has fewer).
size_t OffsetOfColumn(const std::string& text, size_t columns) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == columns) return at;
    }
    return text.size();
}

// Lines of at most kMessageBoxColumns characters of a path: broken after
// the last '/' that fits, else where the line is full.
void AddPathLines(std::string path, std::vector<std::string>& lines) {
    while (Columns(path) > kMessageBoxColumns) {
        const size_t full = OffsetOfColumn(path, kMessageBoxColumns);
        size_t cut = path.rfind('/', full - 1);
        cut = cut == std::string::npos || cut == 0 ? full : cut + 1;
        lines.push_back(path.substr(0, cut));
        path.erase(0, cut);
    }
    if (!path.empty()) lines.push_back(path);
}

// One paragraph (no line breaks) laid out in lines.
void AddParagraphLines(const std::string& text, const std::vector<std::string>& paths,
                       std::vector<std::string>& lines) {
    // Which bytes belong to a path: a path's spaces do not break it.
    std::vector<bool> inPath(text.size(), false);
    for (size_t at = 0; at < text.size();) {
        size_t longest = 0;
        for (const std::string& path : paths) {
            if (path.size() > longest && text.compare(at, path.size(), path) == 0) longest = path.size();
        }
        for (size_t i = 0; i < longest; ++i) inPath[at + i] = true;
        at += longest > 0 ? longest : 1;
    }
    std::string line;
    const auto endLine = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (size_t at = 0; at < text.size();) {
        if (text[at] == ' ' && !inPath[at]) {
            ++at;
            continue;
        }
        // A word: up to the next space outside a path.
        size_t end = at;
        bool holdsPath = false;
        for (; end < text.size() && (text[end] != ' ' || inPath[end]); ++end) holdsPath = holdsPath || inPath[end];
        std::string word = text.substr(at, end - at);
        at = end;
        if (holdsPath) {
            endLine();
            AddPathLines(std::move(word), lines);
            continue;
        }
        if (!line.empty() && Columns(line) + 1 + Columns(word) <= kMessageBoxColumns) {
            line += ' ' + word;
            continue;
        }
        endLine();
        // A word longer than a line is cut where the line is full.
        while (Columns(word) > kMessageBoxColumns) {
            const size_t cut = OffsetOfColumn(word, kMessageBoxColumns);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    endLine();
}

// Wakes the wait for the message box when the process is asked to end.
int signalPipe[2] = {-1, -1};

void WakeOnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The box in a child process (in its own process group, with SDL's own
// child of the box): Closed, OnStderr when it could not be shown, or
// Interrupted when SIGTERM or SIGINT came first (the box's processes are
// then killed).
StartupErrorShown ShowBoxInChild(const std::string& text) {
    int done[2] = {-1, -1};
    if (::pipe2(done, O_CLOEXEC) != 0) return StartupErrorShown::OnStderr;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(done[0]);
        ::close(done[1]);
        return StartupErrorShown::OnStderr;
    }
    struct sigaction wake {};
    wake.sa_handler = &WakeOnSignal;
    sigemptyset(&wake.sa_mask);
    struct sigaction previousTerm {}, previousInt {};
    ::sigaction(SIGTERM, &wake, &previousTerm);
    ::sigaction(SIGINT, &wake, &previousInt);
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigset_t previousMask;
    ::pthread_sigmask(SIG_UNBLOCK, &endSignals, &previousMask);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The box only: the signals end it (a terminal's Ctrl-C reaches the
        // parent's group, which ends this one).
        ::setpgid(0, 0);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::close(done[0]);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Close"}};
        const SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, "Error", text.c_str(), 1, buttons, nullptr};
        int pressed = -1;
        ::_exit(SDL_ShowMessageBox(&box, &pressed) == 0 ? 0 : 1);
    }
    ::close(done[1]);
    bool interrupted = false;
    bool shown = false;
    if (pid > 0) {
        // Both sides set the group, so that it is there whichever runs first.
        ::setpgid(pid, pid);
        for (;;) {
            pollfd waits[2] = {{done[0], POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (waits[1].revents != 0) {
                interrupted = true;
                ::kill(-pid, SIGKILL);
                break;
            }
            // The box's processes hold the other end until they end.
            char byte = 0;
            if (waits[0].revents != 0 && ::read(done[0], &byte, 1) <= 0) break;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        shown = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::close(done[0]);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    if (interrupted) return StartupErrorShown::Interrupted;
    return shown ? StartupErrorShown::Closed : StartupErrorShown::OnStderr;
}

}  // namespace

std::string MessageBoxText(const std::string& message, const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    for (size_t start = 0; start <= message.size();) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        AddParagraphLines(message.substr(start, end - start), paths, lines);
        start = end + 1;
    }
    if (lines.size() > kMessageBoxLines) {
        // The start says what failed, the end the parser's words.
        const size_t head = (kMessageBoxLines - 1) / 2;
        const size_t tail = kMessageBoxLines - 1 - head;
        lines.erase(lines.begin() + std::ptrdiff_t(head), lines.end() - std::ptrdiff_t(tail));
        lines.insert(lines.begin() + std::ptrdiff_t(head), "...");
    }
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

StartupErrorShown ShowStartupError(const std::string& message, const std::vector<std::string>& paths) {
    // The log keeps what the user was told, whole.
    Log(kLogError, kLogTagShell, message);
    // SDL's message box needs no video of this process; without a display
    // it cannot be shown.
    const StartupErrorShown shown = ShowBoxInChild(MessageBoxText(message, paths));
    if (shown == StartupErrorShown::OnStderr) std::fprintf(stderr, "Error: %s\n", EscapeLogText(message).c_str());
    return shown;
}

}  // namespace zavra::shell
