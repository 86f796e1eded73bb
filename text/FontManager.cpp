/*
 * Keeps a file interface installed from construction on: a null one is replaced by
 * StdFileInterface in the constructor and ignored by the setter, so GetFileInterface has an object
 * to return.
 */
#include "text/FontManager.h"

#include "text/StdFileInterface.h"

namespace zavra {

FontManager::FontManager(std::unique_ptr<text::FileInterface> fileInterface)
    : fileInterface_(std::move(fileInterface)) {
    if (!fileInterface_) {
        fileInterface_ = std::make_unique<text::StdFileInterface>();
    }
}

FontManager::~FontManager() = default;

void FontManager::SetFileInterface(std::unique_ptr<text::FileInterface> fileInterface) {
    if (fileInterface) {
        fileInterface_ = std::move(fileInterface);
    }
}

}  // namespace zavra
