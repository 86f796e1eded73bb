#pragma once
// How a program that shows a presentation package answers a package it
// cannot show: one exit status per kind of failure, shared by every program
// that opens packages (the viewer program and the headless harness give the
// same status for the same input), the lines that name them in a program's
// help, and the check of the package folder and its document that runs
// before anything is opened. Any thread.

#include <optional>
#include <string>

namespace zavra::viewer {

struct CheckedDocument;

// Exit statuses; each program adds its own for what only it does (1, 6, 7,
// 8).
enum PackageStatus : int {
    kPackageShown = 0,
    // A command line the program cannot use.
    kPackageUsage = 2,
    // No package folder at the path, or its document is missing, empty or
    // cannot be read.
    kPackageUnreadable = 3,
    // The document model refused the document, or its type has no
    // navigation system.
    kPackageRefused = 4,
    // Nothing to draw with: no display, no OpenGL context, or the engine did
    // not start.
    kPackageNoRenderer = 5,
};

// Why a package cannot be shown: the status and, in plain words, the reason
// (without the program's name, so that each program can put it in its own
// sentence).
struct PackageProblem {
    PackageStatus status = kPackageShown;
    std::string reason;
};

// The document's name in a package folder.
inline constexpr const char* kPackageDocumentName = "zavra.xml";

// One help line per shared status (2 to 5), each "  N  what it means\n".
std::string PackageStatusHelp();

// The reason for a document the viewer did not open: the document's name,
// then the viewer's own words (its log line).
std::string DocumentRefusedReason(const std::string& document, const std::string& viewerWords);

// Checks, before anything is opened, that `folder` is a folder holding a
// document that is a regular file with at least one byte and that this
// process can open for reading. None when it is; the problem (always
// kPackageUnreadable) otherwise. Never blocks on a special file.
std::optional<PackageProblem> CheckPackageFolder(const std::string& folder);

// Checks the package folder as above, then reads its document as the viewer
// opens one (ReadDocumentText): a program refuses a package here, with the
// status and the words the viewer would give it, before it makes anything
// for it (a window, folders, files). None when the document would open;
// then `checked`, when given, holds the document read (DocumentText.h), for
// the viewer to open without reading it again.
std::optional<PackageProblem> CheckPackage(const std::string& folder, CheckedDocument* checked = nullptr);

}  // namespace zavra::viewer
