#include "viewer/views/TextView.h"

#include <optional>

#include "entities/TextEntityLocal.h"
#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/Scene.h"
#include "render/scene/SceneLocal.h"
#include "text/LinkFinder.h"
#include "text/Text.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"
#include "viewer/scene/ZMediaObjects.h"

namespace zavra::viewer {

namespace text_view_detail {

// The class a text without one of its own is laid out with.
constexpr const char* kBodyFontClass = "body";

const FontRegistry* FontsOf(const render::TextEntityLocal& entity) {
    const render::SceneLocal* scene = entity.GetScene();
    if (scene == nullptr || scene->GetResources().fonts == nullptr) {
        return nullptr;
    }
    return &scene->GetResources().fonts->GetFontManager();
}

CharacterStyleContainer DefaultStyleFor(const ZText& object, const FontRegistry* fonts) {
    CharacterStyleContainer style = CharacterStyleContainer::GetDefault();
    if (fonts != nullptr) {
        style.SetFontFace(fonts->GetFontClass(object.fontClass.empty() ? kBodyFontClass : object.fontClass));
    }
    style.color = object.color.ToRGBA();
    style.has[kStyleColor] = true;
    style.ResetHash();
    return style;
}

// One entry per cluster of the paragraph holding the link's first character
// whose characters start inside the link.
void AppendLinkGlyphs(const text::TextLayout& layout, const Text& text, const text::LinkRange& link,
                      std::vector<TextView::LinkGlyph>& out) {
    const TextLocation where = text.Locate(link.start, false);
    if (where.paragraph >= layout.GetParagraphCount()) {
        return;
    }
    double top = 0.0;
    for (uint64_t p = 0; p < where.paragraph; ++p) {
        top += layout.GetParagraphLayout(p).GetHeight();
    }
    const double left = -layout.GetWidth() / 2;
    top -= layout.GetHeight() / 2;
    const text::ParagraphLayout& paragraph = layout.GetParagraphLayout(where.paragraph);
    std::vector<text::LayoutPoint> positions;
    for (uint64_t line = 0; line < paragraph.GetLineCount(); ++line) {
        const double height = paragraph.GetLine(line).GetHeight();
        const text::ClusterRange clusters = paragraph.GetLineClusterRange(line);
        paragraph.GetLinePositions(line, positions);
        for (uint64_t i = 0; i < clusters.count; ++i) {
            const text::ShapedCluster& cluster = paragraph.GetClusters()[clusters.first + i];
            const uint64_t index = where.paragraphStart + static_cast<uint64_t>(cluster.start);
            if (index < link.start || index >= link.start + link.length) {
                continue;
            }
            out.push_back({link.start, link.length,
                           Rectangle(left + positions[i].x, top, cluster.GetWidth(), height)});
        }
        top += height;
    }
}

bool Contains(const Rectangle& r, double x, double y) {
    return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace text_view_detail

using namespace text_view_detail;

TextView::TextView(std::shared_ptr<render::Scene> scene, ZText& text)
    : EntityView(text), text_(text), scene_(std::move(scene)) {
    render::TextEntity* entity = scene_ != nullptr ? scene_->CreateTextEntity() : nullptr;
    textEntity_ = dynamic_cast<render::TextEntityLocal*>(entity);
    if (entity != nullptr && textEntity_ == nullptr) {
        Log(kLogError, kLogTagCore, "TextView: the render scene made a text entity it cannot lay out");
    }
    SetRenderEntity(entity);
    Layout();
    fontRequest_.callback = [this](const AssetInfo&, bool ok) { OnFontArrived(ok); };
}

TextView::~TextView() = default;

void TextView::Layout() {
    const Text none;
    const Text* source = &none;
    if (text_.text != nullptr) {
        source = text_.text.get();
    } else {
        Log(kLogError, kLogTagCore, StringFormat("No text model in ZText (id:%s)", text_.GetId()));
    }
    plainText_ = source->GetPlainText();
    const std::vector<text::LinkRange> ranges = text::FindLinks(plainText_);
    // Only a text with links is copied, to mark them; the object's own text
    // stays as the document gave it.
    std::optional<Text> marked;
    if (!ranges.empty()) {
        CharacterStyleContainer linkMark;
        linkMark.link = true;
        linkMark.has[kStyleLink] = true;
        linkMark.ResetHash();
        marked.emplace(*source);
        for (const text::LinkRange& range : ranges) {
            marked->ApplyStyle(range.start, range.length, linkMark, false);
        }
        source = &*marked;
    }
    const Text& text = *source;
    links_.clear();
    if (textEntity_ == nullptr) {
        return;
    }
    const std::optional<text::TextLayout> layout =
        textEntity_->LayOutText(text, DefaultStyleFor(text_, FontsOf(*textEntity_)));
    if (layout) {
        for (const text::LinkRange& range : ranges) {
            AppendLinkGlyphs(*layout, text, range, links_);
        }
    }
    if (text_.displayBackground) {
        textEntity_->SetBackground(text_.backgroundColor.WithAlpha(text_.backgroundAlpha), {static_cast<float>(text_.deprecatedBackgroundPaddingHorizontal),
                                         static_cast<float>(text_.deprecatedBackgroundPaddingVertical)});
    }
}

void TextView::OnFontArrived(bool ok) {
    if (!ok || GetRenderEntity() == nullptr) {
        return;
    }
    Layout();
    render::ClearGlyphCaches();
    GetSceneEntity().boundsChanged = true;
}

std::string TextView::GetLinkAt(const Vector2<float>& point) const {
    for (const LinkGlyph& glyph : links_) {
        if (Contains(glyph.rect, point.x, point.y)) {
            if (glyph.start >= plainText_.size()) {
                return "";
            }
            return Utf32ToUtf8(plainText_.substr(glyph.start, glyph.length));
        }
    }
    return "";
}

std::vector<FontFaceId> TextView::GetFontFaces() const {
    if (textEntity_ == nullptr) {
        return {};
    }
    return textEntity_->GetLayout().runs.faces;
}

std::vector<std::string> TextView::GetFontNames() const {
    std::vector<std::string> names;
    for (const FontFaceId& face : GetFontFaces()) {
        names.push_back(face.GetFamily());
    }
    return names;
}

bool OpenTextLink(HostInterface& host, const std::string& link) {
    const std::string address = StartsWith(link, "www.") ? "https://" + link : link;
    const std::string url = text::ToOpenableUrl(Utf8ToUtf32(address));
    if (url.empty()) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("TextView: link '%s' not opened: only http and https addresses are opened", link));
        return false;
    }
    host.OpenURL(url);
    return true;
}

}  // namespace zavra::viewer
