#include "platform/linux/DisplayLoss.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "platform/linux/AudioMixer.h"

namespace zavra::platform {

namespace {

// Xlib's handler type, with the display left opaque (a pointer all the same).
using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler handler);
// The few calls of xcb's that the watch's own connection makes, with the
// connection left opaque too.
using XcbConnect = void* (*)(const char* display, int* screen);
using XcbHasError = int (*)(void* connection);
using XcbFileDescriptor = int (*)(void* connection);
using XcbDisconnect = void (*)(void* connection);

// The status of the watch in force.
std::atomic<int> watchedStatus{1};
// Set by the first thread that leaves.
std::atomic<bool> leaving{false};

constexpr std::string_view kLostMessage =
    "The display is lost (its X server ended or the connection to it broke): the program ends";
// The line the standard log sink prints for kLostMessage, made by the
// watch: a leave from a fault writes it itself.
char lostLine[256];
std::atomic<size_t> lostLineLength{0};

// The folders to remove, kept as a list under a lock for the threads that
// register and forget them, and as one block that a leave reads without
// lock or allocation: a null-terminated array of the paths, followed by
// the paths' characters. A new block replaces the old one at each change.
struct Folders {
    std::mutex mutex;
    std::vector<std::string> list;
};

Folders& TheFolders() {
    // Never destroyed: a thread may register a folder while the process ends.
    static Folders* folders = new Folders;
    return *folders;
}

std::atomic<const char* const*> preparedFolders{nullptr};

// The block for `list`, allocated with new char[].
const char* const* PrepareFolders(const std::vector<std::string>& list) {
    size_t size = (list.size() + 1) * sizeof(const char*);
    for (const std::string& folder : list) size += folder.size() + 1;
    char* block = new char[size];
    auto* paths = reinterpret_cast<const char**>(block);
    char* text = block + (list.size() + 1) * sizeof(const char*);
    for (size_t i = 0; i < list.size(); ++i) {
        std::memcpy(text, list[i].c_str(), list[i].size() + 1);
        paths[i] = text;
        text += list[i].size() + 1;
    }
    paths[list.size()] = nullptr;
    return paths;
}

// Puts the block for the list in place; with the folders' lock held.
void PublishFolders(const std::vector<std::string>& list) {
    const char* const* old = preparedFolders.exchange(PrepareFolders(list));
    // A thread that leaves sets `leaving` before it reads the block: when
    // the flag is still clear here, it reads the new block (or a later
    // one), and the old one is nobody's. Once it is set, the old block
    // stays, as everything does when the process ends.
    if (!leaving.load()) delete[] reinterpret_cast<const char*>(old);
}

// Writes all of `text` to `fd` (system calls only).
void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

[[noreturn]] void Leave(int exitStatus, bool inSignalHandler);

int OnIOError(void* /*display*/) { Leave(watchedStatus.load(), false); }

// Xlib's setter, from the copy of the library the process has loaded
// already (SDL loads it for its X11 driver); null without one.
SetIOErrorHandler XlibSetter() {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (xlib == nullptr) return nullptr;
    // The handle is kept: the library stays loaded with SDL anyway.
    return reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
}

// The watch's own connection to the display, which asks the server for
// nothing: it only ends when the server (or the link to it) does. Read by
// the fault handler, so kept as a plain descriptor.
std::atomic<int> ownConnection{-1};
// How long a fault waits to see the watch's connection end: a server that
// dies closes every connection at once, a dropped ssh link within moments.
constexpr int kConnectionEndWaitMilliseconds = 500;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};
struct sigaction previousFault[std::size(kFaultSignals)];

void* Xcb() { return dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD); }

// Whether the watch's connection has ended (system calls only).
bool OwnConnectionEnded() {
    const int fd = ownConnection.load();
    if (fd < 0) return false;
    pollfd wait{fd, POLLIN | POLLRDHUP, 0};
    ::poll(&wait, 1, kConnectionEndWaitMilliseconds);
    char byte = 0;
    const ssize_t read = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Mesa's GLX takes a missing reply from a connection that broke under it
// for a valid one and faults on it (its probe of the server's extensions
// while the window is made, before Xlib has seen the break). A fault on a
// thread while the display has gone is its loss; any other fault goes to
// whatever took it before (the default action, a sanitizer's report) when
// the faulting instruction runs again.
void OnFault(int signal, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    if (OwnConnectionEnded()) Leave(watchedStatus.load(), true);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        if (kFaultSignals[i] == signal) ::sigaction(signal, &previousFault[i], nullptr);
    }
    // Sent rather than raised by a fault: send it again, taken on return.
    if (info->si_code <= 0) ::raise(signal);
    errno = savedErrno;
}

