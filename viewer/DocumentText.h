#pragma once
// A document's text read as the viewer opens one: parsed by the document
// model into its typed form, of a type that has a navigation system, with a
// session made over it. Everything that can refuse a document happens here,
// so that a program can refuse a package before it makes anything for it
// (PackageStatus.h) with the very words the viewer would log. Any thread:
// the document model's objects made here stay on the thread that uses them.

#include <optional>
#include <string>

#include "viewer/PackageStatus.h"
#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class IZavra;
class Session;
}  // namespace zdom2

namespace zavra::viewer {

struct DocumentText {
    zdom2::shared_ptr<zdom2::IZavra> data;
    zdom2::shared_ptr<zdom2::Session> session;
    // The classic type ("converted-from-core"); else the topic-based one.
    bool classic = false;
};

// Reads `xml` into `document`; none when it opens, else why not (always
// kPackageRefused, in the viewer's words).
std::optional<PackageProblem> ReadDocumentText(const std::string& xml, DocumentText& document);

// A package's document as a program read and checked it before it made
// anything for the package (CheckPackage): the file it read and what the
// viewer made of that file's text. The viewer opens it as it stands
// (ZavraViewerInterface::OpenCheckedDocument) instead of reading and
// parsing the file again; a file changed since shows as it was checked.
// Opened on the thread that checked it (the model's counts are not
// atomic): both programs check and open on their main thread.
struct CheckedDocument {
    std::string file;
    DocumentText text;
};

}  // namespace zavra::viewer
