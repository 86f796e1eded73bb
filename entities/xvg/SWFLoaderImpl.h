#pragma once
// The SWF loader's state and tag handlers (see SWFLoader.h); private to the
// loader, its text conversion and their tests, and to the movie drawer, which
// lays out static texts through the same conversion.

#include "entities/xvg/SWFLoader.h"

#include <map>
#include <memory>
#include <vector>

namespace xvg::swf {
class DEFINEBITS;
class DEFINEFONT;
class DEFINESHAPE;
class DEFINESPRITE;
class DEFINETEXT;
class LINESTYLE2;
class PLACEOBJECT;
struct FILLSTYLE;
}  // namespace xvg::swf

namespace zavra::xvg {

class SWFLoaderImpl final : public AbstractSWFLoader::Impl {
public:
    int LoadTag(std::unique_ptr<::xvg::swf::Tag> tag, std::unique_ptr<::xvg::Stream> body) override;

    // Converts a static text into content.texts, exporting the glyphs it
    // uses that no earlier text exported.
    void LoadText(const ::xvg::swf::DEFINETEXT& text);

    XVGContent content;
    SWFUnsupportedReport report;
    std::vector<uint8_t> jpegTables;
    // Shared with whoever else keeps the file's fonts (the movie player).
    std::map<int32_t, std::shared_ptr<const ::xvg::swf::DEFINEFONT>> fontDefinitions;
    // The placements of each sprite's first frame.
    std::map<int32_t, std::vector<XVGPlacement>> sprites;
    int32_t nextId = kSWFFirstSyntheticId;

private:
    void LoadShape(const ::xvg::swf::DEFINESHAPE& tag, ::xvg::Stream& body);
    int LoadBitmap(const ::xvg::swf::Tag& tag, ::xvg::Stream& body);
    XVGPlacement MakePlacement(const ::xvg::swf::PLACEOBJECT& tag);
    void AddPlacement(const XVGPlacement& placement);
    int LoadSprite(const ::xvg::swf::DEFINESPRITE& tag);
    // `path` holds the sprites being expanded around this one.
    void ExpandSprite(const XVGPlacement& parent, std::vector<int32_t>& path);
    void NoteFill(const ::xvg::swf::FILLSTYLE& fill);
    void NoteLine(const ::xvg::swf::LINESTYLE2& line);
    void NotePlacement(const ::xvg::swf::PLACEOBJECT& tag);
    // The glyph's outline as a new shape, under a fresh id.
    int32_t ExportGlyph(const ::xvg::swf::DEFINEFONT& font, uint32_t index);

    int64_t expansionWork_ = 0;
    int64_t bakedCommands_ = 0;
};

}  // namespace zavra::xvg
