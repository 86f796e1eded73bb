#pragma once
// The viewer's handle on an opened document: the document session and the
// live root it hands out, asked for once. The scene loads itself from the
// root; the scene objects keep shares of live objects of this session, so
// the scene is cleared before the handle goes.
//
// Threads: the frame thread only (the model's counts are not atomic).

#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class Session;
class Zavra;
}  // namespace zdom2

namespace zavra::viewer {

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

private:
    zdom2::shared_ptr<zdom2::Session> session_;
    // A live object of the session: declared after it, so it goes first.
    zdom2::shared_ptr<zdom2::Zavra> root_;
};

}  // namespace zavra::viewer
