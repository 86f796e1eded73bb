#pragma once
// The viewer's handle on an opened document: the document session and the
// live root it hands out, asked for once. The scene loads itself from the
// root; the scene objects keep shares of live objects of this session, so
// the scene is cleared before the handle goes. The presentation context
// reads the document's fixed aspect ratio from it, the sound manager is
// given its sounds.
//
// Threads: the frame thread only (the model's counts are not atomic).
// A handle without a session answers as an empty document: no fixed aspect,
// no unknown elements, no sounds.

#include <vector>

#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class ISound;
class Session;
class Zavra;
}  // namespace zdom2

namespace zavra::viewer {

// The proportions a document fixes for its viewport: "16:9" and "4:3";
// "custom", "off" and texts the schema does not define fix none.
enum class DocumentAspect { None, Ratio16x9, Ratio4x3 };

class OpenDocument {
public:
    // Shares the session and asks it for its root; a null session gives a
    // handle without a root.
    explicit OpenDocument(zdom2::shared_ptr<zdom2::Session> session);
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;
    ~OpenDocument();

    const zdom2::shared_ptr<zdom2::Session>& GetSession() const { return session_; }
    const zdom2::shared_ptr<zdom2::Zavra>& GetRoot() const { return root_; }
    DocumentAspect GetAspectRatio() const;
    // Whether the document holds content the schema does not define.
    bool HasUnknownElements() const;

private:
    zdom2::shared_ptr<zdom2::Session> session_;
    // A live object of the session: declared after it, so it goes first.
    zdom2::shared_ptr<zdom2::Zavra> root_;
};

// The document's sounds: its background sound first when it has one, then
// the sound of every path step that has one, in path order.
std::vector<zdom2::shared_ptr<zdom2::ISound>> GetSounds(const OpenDocument& document);
// The same, from the step sounds the path gathered as it was built from
// this document's steps (PresentationPath::Build).
std::vector<zdom2::shared_ptr<zdom2::ISound>> GetSounds(const OpenDocument& document,
                                                        std::vector<zdom2::shared_ptr<zdom2::ISound>> stepSounds);

}  // namespace zavra::viewer
