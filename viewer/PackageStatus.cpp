/*
 * Checks a package in stages and stops at the first problem: the folder, then the document as a
 * regular file that opens and has content, then its text as the viewer reads it. Each stage turns
 * its failure into a status and a sentence fit to show to the user. Problems with the file system
 * get kPackageUnreadable; a refusal of the text keeps the status the reader gave it.
 */
#include "viewer/PackageStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/FileAccess.h"
#include "viewer/DocumentText.h"

namespace zavra::viewer {

std::string PackageStatusHelp() {
    // The numbers are plain text, not taken from PackageStatus, so a change to the enum has to be
    // made here as well.
    return "  2  the command line cannot be used\n"
           "  3  no package folder at the path, or its document (zavra.xml) is missing, empty or cannot be read\n"
           "  4  the document was refused: it is no presentation this viewer can read, or of a type it cannot show\n"
           "  5  nothing to draw with: no display, no OpenGL context, or the engine did not start\n";
}

std::string DocumentRefusedReason(const std::string& document, const std::string& viewerWords) {
    return "the viewer refused the document " + document + ": " + viewerWords;
}

std::optional<PackageProblem> CheckPackageFolder(const std::string& folder) {
    const auto problem = [](std::string reason) {
        return std::optional<PackageProblem>(PackageProblem{kPackageUnreadable, std::move(reason)});
    };
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // ENOTDIR means that a part of the path before its last name is not a folder, so nothing
        // can exist there either.
        if (errno == ENOENT || errno == ENOTDIR) return problem("no package folder at " + folder);
        return problem("the package folder " + folder + " cannot be read (" + std::strerror(errno) + ")");
    }
    if (!S_ISDIR(info.st_mode)) {
        return problem(folder + (S_ISREG(info.st_mode) ? " is a file" : " is no folder") +
                       ", not a package folder");
    }
    const std::string document = folder + "/" + kPackageDocumentName;
    // Opened as every package file is: without blocking, so that a FIFO in
    // the document's place cannot hold the start.
    int64_t size = 0;
    std::string why;
    const int descriptor = OpenRegularFile(document, MaxFileBytes(FileRole::Document), size, why);
    if (descriptor < 0) {
        // These tests read errno as the failed open left it, so no call that may change it can be
        // put in between.
        if (errno == ENOENT) return problem("the package " + folder + " holds no document (" + document + ")");
        if (errno == EISDIR || errno == EINVAL) return problem("the document " + document + " is not a file");
        return problem("the document " + document + " cannot be read (" + why + ")");
    }
    ::close(descriptor);
    if (size == 0) return problem("the document " + document + " is empty");
    return std::nullopt;
}

std::optional<PackageProblem> CheckPackage(const std::string& folder, CheckedDocument* checked) {
    if (std::optional<PackageProblem> problem = CheckPackageFolder(folder)) return problem;
    const std::string document = folder + "/" + kPackageDocumentName;
    std::string text;
    std::string why;
    // Opens the document a second time, so this can still fail although the folder check has just
    // passed.
    if (!ReadRegularFile(document, MaxFileBytes(FileRole::Document), text, why)) {
        return PackageProblem{kPackageUnreadable, "the document " + document + " cannot be read (" + why + ")"};
    }
    DocumentText read;
    std::optional<PackageProblem> refusal = ReadDocumentText(text, read);
    if (refusal) {
        refusal->reason = DocumentRefusedReason(document, refusal->reason);
        return refusal;
    }
    // Written only on success; after a problem the caller's object is as it was.
    if (checked != nullptr) *checked = CheckedDocument{document, std::move(read)};
    return std::nullopt;
}

}  // namespace zavra::viewer