// Parking the other threads. A thread parked may hold any lock (the
// allocator's, stdio's), so from then on the leaving thread only makes
// system calls.
constexpr int kMaxThreads = 1024;
// How long the leaving thread waits for the others to park: a thread that
// blocks the signal never does.
constexpr int kParkWaitMilliseconds = 1000;
std::atomic<int> parkedThreads{0};

int ParkSignal() { return SIGRTMIN + 5; }

void Park(int) {
    parkedThreads.fetch_add(1);
    for (;;) ::pause();
}

void SleepOneMillisecond() {
    timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

// Calls `visit` with the name of each entry of the open folder `fd` but "."
// and "..", reading from where the descriptor stands; false when the folder
// cannot be read.
template <typename Visit>
bool ForEachEntry(int fd, Visit&& visit) {
    alignas(8) char buffer[2048];
    for (;;) {
        const long read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (read < 0) return false;
        if (read == 0) return true;
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            const char* name = entry->d_name;
            if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) visit(name);
            at += entry->d_reclen;
        }
    }
}

// Whether the thread named `name` in /proc/self/task blocks `signal`
// (Mesa's threads block every signal): such a thread never parks.
bool Blocks(const char* name, int signal) {
    char path[64] = "/proc/self/task/";
    size_t length = 16;
    for (const char* c = name; *c != '\0' && length < sizeof path - 8; ++c) path[length++] = *c;
    for (const char* c = "/status"; *c != '\0'; ++c) path[length++] = *c;
    path[length] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    const ssize_t read = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (read <= 0) return false;
    text[read] = '\0';
    const char* at = nullptr;
    for (ssize_t i = 0; i + 7 < read && at == nullptr; ++i) {
        if (text[i] == 'S' && (i == 0 || text[i - 1] == '\n') && ::strncmp(text + i, "SigBlk:", 7) == 0) {
            at = text + i + 7;
        }
    }
    if (at == nullptr) return false;
    while (*at == ' ' || *at == '\t') ++at;
    uint64_t mask = 0;
    for (; *at != '\0' && *at != '\n'; ++at) {
        const char c = *at;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        mask = mask << 4 | uint64_t(digit);
    }
    return (mask >> (signal - 1) & 1) != 0;
}

// Sends the park signal to every thread of the process but this one, and
// to the threads that start meanwhile; waits until they are parked or the
// wait is over.
void ParkOtherThreads() {
    struct sigaction action {};
    action.sa_handler = &Park;
    sigfillset(&action.sa_mask);
    if (::sigaction(ParkSignal(), &action, nullptr) != 0) return;
    const pid_t process = ::getpid();
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t signalled[kMaxThreads];
    int count = 0;
    int parking = 0;
    // A thread may start another one before it parks: rounds until a round
    // finds nobody new.
    for (int round = 0; round < 8; ++round) {
        const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) break;
        bool found = false;
        ForEachEntry(fd, [&](const char* name) {
            pid_t thread = 0;
            for (const char* c = name; *c >= '0' && *c <= '9'; ++c) thread = thread * 10 + (*c - '0');
            if (thread <= 0 || thread == self || count == kMaxThreads) return;
            for (int i = 0; i < count; ++i) {
                if (signalled[i] == thread) return;
            }
            // Known from now on, waited for only when it can park.
            signalled[count++] = thread;
            found = true;
            if (!Blocks(name, ParkSignal()) && ::syscall(SYS_tgkill, process, thread, ParkSignal()) == 0) ++parking;
        });
        ::close(fd);
        if (!found) break;
        for (int waited = 0; waited < kParkWaitMilliseconds && parkedThreads.load() < parking; ++waited) {
            SleepOneMillisecond();
        }
    }
}

