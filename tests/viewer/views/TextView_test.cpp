// The text view: it lays the object's text out with the object's font class
// and colour, finds the web addresses in it and answers which link lies
// under a point, opens links through the host for web addresses only, draws
// the background box, and lays the text out again when a font arrives.
//
// The link boxes are checked against the text layer's own range query
// (TextLayout::GetRangeRects), which finds the boxes of a character range by
// another way (carets and line metrics) than the view's walk over clusters.
#include "viewer/views/TextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <unordered_map>
#include <thread>

#include "entities/EntityKinds.h"
#include "entities/TextEntityLocal.h"
#include "foundation/HostInterface.h"
#include "foundation/UsableProcessors.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/SceneLocal.h"
#include "tests/foundation/LogCapture.h"
#include "tests/viewer/views/LinkRecordingHost.h"
#include "tests/viewer/scene/SceneDocument.h"
#include "text/Text.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/TextLayoutAhead.h"
#include "viewer/views/ViewSet.h"

namespace zavra::viewer {
namespace text_view_test {

using namespace test::xml;

const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const FontFaceId kSans("DejaVu Sans", 0);
const FontFaceId kSerif("DejaVu Serif", 0);
const FontFaceId kMono("DejaVu Sans Mono", 0);

// Captured log lines that hold the fragment.
size_t Logged(const std::string& fragment) {
    return size_t(std::count_if(zavra::test::LogCapture::Lines().begin(), zavra::test::LogCapture::Lines().end(),
                                [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

using RecordingHost = test::LinkRecordingHost;

// One text paragraph of DejaVu at the size, in a box of the width.
std::string TextElement(const std::string& paragraphs, double width) {
    return Prop("text", "<text>" + paragraphs + "<width>" + std::to_string(width) + "</width></text>");
}
std::string Paragraph(const std::string& content, int size) {
    return "<p><span size=\"" + std::to_string(size) + "\">" + content + "</span></p>";
}

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        entities::RegisterEntityKinds();
        FontManager& fontManager = fonts.GetFontManager();
        fontManager.SetFontDirectory(kFontFolder);
        fontManager.SetFontSource("DejaVuSans.ttf", kSans, "");
        fontManager.SetFontSource("DejaVuSerif.ttf", kSerif, "");
        fontManager.SetFontSource("DejaVuSansMono.ttf", kMono, "");
        fontManager.SetFontClass("body", kSans);
        fontManager.SetFontClass("title", kSerif);
        renderScene = std::make_shared<render::SceneLocal>(render::SceneResources{nullptr, &fonts});
    }

    // A scene of one text object "t".
    ZText& Open(const std::string& textElement) {
        opened = test::OpenXml(Document(Kind("zText", "t", textElement)));
        scene.Load(*opened.document);
        auto* text = dynamic_cast<ZText*>(scene.FindById("t"));
        EXPECT_NE(text, nullptr);
        return *text;
    }

    // What OpenTexts gives one text object.
    struct TextCase {
        std::function<std::shared_ptr<Text>()> text;
        std::string fontClass;
        Color color;
        bool boxed;
    };

    // A scene of one text object per case, "t0", "t1", …, each given the
    // case's text, font class, colour and box (a green half-transparent
    // background with the old paddings).
    template <typename Case, size_t N>
    std::vector<ZText*> OpenTexts(const Case (&cases)[N]) {
        std::string objects;
        for (size_t i = 0; i < N; ++i) {
            objects += Kind("zText", "t" + std::to_string(i), TextElement(Paragraph("x", 24), -1));
        }
        opened = test::OpenXml(Document(objects));
        scene.Load(*opened.document);
        std::vector<ZText*> texts;
        for (size_t i = 0; i < N; ++i) {
            auto* object = dynamic_cast<ZText*>(scene.FindById("t" + std::to_string(i)));
            EXPECT_NE(object, nullptr);
            if (object == nullptr) return {};
            object->text = cases[i].text();
            object->fontClass = cases[i].fontClass;
            object->color = cases[i].color;
            object->displayBackground = cases[i].boxed;
            object->backgroundColor = Color(0, 1, 0, 1);
            object->backgroundAlpha = 0.5;
            object->deprecatedBackgroundPaddingHorizontal = 4;
            object->deprecatedBackgroundPaddingVertical = 2;
            texts.push_back(object);
        }
        return texts;
    }

    // What a build of views with a share made: the views in object order,
    // the indices of those that waited for the share, and the objects Finish
    // handed layouts to, in its order.
    struct SharedBuild {
        std::vector<std::unique_ptr<TextView>> built;
        std::vector<size_t> waiting;
        std::vector<ZObject*> finished;
    };
    // Makes the views of `texts` in order with a share for those after the
    // first: with `concurrent`, each of the share's helpers on a thread of
    // its own beside the building, else the helper's work here first (so
    // that it takes every text it can). `made(i)` after each view. Checks
    // that Finish handed the waiting views their layouts in object order.
    SharedBuild BuildShared(const std::vector<ZText*>& texts, bool concurrent,
                            const std::function<void(size_t)>& made = nullptr) {
        const std::vector<ZObject*> all(texts.begin(), texts.end());
        SharedBuild out;
        out.built.push_back(std::make_unique<TextView>(renderScene, *texts[0]));
        {
            TextLayoutShare share(*out.built[0], all, 1);
            EXPECT_TRUE(share.HasWork());
            EXPECT_GE(share.HelperCount(), 1);
            std::vector<std::thread> helpers;
            for (int h = 0; h < share.HelperCount() && concurrent; ++h) {
                helpers.emplace_back([&share] { share.HelperWork(); });
            }
            if (!concurrent) {
                share.HelperWork();
            }
            for (size_t i = 1; i < texts.size(); ++i) {
                out.built.push_back(std::make_unique<TextView>(renderScene, *texts[i]));
                if (share.LastWaits()) {
                    out.waiting.push_back(i);
                }
                if (made) {
                    made(i);
                }
            }
            for (std::thread& helper : helpers) {
                helper.join();
            }
            share.Finish([&](ZObject& object) { out.finished.push_back(&object); });
        }
        EXPECT_EQ(out.finished.size(), out.waiting.size());
        for (size_t k = 0; k < std::min(out.waiting.size(), out.finished.size()); ++k) {
            EXPECT_EQ(out.finished[k], all[out.waiting[k]]);
        }
        return out;
    }

    // A style that sets one property, as `set` gives it.
    template <typename Set>
    static CharacterStyleContainer Styled(CharacterStyleProperty property, Set set) {
        CharacterStyleContainer style;
        set(style);
        style.has[property] = true;
        style.ResetHash();
        return style;
    }

    // The default style the view lays "body" text out with.
    static CharacterStyleContainer BodyStyle() {
        CharacterStyleContainer style = CharacterStyleContainer::GetDefault();
        style.SetFontFace(kSans);
        style.ResetHash();
        return style;
    }

    // Every part of a laid-out text's record is the same.
    static void ExpectSameLayout(const render::TextEntity::Layout& record, const render::TextEntity::Layout& expected) {
        EXPECT_EQ(record.runs.faces, expected.runs.faces);
        EXPECT_EQ(record.runs.glyphs, expected.runs.glyphs);
        EXPECT_EQ(record.runs.bullets, expected.runs.bullets);
        EXPECT_EQ(record.runs.decorations, expected.runs.decorations);
        EXPECT_EQ(record.width, expected.width);
        EXPECT_EQ(record.height, expected.height);
        EXPECT_EQ(record.background, expected.background);
        EXPECT_EQ(record.margin, expected.margin);
    }

    static render::TextEntityLocal& EntityOf(const TextView& view) {
        return *static_cast<render::TextEntityLocal*>(view.GetRenderEntity());
    }

    render::RendererFontManager fonts;
    std::shared_ptr<render::SceneLocal> renderScene;
    test::SessionDocument opened;
    Scene scene;
};

TEST_F(TextViewTest, ALinkBetweenTwoWordsAnswersTapsOnEveryOneOfItsGlyphs) {
    const std::string link = "http://abcdegh.ijk";  // 18 characters, no ligatures in DejaVu
    ASSERT_EQ(link.size() + 1, 19u);
    const std::string linkText = link + "m";        // the Part's 19
    ZText& object = Open(TextElement(Paragraph("Go " + linkText + " now", 24), -1));
    TextView view(renderScene, object);
    const std::vector<TextView::LinkGlyph>& glyphs = view.GetLinkGlyphs();
    ASSERT_EQ(glyphs.size(), 19u);
    for (const TextView::LinkGlyph& g : glyphs) {
        EXPECT_EQ(g.start, 3u);
        EXPECT_EQ(g.length, 19u);
        const Vector2<float> centre{float(g.rect.x + g.rect.width / 2), float(g.rect.y + g.rect.height / 2)};
        EXPECT_EQ(view.GetLinkAt(centre), linkText);
    }

    // The glyph boxes tile the range box that the layout reports for the
    // same characters, moved to the entity's centred coordinates.
    const text::TextLayout layout(fonts.GetFontManager(), *object.text, BodyStyle());
    const std::vector<text::RangeRect> range = layout.GetRangeRects(3, 19);
    ASSERT_EQ(range.size(), 1u);
    const double left = -layout.GetWidth() / 2, top = -layout.GetHeight() / 2;
    EXPECT_NEAR(glyphs.front().rect.x, left + range[0].x, 0.01);
    EXPECT_NEAR(glyphs.back().rect.x + glyphs.back().rect.width, left + range[0].x + range[0].width, 0.01);
    EXPECT_NEAR(glyphs.front().rect.y, top + range[0].y, 0.01);
    EXPECT_NEAR(glyphs.front().rect.height, range[0].height, 0.01);
    for (size_t i = 1; i < glyphs.size(); ++i) {
        EXPECT_NEAR(glyphs[i].rect.x, glyphs[i - 1].rect.x + glyphs[i - 1].rect.width, 1e-3) << "glyph " << i;
    }

    // The ordinary words, the gap beside the link and a point far away.
    const text::RangeRect before = layout.GetRangeRects(0, 2)[0];
    const text::RangeRect after = layout.GetRangeRects(23, 3)[0];
    const float midY = float(top + before.y + before.height / 2);
    EXPECT_EQ(view.GetLinkAt({float(left + before.x + before.width / 2), midY}), "");
    EXPECT_EQ(view.GetLinkAt({float(left + after.x + after.width / 2), midY}), "");
    EXPECT_EQ(view.GetLinkAt({float(glyphs.back().rect.x + glyphs.back().rect.width + 0.5), midY}), "");
    EXPECT_EQ(view.GetLinkAt({0, 1e6f}), "");
    // Edges of a glyph box count.
    const Rectangle& first = glyphs.front().rect;
    EXPECT_EQ(view.GetLinkAt({float(first.x), float(first.y)}), linkText);
}

TEST_F(TextViewTest, AWrappedLinkHasBoxesOnBothLinesAsTallAsTheirLines) {
    // The path's space lets the link break across the two lines; the second
    // line holds a larger word, so the lines differ in height.
    ZText& object = Open(TextElement("<p><span size=\"20\">http://ab.cd/efgh ijkl,</span>"
                                     "<span size=\"40\"> MN</span></p>",
                                     190));
    TextView view(renderScene, object);
    const std::vector<TextView::LinkGlyph>& glyphs = view.GetLinkGlyphs();
    std::map<double, std::vector<const TextView::LinkGlyph*>> byLine;
    for (const TextView::LinkGlyph& g : glyphs) byLine[g.rect.y].push_back(&g);
    ASSERT_EQ(byLine.size(), 2u) << "the link spans two lines";
    const text::TextLayout layout(fonts.GetFontManager(), *object.text, BodyStyle());
    const text::ParagraphLayout& p = layout.GetParagraphLayout(0);
    ASSERT_EQ(p.GetLineCount(), 2u);
    const double h0 = p.GetLine(0).GetHeight(), h1 = p.GetLine(1).GetHeight();
    EXPECT_GT(h1, h0);
    const auto line0 = byLine.begin(), line1 = std::next(byLine.begin());
    for (const auto* g : line0->second) EXPECT_NEAR(g->rect.height, h0, 1e-6);
    for (const auto* g : line1->second) EXPECT_NEAR(g->rect.height, h1, 1e-6);
    EXPECT_NEAR(line1->first - line0->first, h0, 1e-6);
    const auto* second = line1->second.front();
    EXPECT_EQ(view.GetLinkAt({float(second->rect.x + 1), float(second->rect.y + 1)}), "http://ab.cd/efgh ijkl");
}

TEST_F(TextViewTest, FontClassColourAndBackgroundBoxComeFromTheObject) {
    struct Case {
        const char* name;
        std::string fontClass;
        FontFaceId face;
    };
    const Case cases[] = {{"no class: body", "", kSans}, {"a named class", "title", kSerif}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZText& object = Open(TextElement(Paragraph("Hello", 24), -1));
        object.fontClass = c.fontClass;
        object.color = Color(1.0f, 0.5f, 0.0f, 1.0f);
        TextView view(renderScene, object);
        EXPECT_EQ(view.GetFontFaces(), std::vector<FontFaceId>{c.face});
        EXPECT_EQ(view.GetFontNames(), std::vector<std::string>{c.face.GetFamily()});
        const auto& runs = EntityOf(view).GetLayout().runs;
        ASSERT_FALSE(runs.glyphs.empty());
        EXPECT_EQ(runs.glyphs.front().color, object.color.ToRGBA());
    }

    ZText& boxed = Open(TextElement(Paragraph("Box", 24), -1));
    boxed.deprecatedBackgroundPaddingHorizontal = 6;
    boxed.deprecatedBackgroundPaddingVertical = 3;
    boxed.backgroundColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
    boxed.backgroundAlpha = 0.25;
    boxed.displayBackground = false;
    TextView plain(renderScene, boxed);
    EXPECT_EQ(EntityOf(plain).GetLayout().background.a, 0.0f) << "no box without displayBackground";
    EXPECT_EQ(EntityOf(plain).GetLayout().margin.x, 0.0f);
    boxed.displayBackground = true;
    TextView box(renderScene, boxed);
    const render::TextEntity::Layout& record = EntityOf(box).GetLayout();
    EXPECT_EQ(record.background, Color(0.0f, 0.0f, 1.0f, 0.25f));
    EXPECT_EQ(record.margin, (Vector2<float>{6, 3}));
    EXPECT_NEAR(box.GetLocalBounds().width, record.width + 12, 1e-4) << "the box widens the bounds";
}

TEST_F(TextViewTest, EachArrivedFontLaysTheTextOutAgainAndAFailureChangesNothing) {
    ZText& object = Open(TextElement(Paragraph("Web font", 24), -1));
    object.fontClass = "title";
    TextView view(renderScene, object);
    EXPECT_EQ(view.GetFontFaces(), std::vector<FontFaceId>{kSerif});
    fonts.GetFontManager().SetFontClass("title", kMono);  // what a new file would change
    AssetInfo info;
    view.GetFontRequest().callback(info, false);
    EXPECT_EQ(view.GetFontFaces(), std::vector<FontFaceId>{kSerif});
    EXPECT_FALSE(object.boundsChanged);
    view.GetFontRequest().callback(info, true);
    EXPECT_EQ(view.GetFontFaces(), std::vector<FontFaceId>{kMono});
    EXPECT_TRUE(object.boundsChanged);
    object.boundsChanged = false;
    fonts.GetFontManager().SetFontClass("title", kSans);
    view.GetFontRequest().callback(info, true);
    EXPECT_EQ(view.GetFontFaces(), std::vector<FontFaceId>{kSans});
    EXPECT_TRUE(object.boundsChanged);
}

TEST_F(TextViewTest, AnObjectWithoutATextModelShowsAnEmptyTextAfterAnError) {
    ZText& object = Open(TextElement(Paragraph("lost http://a.bc", 24), -1));
    object.text.reset();
    zavra::test::LogCapture log;
    TextView view(renderScene, object);
    EXPECT_EQ(Logged("No text model in ZText (id:t)"), 1u);
    EXPECT_TRUE(view.GetLinkGlyphs().empty());
    EXPECT_TRUE(EntityOf(view).GetLayout().runs.glyphs.empty());
    EXPECT_EQ(view.GetLinkAt({0, 0}), "");
}

TEST(TextLinks, OnlyWebAddressesReachTheHost) {
    struct Case {
        const char* link;
        const char* opened;  // null: not opened
    };
    const Case cases[] = {
        {"http://a.bc", "http://a.bc"},
        {"https://a.bc/x y", "https://a.bc/x%20y"},
        {"www.example.com", "https://www.example.com"},
        {"www.example.com/a b", "https://www.example.com/a%20b"},
        {"ftp://a.bc", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:someone@a.bc", nullptr},
        {"HTTP://A.BC", nullptr},
        {"http://a.bc\" --flag", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        RecordingHost host;
        zavra::test::LogCapture log;
        EXPECT_EQ(OpenTextLink(host, c.link), c.opened != nullptr);
        if (c.opened != nullptr) {
            EXPECT_EQ(host.opened, std::vector<std::string>{c.opened});
            EXPECT_EQ(Logged("not opened"), 0u);
        } else {
            EXPECT_TRUE(host.opened.empty());
            EXPECT_EQ(Logged("not opened: only http and https addresses are opened"), 1u);
        }
    }
}

TEST_F(TextViewTest, ATapOnALinkGlyphOpensItThroughTheHost) {
    ZText& object = Open(TextElement(Paragraph("Read https://a.bc/doc, today", 24), -1));
    TextView view(renderScene, object);
    ASSERT_FALSE(view.GetLinkGlyphs().empty());
    const Rectangle& r = view.GetLinkGlyphs()[4].rect;
    RecordingHost host;
    const std::string link = view.GetLinkAt({float(r.x + r.width / 2), float(r.y + r.height / 2)});
    ASSERT_TRUE(OpenTextLink(host, link));
    EXPECT_EQ(host.opened, std::vector<std::string>{"https://a.bc/doc"});
}

// A view set lays a text out once for the texts alike in everything the
// layout reads, and each text that differs in any one thing for itself:
// every text's record is the one a view made alone (outside any build)
// lays out for it.
TEST_F(TextViewTest, TextsAlikeButForOneThingAreEachLaidOutForThemselves) {
    const CharacterStyleContainer sized = Styled(kStyleSize, [](auto& s) { s.size = 24; });
    const std::string words = "Labels repeat on every slide";
    const auto base = [&] { return std::make_shared<Text>(words, sized, 300.0); };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Text>()> text;
        std::string fontClass;
        Color color;
        // Laid out the same as the first text.
        bool sameAsFirst;
        bool boxed = false;
    };
    const Color black(0, 0, 0, 1);
    const Case cases[] = {
        {"first", base, "", black, true},
        {"alike, another copy", base, "", black, true},
        {"one word recoloured",
         [&] {
             auto t = base();
             t->ApplyStyle(7, 6, Styled(kStyleColor, [](auto& s) { s.color = 0xFF0000FFu; }), false);
             return t;
         },
         "", black, false},
        {"one word in another font",
         [&] {
             auto t = base();
             t->ApplyStyle(7, 6, Styled(kStyleFamily, [](auto& s) { s.family = kSerif.GetFamily(); }), false);
             return t;
         },
         "", black, false},
        {"one word bigger",
         [&] {
             auto t = base();
             t->ApplyStyle(7, 6, Styled(kStyleSize, [](auto& s) { s.size = 30; }), false);
             return t;
         },
         "", black, false},
        {"narrower", [&] { return std::make_shared<Text>(words, sized, 120.0); }, "", black, false},
        {"centred",
         [&] {
             auto t = base();
             t->SetAlign(0, 1, ParagraphStyle::kCenter);
             return t;
         },
         "", black, false},
        {"another font class", base, "title", black, false},
        {"another colour", base, "", Color(0, 0, 1, 1), false},
        {"alike, on a box", base, "", black, true, true},
        {"alike, on the same box", base, "", black, true, true},
        {"with a link", [&] { return std::make_shared<Text>("See www.example.com now", sized, 300.0); }, "", black,
         false},
        {"with the same link", [&] { return std::make_shared<Text>("See www.example.com now", sized, 300.0); }, "",
         black, false},
    };
    const std::vector<ZText*> texts = OpenTexts(cases);
    ASSERT_EQ(texts.size(), std::size(cases));
    ViewSet views([this] { return std::make_shared<render::SceneLocal>(render::SceneResources{nullptr, &fonts}); });
    views.Build(scene);

    const auto& first = EntityOf(*static_cast<TextView*>(texts[0]->view)).GetLayout();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* built = dynamic_cast<TextView*>(texts[i]->view);
        ASSERT_NE(built, nullptr);
        const render::TextEntity::Layout& record = EntityOf(*built).GetLayout();
        const TextView alone(renderScene, *texts[i]);
        const render::TextEntity::Layout& expected = EntityOf(alone).GetLayout();
        ASSERT_FALSE(expected.runs.glyphs.empty());
        ExpectSameLayout(record, expected);
        EXPECT_EQ(record.background.a, cases[i].boxed ? 0.5f : 0.0f);
        EXPECT_EQ(built->GetLinkGlyphs().size(), alone.GetLinkGlyphs().size());
        // A stale record shows: those that differ from the first text lay
        // out other glyphs or another size.
        const bool same = record.runs.glyphs == first.runs.glyphs && record.width == first.width &&
                          record.height == first.height;
        EXPECT_EQ(same, cases[i].sameAsFirst);
    }
}

// Texts laid out by the share's helper (here run before the views are made,
// so that it takes every text it can) get the very layout the view makes on
// its own, also those in faces the first text did not use (in their font
// class or in a run): the share copies every face the texts ahead ask for.
// Texts it must leave (links, no text model) are laid out by the view when
// it is made, so that what that logs comes in the order of the views.
TEST_F(TextViewTest, TextsLaidOutByTheShareEqualThoseTheViewLaysOut) {
    const CharacterStyleContainer sized = Styled(kStyleSize, [](auto& s) { s.size = 24; });
    const auto plain = [&](const std::string& words, double width = 300.0) {
        return [&sized, words, width] { return std::make_shared<Text>(words, sized, width); };
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Text>()> text;
        std::string fontClass;
        Color color;
        bool boxed;
        // The view waits for the share: the helper took its text.
        bool waits;
    };
    const Color black(0, 0, 0, 1);
    const std::u32string marks = U"Cafe\u0301 na\u0308ive";
    const Case cases[] = {
        {"the first text", plain("Labels on the first slide"), "", black, false, false},
        {"wrapped over lines", plain("What station 12 shows, in a line or two of text", 120.0), "", black, false,
         true},
        {"two paragraphs, justified",
         [&] {
             auto t = std::make_shared<Text>("Kerning AVATAR To Wa office\nand a second paragraph of 5 words", sized,
                                             150.0);
             t->SetAlign(0, 40, ParagraphStyle::kJustify);
             return t;
         },
         "", black, false, true},
        {"one word recoloured",
         [&] {
             auto t = std::make_shared<Text>("AVAVA office AVAVA", sized, 300.0);
             t->ApplyStyle(3, 8, Styled(kStyleColor, [](auto& s) { s.color = 0xFF0000FFu; }), false);
             return t;
         },
         "", black, false, true},
        {"one word bigger and underlined",
         [&] {
             auto t = std::make_shared<Text>("Labels repeat on every slide", sized, 300.0);
             t->ApplyStyle(7, 6, Styled(kStyleSize, [](auto& s) { s.size = 30; }), false);
             t->ApplyStyle(7, 6, Styled(kStyleUnderline, [](auto& s) { s.underline = true; }), false);
             return t;
         },
         "", black, false, true},
        {"marks and no wrapping", [&] { return std::make_shared<Text>(Utf32ToUtf8(marks), sized, -1.0); }, "", black,
         false, true},
        {"another colour on a box", plain("Labels on a box"), "", Color(0, 0, 1, 1), true, true},
        {"empty", plain(""), "", black, false, true},
        {"one word in another face",
         [&] {
             auto t = std::make_shared<Text>("Labels repeat on every slide", sized, 300.0);
             t->ApplyStyle(7, 6, Styled(kStyleFamily, [](auto& s) { s.family = kSerif.GetFamily(); }), false);
             return t;
         },
         "", black, false, true},
        {"one word naming the first text's face",
         [&] {
             auto t = std::make_shared<Text>("Labels repeat on every slide", sized, 300.0);
             t->ApplyStyle(7, 6, Styled(kStyleFamily, [](auto& s) { s.family = kSans.GetFamily(); }), false);
             return t;
         },
         "", black, false, true},
        {"another font class", plain("Labels in a title"), "title", black, false, true},
        {"with a link", plain("See http://example.com now"), "", black, false, false},
        {"no text model", [] { return std::shared_ptr<Text>(); }, "", black, false, false},
        {"the last text", plain("Labels on the last slide"), "", black, false, true},
    };
    const std::vector<ZText*> texts = OpenTexts(cases);
    ASSERT_EQ(texts.size(), std::size(cases));
    zavra::test::LogCapture capture;
    const SharedBuild made = BuildShared(texts, false, [&](size_t i) {
        // The error of the text without a model comes with its view.
        EXPECT_EQ(Logged("No text model in ZText"), texts[i]->text == nullptr ? 1u : 0u) << i;
        if (texts[i]->text == nullptr) {
            capture.Lines().clear();
        }
    });
    EXPECT_EQ(Logged("No text model in ZText"), 0u);
    const auto& built = made.built;
    const auto& waiting = made.waiting;

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(std::count(waiting.begin(), waiting.end(), i), cases[i].waits ? 1 : 0);
        const render::TextEntity::Layout& record = EntityOf(*built[i]).GetLayout();
        const TextView alone(renderScene, *texts[i]);
        const render::TextEntity::Layout& expected = EntityOf(alone).GetLayout();
        ExpectSameLayout(record, expected);
        EXPECT_EQ(built[i]->GetLinkGlyphs().size(), alone.GetLinkGlyphs().size());
        EXPECT_EQ(built[i]->GetFontNames(), alone.GetFontNames());
        if (cases[i].text() != nullptr && !cases[i].text()->GetPlainText().empty()) {
            EXPECT_FALSE(expected.runs.glyphs.empty());
            EXPECT_EQ(alone.GetLinkGlyphs().empty(), std::string(cases[i].name) != "with a link");
            // A tap on a glyph of the link finds it only when the view kept
            // the text's characters.
            for (const TextView::LinkGlyph& glyph : alone.GetLinkGlyphs()) {
                const Vector2<float> centre{float(glyph.rect.x + glyph.rect.width / 2),
                                            float(glyph.rect.y + glyph.rect.height / 2)};
                EXPECT_EQ(built[i]->GetLinkAt(centre), alone.GetLinkAt(centre));
            }
        }
    }
}

// Several helpers share the texts ahead out, each taking one object at a
// time from the last one backwards, while the building thread makes the
// views from the front: every text, in any of the faces the texts ask for,
// gets the layout its view makes on its own, and Finish hands the waiting
// views theirs in the order of the objects.
TEST_F(TextViewTest, TextsSharedAmongSeveralHelpersEqualThoseTheViewLaysOut) {
    const CharacterStyleContainer sized = Styled(kStyleSize, [](auto& s) { s.size = 24; });
    const CharacterStyleContainer serif = Styled(kStyleFamily, [](auto& s) { s.family = kSerif.GetFamily(); });
    constexpr size_t kTexts = 64;
    TextCase cases[kTexts];
    for (size_t i = 0; i < kTexts; ++i) {
        cases[i] = {[&sized, &serif, i] {
                        auto t = std::make_shared<Text>("Station " + std::to_string(i) + " shows AVATAR in a line or two",
                                                        sized, 120.0 + double(i));
                        if (i % 3 == 1) {
                            t->ApplyStyle(8, 5, serif, false);
                        }
                        return t;
                    },
                    i % 5 == 2 ? "title" : "", Color(0, 0, i % 2 == 0 ? 0.0f : 1.0f, 1), i % 4 == 3};
    }
    const std::vector<ZText*> texts = OpenTexts(cases);
    ASSERT_EQ(texts.size(), kTexts);
    const std::vector<std::unique_ptr<TextView>> built = BuildShared(texts, true).built;
    for (size_t i = 0; i < kTexts; ++i) {
        SCOPED_TRACE(i);
        const TextView alone(renderScene, *texts[i]);
        const render::TextEntity::Layout& expected = EntityOf(alone).GetLayout();
        ASSERT_FALSE(expected.runs.glyphs.empty());
        ExpectSameLayout(EntityOf(*built[i]).GetLayout(), expected);
        EXPECT_EQ(built[i]->GetFontNames(), alone.GetFontNames());
    }
}

// Texts laid out while the scene is made (the scene hands each object to the
// helpers as it makes it) get the very layout the view makes on its own, in
// any face their class or runs ask for; the views built afterwards take
// them, and the build's share lays out only the texts the helpers did not
// come to (here the last four, never handed out). Texts with links and
// texts without a model are left to their views. Once the fonts changed, a
// layout made before is not taken.
TEST_F(TextViewTest, TextsLaidOutWhileTheSceneIsMadeEqualThoseTheViewLaysOut) {
    if (UsableProcessors() < 2) GTEST_SKIP() << "no processor for a helper";
    const CharacterStyleContainer sized = Styled(kStyleSize, [](auto& s) { s.size = 24; });
    const CharacterStyleContainer serif = Styled(kStyleFamily, [](auto& s) { s.family = kSerif.GetFamily(); });
    const CharacterStyleContainer mono = Styled(kStyleFamily, [](auto& s) { s.family = kMono.GetFamily(); });
    constexpr size_t kTexts = 48;
    constexpr size_t kNotHandedOut = 4;
    TextCase cases[kTexts];
    const auto leftToView = [](size_t i) { return i % 11 == 5 || i % 13 == 7; };
    for (size_t i = 0; i < kTexts; ++i) {
        cases[i] = {[&, i]() -> std::shared_ptr<Text> {
                        if (i % 13 == 7) return nullptr;
                        const std::string words = i % 11 == 5 ? "See http://example.com at station " + std::to_string(i)
                                                              : "Station " + std::to_string(i) + " shows AVATAR in a line";
                        auto t = std::make_shared<Text>(words, sized, 110.0 + double(i));
                        if (i % 3 == 1) t->ApplyStyle(8, 5, serif, false);
                        if (i % 4 == 2) t->ApplyStyle(0, 7, mono, false);
                        return t;
                    },
                    i % 5 == 2 ? "title" : "", Color(0, 0, i % 2 == 0 ? 0.0f : 1.0f, 1), i % 4 == 3};
    }
    for (const bool fontsChange : {false, true}) {
        SCOPED_TRACE(fontsChange ? "the fonts changed before the build" : "the fonts as they were");
        SetUp();
        const std::vector<ZText*> texts = OpenTexts(cases);
        ASSERT_EQ(texts.size(), kTexts);
        ViewSet views([this] { return std::make_shared<render::SceneLocal>(render::SceneResources{nullptr, &fonts}); });
        {
            TextLayoutAhead ahead(&fonts.GetFontManager());
            ahead.Run([&](const Scene::ObjectMade& made) {
                for (size_t i = 0; i + kNotHandedOut < kTexts; ++i) made(*texts[i]);
                // As a long scene would: the helpers come to every text handed out.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (ahead.GetComeTo() + kNotHandedOut < kTexts && std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                }
            });
            size_t madeAhead = 0;
            for (size_t i = 0; i + kNotHandedOut < kTexts; ++i) madeAhead += leftToView(i) ? 0 : 1;
            EXPECT_EQ(ahead.GetMadeCount(), madeAhead);
            if (fontsChange) fonts.GetFontManager().SetFontClass("title", kMono);
            views.Build(scene);
        }
        for (size_t i = 0; i < kTexts; ++i) {
            SCOPED_TRACE(i);
            const auto* built = dynamic_cast<TextView*>(texts[i]->view);
            ASSERT_NE(built, nullptr);
            const TextView alone(renderScene, *texts[i]);
            const render::TextEntity::Layout& expected = EntityOf(alone).GetLayout();
            ASSERT_EQ(expected.runs.glyphs.empty(), texts[i]->text == nullptr);
            ExpectSameLayout(EntityOf(*built).GetLayout(), expected);
            EXPECT_EQ(built->GetFontNames(), alone.GetFontNames());
            EXPECT_EQ(built->GetLinkGlyphs().size(), alone.GetLinkGlyphs().size());
            EXPECT_EQ(alone.GetLinkGlyphs().empty(), i % 11 != 5);
        }
    }
}

// A text laid out again after the fonts changed takes the fonts of that
// moment, not the record of the alike text laid out before the change.
TEST_F(TextViewTest, ALayoutMemoAnswersOnlyForTheFontsOfItsMoment) {
    struct Case {
        const char* name;
        std::function<void(FontManager&)> change;
        FontFaceId face;
    };
    const Case cases[] = {
        {"the class moved to another face", [](FontManager& m) { m.SetFontClass("title", kMono); }, kMono},
        {"the face's file replaced", [](FontManager& m) { m.SetFontSource("DejaVuSansMono.ttf", kSerif, ""); },
         kSerif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ZText& object = Open(TextElement(Paragraph("Same words", 24), -1));
        object.fontClass = "title";
        const TextLayoutMemo memo;
        const TextView before(renderScene, object);
        ASSERT_EQ(before.GetFontFaces(), std::vector<FontFaceId>{kSerif});
        const auto glyphsBefore = EntityOf(before).GetLayout().runs.glyphs;
        c.change(fonts.GetFontManager());
        const TextView after(renderScene, object);
        EXPECT_EQ(after.GetFontFaces(), std::vector<FontFaceId>{c.face});
        EXPECT_NE(EntityOf(after).GetLayout().runs.glyphs, glyphsBefore);
    }
}

// The memo finds every text it was given, however many, by its content: a
// copy finds the entity of the text it copies, another text none.
TEST_F(TextViewTest, ALayoutMemoFindsEachOfManyTexts) {
    CharacterStyleContainer sized;
    sized.size = 24;
    sized.has[kStyleSize] = true;
    sized.ResetHash();
    const std::string noClass;
    TextLayoutMemo memo;
    std::vector<Text> texts;
    std::vector<render::TextEntity*> entities;
    for (int i = 0; i < 300; ++i) {
        texts.emplace_back("Label " + std::to_string(i), sized, 200.0);
        entities.push_back(renderScene->CreateTextEntity());
        entities.back()->SetBackground(Color(0, 0, 0, 1), {float(i), 0});  // tells the entities apart
    }
    for (int i = 0; i < 300; ++i) {
        uint64_t hash = 0;
        ASSERT_EQ(memo.Find({texts[size_t(i)], noClass, 0u, 1u}, hash), nullptr);
        memo.Add({texts[size_t(i)], noClass, 0u, 1u}, hash, *entities[size_t(i)]);
    }
    for (int i = 0; i < 300; ++i) {
        const Text copy("Label " + std::to_string(i), sized, 200.0);
        uint64_t hash = 0;
        const render::TextEntity::Layout* found = memo.Find({copy, noClass, 0u, 1u}, hash);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found, &entities[size_t(i)]->GetLayout()) << i;
        EXPECT_EQ(memo.Find({copy, "title", 0u, 1u}, hash), nullptr) << i;
        EXPECT_EQ(memo.Find({copy, noClass, 1u, 1u}, hash), nullptr) << i;
        EXPECT_EQ(memo.Find({copy, noClass, 0u, 2u}, hash), nullptr) << i;
    }
    uint64_t hash = 0;
    EXPECT_EQ(memo.Find({Text("Label 300", sized, 200.0), noClass, 0u, 1u}, hash), nullptr);
    EXPECT_EQ(memo.Find({Text("Label 1", sized, 201.0), noClass, 0u, 1u}, hash), nullptr);
}

// The viewer hands the asset manager, for each family the built texts'
// layouts use, the font request of every text view whose layout uses it, in
// view order and once per face of the family: the families of each view's
// own GetFontNames. More families than the few a document usually has, and
// texts that go back to one used long before, and texts of two faces.
TEST_F(TextViewTest, TheBuiltTextsAskForEveryFamilyTheirLayoutsUse) {
    FontManager& fontManager = fonts.GetFontManager();
    std::vector<std::string> families = {kSans.GetFamily(), kSerif.GetFamily(), kMono.GetFamily()};
    for (int f = 0; f < 9; ++f) {
        families.push_back("Extra " + std::to_string(f));
        fontManager.SetFontSource(f % 2 == 0 ? "DejaVuSans.ttf" : "DejaVuSerif.ttf", FontFaceId(families.back(), 0),
                                  "");
    }
    const CharacterStyleContainer sized = Styled(kStyleSize, [](auto& s) { s.size = 24; });
    // Text i sets its second word in one family and, every third one, its
    // fourth word in another; every fifth one is a title.
    constexpr size_t kTexts = 40;
    TextCase cases[kTexts];
    for (size_t i = 0; i < kTexts; ++i) {
        const std::string word = families[(i * 7) % families.size()];
        const std::string other = families[(i * 5 + 2) % families.size()];
        cases[i] = {[&sized, word, other, i] {
                        auto t = std::make_shared<Text>("Words in families of their own", sized, 400.0);
                        t->ApplyStyle(6, 2, Styled(kStyleFamily, [&](auto& s) { s.family = word; }), false);
                        if (i % 3 == 0) {
                            t->ApplyStyle(21, 5, Styled(kStyleFamily, [&](auto& s) { s.family = other; }), false);
                        }
                        return t;
                    },
                    i % 5 == 4 ? "title" : "", Color(0, 0, 0, 1), false};
    }
    const std::vector<ZText*> texts = OpenTexts(cases);
    ASSERT_EQ(texts.size(), kTexts);
    ViewSet views([this] { return std::make_shared<render::SceneLocal>(render::SceneResources{nullptr, &fonts}); });
    views.Build(scene);

    std::unordered_map<std::string, std::vector<AssetRequest*>> expected;
    std::vector<TextView*> inOrder;
    for (ZText* object : texts) {
        auto* view = dynamic_cast<TextView*>(object->view);
        ASSERT_NE(view, nullptr);
        inOrder.push_back(view);
        for (const std::string& family : view->GetFontNames()) {
            expected[family].push_back(&view->GetFontRequest());
        }
    }
    EXPECT_EQ(views.GetTextViews(), inOrder);
    // Every family is in use, and the texts of two families ask twice.
    ASSERT_EQ(expected.size(), families.size());
    EXPECT_EQ(expected[kSans.GetFamily()].front(), &inOrder[0]->GetFontRequest());
    EXPECT_EQ(views.GetTextFontRequests(), expected);

    views.Clear();
    EXPECT_TRUE(views.GetTextViews().empty());
    EXPECT_TRUE(views.GetTextFontRequests().empty());
}

}  // namespace text_view_test
}  // namespace zavra::viewer
