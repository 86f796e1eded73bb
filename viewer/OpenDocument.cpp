#include "viewer/OpenDocument.h"

#include "zdom2/session/Session.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {

OpenDocument::OpenDocument(zdom2::shared_ptr<zdom2::Session> session) : session_(std::move(session)) {
    if (session_) {
        root_ = session_->GetRoot();
    }
}

OpenDocument::~OpenDocument() = default;

}  // namespace zavra::viewer