// Removes `name` in the folder `parent` with everything in it, through
// system calls only.
void RemoveTree(int parent, const char* name, int depth) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Entries go while the folder is read: passes until one finds nothing.
    for (int pass = 0; pass < 4 && depth < 64; ++pass) {
        bool found = false;
        ::lseek(fd, 0, SEEK_SET);
        ForEachEntry(fd, [&](const char* entry) {
            found = true;
            RemoveTree(fd, entry, depth + 1);
        });
        if (!found) break;
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Steps 1 to 5 of DisplayLoss.h. From a signal handler the thread may hold
// any lock (the allocator's, stdio's, a log sink's), so there the line is
// written rather than logged, and every step makes system calls only or
// reads atomics.
void Leave(int exitStatus, bool inSignalHandler) {
    if (leaving.exchange(true)) {
        // Another thread is ending the process.
        for (;;) ::pause();
    }
    if (inSignalHandler) {
        WriteAll(STDOUT_FILENO, lostLine, lostLineLength.load());
    } else {
        Log(kLogError, kLogTagCore, std::string(kLostMessage));
        std::fflush(nullptr);
    }
    AudioMixer::StopForExit();
    // No thread may write into the folders while they go (the job worker
    // makes the folders of the images it caches anew): the others stop
    // first, wherever they are. A folder registered until then is in the
    // block read after.
    ParkOtherThreads();
    if (const char* const* folders = preparedFolders.load()) {
        for (; *folders != nullptr; ++folders) RemoveTree(AT_FDCWD, *folders, 0);
    }
    ::_exit(exitStatus);
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(int exitStatus) {
    const SetIOErrorHandler set = XlibSetter();
    if (set == nullptr) return;
    watchedStatus.store(exitStatus);
    if (lostLineLength.load() == 0) {
        const std::string line = StandardOutputLogLine(kLogError, kLogTagCore, std::string(kLostMessage));
        const size_t length = std::min(line.size(), sizeof lostLine);
        std::memcpy(lostLine, line.data(), length);
        lostLineLength.store(length);
    }
    previous_ = reinterpret_cast<void*>(set(&OnIOError));
    watching_ = true;
    // A write to a connection whose server has gone fails, and Xlib reports
    // it, where SIGPIPE would end the process first.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe_);
    WatchFaults();
}

void DisplayLossWatch::WatchFaults() {
    void* xcb = Xcb();
    if (xcb == nullptr) return;
    const auto connect = reinterpret_cast<XcbConnect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<XcbHasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto descriptor = reinterpret_cast<XcbFileDescriptor>(dlsym(xcb, "xcb_get_file_descriptor"));
    const auto disconnect = reinterpret_cast<XcbDisconnect>(dlsym(xcb, "xcb_disconnect"));
    if (connect == nullptr || hasError == nullptr || descriptor == nullptr || disconnect == nullptr) return;
    // xcb hands out an error object rather than null: it is disconnected too.
    void* connection = connect(nullptr, nullptr);
    if (hasError(connection) != 0) {
        disconnect(connection);
        return;
    }
    connection_ = connection;
    ownConnection.store(descriptor(connection));
    struct sigaction fault {};
    fault.sa_sigaction = &OnFault;
    fault.sa_flags = SA_SIGINFO;
    sigemptyset(&fault.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) ::sigaction(kFaultSignals[i], &fault, &previousFault[i]);
}

DisplayLossWatch::~DisplayLossWatch() {
    if (!watching_) return;
    if (connection_ != nullptr) {
        for (size_t i = 0; i < std::size(kFaultSignals); ++i) ::sigaction(kFaultSignals[i], &previousFault[i], nullptr);
        ownConnection.store(-1);
        if (void* xcb = Xcb()) {
            if (const auto disconnect = reinterpret_cast<XcbDisconnect>(dlsym(xcb, "xcb_disconnect"))) {
                disconnect(connection_);
            }
        }
    }
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    if (const SetIOErrorHandler set = XlibSetter()) set(reinterpret_cast<IOErrorHandler>(previous_));
}

void RemoveFolderOnDisplayLoss(const std::string& folder) {
    Folders& folders = TheFolders();
    std::lock_guard lock(folders.mutex);
    folders.list.push_back(folder);
    PublishFolders(folders.list);
}

void ForgetFolderOnDisplayLoss(const std::string& folder) {
    Folders& folders = TheFolders();
    std::lock_guard lock(folders.mutex);
    std::erase(folders.list, folder);
    PublishFolders(folders.list);
}

void LeaveOnDisplayLoss(int exitStatus) { Leave(exitStatus, false); }

}  // namespace zavra::platform
