#pragma once
// The command line of zavra-harness and the files it reads from a package.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "viewer/DocumentText.h"
#include "viewer/PackageStatus.h"

namespace zavra::harness {

// What the program ends with: 0 when every step was shot. A package that
// cannot be shown ends with the status the viewer program gives it.
enum ExitCode : int {
    kExitOk = viewer::kPackageShown,
    // A snapshot or the performance log could not be written.
    kExitShotFailed = 1,
    kExitUsage = viewer::kPackageUsage,
    // No package at the path, or its document is missing, empty or cannot be
    // read.
    kExitBadPackage = viewer::kPackageUnreadable,
    // The viewer refused the document (broken XML, unsupported type).
    kExitDocumentRefused = viewer::kPackageRefused,
    // No headless OpenGL context or the engine did not start.
    kExitNoRenderer = viewer::kPackageNoRenderer,
    // Loading or a move along the path did not end in time.
    kExitTimeout = 6,
    // The output folder cannot be made or written.
    kExitOutput = 7,
};

struct Options {
    std::filesystem::path package;
    std::filesystem::path output;
    int width = 800;
    int height = 450;
    // Moves along the path after the first shot; -1 for the whole path.
    int moves = -1;
    // After the last shot, the engine's memory-unload event (the viewer
    // application writes "state.json" into the document's folder).
    bool unloadState = false;
    // Once loaded, the engine's memory-restore event (the viewer
    // application reads "state.json" back) before the first shot.
    bool restoreState = false;
    // For the loading and for each move.
    double timeoutSeconds = 120.0;
    // The engine's resource folder; empty for the platform's default.
    std::string resources;
};

// The command line and the exit codes, as "--help" prints them.
std::string Usage();

// Fills `options` from the arguments after the program name; on failure
// returns the message to print.
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments, Options& options);

// The package's document and configuration. `package` may be the package
// folder (holding "contents") or its "contents" folder.
struct PackageFiles {
    std::filesystem::path contents;
    std::filesystem::path document;       // "zavra.xml"
    std::filesystem::path configuration;  // "zavra-viewer.json"; empty when absent
    std::filesystem::path metadata;       // "zavra.json"; empty when absent
    // The document as it was read and checked: the run opens it as it
    // stands, without reading the file again.
    viewer::CheckedDocument checked;
};

// The files, or why the package cannot be shown: the path is no package, or
// its document would be refused (the viewer program's status and words for
// the same folder, found before anything is made).
std::optional<viewer::PackageProblem> FindPackageFiles(const std::filesystem::path& package, PackageFiles& files);

// The "oid" of "zavra.json" (empty when absent or unreadable): the viewer
// application names its performance log after it.
std::string ReadDocumentId(const std::filesystem::path& metadata);

}  // namespace zavra::harness
