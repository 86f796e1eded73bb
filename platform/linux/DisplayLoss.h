#pragma once
// Losing the display (the X server ends, an ssh -X link drops) while the
// program runs. Xlib's own answer is to print a line and call exit(): the
// process's static objects are then destroyed while the sound output's
// mixing thread, the job worker and the other threads still use them, which
// ends in a crash, and nothing the program made for this run is removed.
//
// While a DisplayLossWatch lives, a broken connection to any X display of
// the process ends the process this way instead, on the thread whose Xlib
// call found the break:
//  1. one log line says the display was lost;
//  2. the sound output stops mixing (AudioMixer::StopForExit), so no source
//     runs any more;
//  3. every other thread of the process is stopped where it is: a signal
//     parks each thread that can take it (Mesa's own threads block every
//     signal; they write nothing of ours), so no worker writes into the
//     folders while they go;
//  4. the folders registered with RemoveFolderOnDisplayLoss go, with
//     everything in them, as they would at a quit; a parked thread may hold
//     any lock (the allocator's too), so this step makes system calls only;
//     the list is read after step 3, so a folder whose registration
//     returned before its thread was parked goes too;
//  5. the process ends at once with the watch's status (_exit): no
//     destructor and no exit handler runs, so nothing is pulled from under
//     the threads that still run. The descriptors close with the process
//     (the package's lock with them).
// A second thread that finds the break while the first one leaves waits
// for the end. Xlib calls the handler from the call that found the break,
// outside any signal handler: there step 1 logs the line (every log sink
// has it) and flushes stdio. A fault (below) leaves from its signal
// handler, on a thread that may have faulted while it held any lock (the
// allocator's, stdio's, a log sink's): there every step makes system calls
// only or reads atomics, and step 1 writes the line with write(2) to
// standard output as the standard log sink prints it (made when the watch
// starts); no sink is called, and what stdio holds unwritten is lost.
// Either way step 2 only sets a flag the mixing reads and waits for a
// mixing under way to end, and step 4 reads the folders from a block that
// each registration prepares beforehand (the paths, null-terminated) and
// puts in place with an atomic swap.
//
// The break is not always seen by Xlib first: Mesa's GLX reads replies
// through xcb and faults on the missing reply of a connection that broke
// under it (while the window is made). So the watch holds a connection of
// its own to the display, which asks nothing of the server, and a fault
// (SIGSEGV, SIGBUS) on any thread while that connection has ended leaves
// the same way; a fault while it has not is the program's own and takes
// the action it had before the watch. While a watch lives SIGPIPE is
// ignored, so a write to the broken connection fails and Xlib reports it,
// rather than the signal ending the process; programs started meanwhile
// must set it back to the default for themselves.
//
// Only a process that talks to an X server through Xlib is watched (SDL's
// X11 driver); under another video driver the watch does nothing.

#include <signal.h>

#include <string>

namespace zavra::platform {

class DisplayLossWatch {
public:
    // Watches from now on; `exitStatus` is the status the process ends with.
    explicit DisplayLossWatch(int exitStatus);
    // Puts Xlib's previous handler back.
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    // Whether a handler is in place (the process uses Xlib).
    bool Watching() const { return watching_; }

private:
    // Opens the watch's own connection and takes the faults (above).
    void WatchFaults();

    bool watching_ = false;
    void* previous_ = nullptr;
    struct sigaction previousPipe_ {};
    void* connection_ = nullptr;
};

// Folders that a quit removes, removed as well when the process leaves on a
// lost display; a folder is dropped from the list once the quit has
// removed it or keeps it after all. Any thread.
void RemoveFolderOnDisplayLoss(const std::string& folder);
void ForgetFolderOnDisplayLoss(const std::string& folder);

// Steps 1 to 5 above, with `exitStatus`.
[[noreturn]] void LeaveOnDisplayLoss(int exitStatus);

}  // namespace zavra::platform
