#pragma once
// The fonts a presentation brings: the faces and classes of its document
// style, registered with the font registry when the document opens, and the
// names under which their files are stored and fetched. The downloads
// themselves are the asset manager's (AssetManager::DownloadFonts).
//
// Frame thread only. A style of a broken document throws the document
// model's exception from its getters.

#include <functional>
#include <string>

#include "text/FontFaceId.h"
#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class IDocumentStyle;
class FontStyle;
class FontWeight;
}  // namespace zdom2

namespace zavra {
class FontRegistry;
}  // namespace zavra

namespace zavra::viewer {

using StyleFaceCallback =
    std::function<void(const std::string& file, const FontFaceId& face, const std::string& source)>;
using StyleClassCallback = std::function<void(const std::string& className, const FontFaceId& face)>;

// Every face of every family, in document order, then every class; a null
// style has none.
void ForEachStyleFont(const zdom2::shared_ptr<zdom2::IDocumentStyle>& style, const StyleFaceCallback& onFace,
                      const StyleClassCallback& onClass);
// Registers every face's file and every class; all faces before any class.
void SetFontsFromStyle(const zdom2::shared_ptr<zdom2::IDocumentStyle>& style, FontRegistry& registry);

// The face of a family: bold only for "bold", italic only for "italic";
// values the schema does not define count as normal.
FontFaceId MakeFontFaceId(const std::string& family, const zdom2::FontWeight& weight, const zdom2::FontStyle& style);
// The registered, stored and fetched name of a face's font file: its source
// with the font service's extension.
std::string GetFontFileName(const std::string& fontSrc);
// Whether FreeType opens the file as a font; used to refuse a download that
// is not one.
bool IsUsableFontFile(const std::string& absolutePath);

}  // namespace zavra::viewer
