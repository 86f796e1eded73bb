/*
 * Answers questions about an opened document from its root, which is fetched from the session
 * once, at construction. The sounds can be gathered in two ways that give the same order,
 * background first: by walking the path, or by taking step sounds collected elsewhere. Without a
 * root both return an empty list.
 */
#include "viewer/OpenDocument.h"

#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/session/Session.h"
#include "zdom2/types/IArrayPathStep.h"
#include "zdom2/types/IMaybeSound.h"
#include "zdom2/types/IPathStep.h"
#include "zdom2/types/ISound.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {

OpenDocument::OpenDocument(zdom2::shared_ptr<zdom2::Session> session) : session_(std::move(session)) {
    if (session_) {
        root_ = session_->GetRoot();
    }
}

OpenDocument::~OpenDocument() = default;

DocumentAspect OpenDocument::GetAspectRatio() const {
    if (!root_) {
        return DocumentAspect::None;
    }
    const zdom2::AspectRatio ratio = root_->GetAspectRatio();
    // Ratios are compared by their codes; a code that matches neither known ratio ends as None.
    if (ratio.GetCode() == zdom2::AspectRatio::Ratio16x9().GetCode()) {
        return DocumentAspect::Ratio16x9;
    }
    if (ratio.GetCode() == zdom2::AspectRatio::Ratio4x3().GetCode()) {
        return DocumentAspect::Ratio4x3;
    }
    return DocumentAspect::None;
}

bool OpenDocument::HasUnknownElements() const { return session_ && session_->HasUnknownElements(); }

namespace {

// Appends the sound only when the wrapper exists, says it holds something and hands out a non-null
// sound, so callers need no tests of their own.
void AddSound(const zdom2::shared_ptr<zdom2::IMaybeSound>& maybe, std::vector<zdom2::shared_ptr<zdom2::ISound>>& sounds) {
    if (maybe && maybe->IsJust()) {
        if (zdom2::shared_ptr<zdom2::ISound> sound = maybe->FromJust()) {
            sounds.push_back(std::move(sound));
        }
    }
}

}  // namespace

std::vector<zdom2::shared_ptr<zdom2::ISound>> GetSounds(const OpenDocument& document) {
    std::vector<zdom2::shared_ptr<zdom2::ISound>> sounds;
    const zdom2::shared_ptr<zdom2::Zavra>& root = document.GetRoot();
    if (!root) {
        return sounds;
    }
    AddSound(root->GetBackgroundSound(), sounds);
    const zdom2::shared_ptr<zdom2::IArrayPathStep> path = root->GetPath();
    if (!path) {
        return sounds;
    }
    for (uint64_t n = 0; n < path->Size(); ++n) {
        if (const zdom2::shared_ptr<zdom2::IPathStep> step = path->Get(n)) {
            AddSound(step->GetSound(), sounds);
        }
    }
    return sounds;
}

// Does not walk the path; without a root the given step sounds are dropped too.
std::vector<zdom2::shared_ptr<zdom2::ISound>> GetSounds(const OpenDocument& document,
                                                        std::vector<zdom2::shared_ptr<zdom2::ISound>> stepSounds) {
    std::vector<zdom2::shared_ptr<zdom2::ISound>> sounds;
    const zdom2::shared_ptr<zdom2::Zavra>& root = document.GetRoot();
    if (!root) {
        return sounds;
    }
    AddSound(root->GetBackgroundSound(), sounds);
    // Only the background sound can be in the list yet, so an empty list means there is none and
    // the step sounds are handed back as they came. With a background and three step sounds, the
    // code below reserves four places and moves the three in behind it.
    if (sounds.empty()) {
        return stepSounds;
    }
    sounds.reserve(1 + stepSounds.size());
    for (zdom2::shared_ptr<zdom2::ISound>& sound : stepSounds) {
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

}  // namespace zavra::viewer
