#pragma once
// What start-up sets up before any window opens: the package folder and its
// per-package folders, the single-instance lock of the package, and the
// device id that every viewer of this maker on the machine shares.
//
// The per-package folders lie below the user's XDG data and cache homes
// (inside the application's own folder, one folder per package id) and
// below the user's private temporary folder, never below a shared name in
// /tmp. The lock and the device id are advisory file locks (flock): the lock
// is held for the life of the process and never waited for; the device-id
// file is locked only while it is read or repaired, and a second viewer
// waits for it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zavra::shell {

// The application's folder inside the data and cache homes.
inline constexpr const char* kApplicationFolderName = "org.zavra.viewer";
// The maker's folder inside the data home: holds "device_id".
inline constexpr const char* kMakerFolderName = "zavra";
inline constexpr const char* kLockFileName = "lock";
inline constexpr const char* kDeviceIdFileName = "device_id";
inline constexpr const char* kLoggingFolderName = "logging";
inline constexpr const char* kAlreadyRunningMessage = "You already have this zavra opened!";

// The folders of one package, all absolute.
struct ZVPackageFolders {
    std::string package;      // the "contents" folder
    std::string appData;      // data home / application folder / package id
    std::string cache;        // cache home / application folder / package id
    std::string temporary;    // the user's private temporary folder / package id
    std::string logging;      // appData / "logging"
};

// The package folder: the one given on the command line when there is one,
// else "contents" beside the program. Relative names are taken from the
// current folder.
std::string PackageFolderFor(const std::string& programPath, const std::optional<std::string>& given);

// Builds the per-package folder names for a package id (which must be a
// single folder name, see IsSafePackageId) and creates them with their
// parents; a folder that cannot be created is logged and left to later steps.
ZVPackageFolders MakePackageFolders(const std::string& packageFolder, const std::string& packageId);

enum class InstanceLock {
    Taken,         // this process runs the package
    HeldElsewhere, // another process runs the same package
    Unavailable,   // the lock file could not be opened or locked for another reason
};

// Takes the package's single-instance lock in `appDataFolder`: the file
// "lock", created read-only for the owner when missing. On Taken the file
// stays open (its descriptor in `descriptor`) until the process ends.
// On Unavailable, `error` holds the errno of the failed step.
InstanceLock TakeSingleInstanceLock(const std::string& appDataFolder, int& descriptor, int& error);

// Reads the device id from `dataHome`/"zavra"/"device_id", or makes a new
// one there when the file is missing or holds anything but one UUID: its
// canonical 36-character upper-case form. Empty when the file cannot be
// opened.
std::optional<std::string> LoadDeviceId(const std::string& dataHome);

// True for exactly one UUID in its 36-character hyphenated form, any case.
bool IsUuidText(const std::string& text);

// What the user saw of a start-up failure.
enum class StartupErrorShown {
    Closed,       // a message box, closed by the user
    OnStderr,     // a line on stderr: no display to show a box on
    Interrupted,  // a message box, put away by SIGTERM or SIGINT
};

// Shows a start-up failure to the user as an "Error" box with the message
// (as MessageBoxText lays it out, `paths` each on lines of their own) and
// one button "Close": a message box when a display is there, else a line on
// stderr. Returns when the user closed it, or at once when the process is
// asked to end (SIGTERM, SIGINT) while it shows. The message is logged too,
// whole.
//
// The box runs in a child process of its own (its own process group), so
// that the signals reach this process while it waits and the box goes with
// them; this process must hold no display connection of SDL's then (no SDL
// window open), since the child would share it.
StartupErrorShown ShowStartupError(const std::string& message, const std::vector<std::string>& paths = {});

// Message boxes are as wide as their longest line and have no scroll bar:
// the message laid out in lines of at most kMessageBoxColumns characters
// (which fit a screen 800 pixels wide), each of `paths` that occurs in it
// on lines of its own (broken after a '/' where it is longer), at most
// kMessageBoxLines lines (the middle ones give way to one line "..." when
// there are more; the log keeps the whole message).
inline constexpr size_t kMessageBoxColumns = 60;
inline constexpr size_t kMessageBoxLines = 24;
std::string MessageBoxText(const std::string& message, const std::vector<std::string>& paths);

// The message for a lock that could not be taken: kAlreadyRunningMessage
// when another process holds it, else what went wrong with the lock file.
std::string InstanceLockMessage(InstanceLock result, const std::string& appDataFolder, int error);

}  // namespace zavra::shell
