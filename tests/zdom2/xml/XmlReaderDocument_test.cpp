// A document holding every canvas kind and every sum type in its typed and
// its generic form reads, and every field reads back through the data
// classes, and through the live objects of a session opened over it, as the
// text (tests/zdom2/xml/fuzz/corpus/seeds/full_document.xml)
// wrote it. The file is checked well-formed by xmllint when it changes; the
// expectations below are copied from it by hand.

#include "tests/TestPaths.h"
#include "XmlTestSupport.h"

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/runtime/ZavraPatch.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/Zavra.h"

#include "zdom2/types/IZArrow.h"
#include "zdom2/types/IZBracketFrame.h"
#include "zdom2/types/IZCircle.h"
#include "zdom2/types/IZCircleFrame.h"
#include "zdom2/types/IZGroup.h"
#include "zdom2/types/IZImage.h"
#include "zdom2/types/IZInvisibleFrame.h"
#include "zdom2/types/IZLine.h"
#include "zdom2/types/IZMarker.h"
#include "zdom2/types/IZObjectXConstructor.h"
#include "zdom2/types/IZPdf.h"
#include "zdom2/types/IZPencil.h"
#include "zdom2/types/IZPlaceholder.h"
#include "zdom2/types/IZRectangleFrame.h"
#include "zdom2/types/IZShape.h"
#include "zdom2/types/IZSquare.h"
#include "zdom2/types/IZSwfGraphics.h"
#include "zdom2/types/IZText.h"
#include "zdom2/types/IZTriangle.h"
#include "zdom2/types/IZVideo.h"
#include "zdom2/types/IZZoomArea.h"
#include "zdom2/types/IBackgroundImage.h"
#include "zdom2/types/IBackgroundSwfGraphics.h"
#include "zdom2/types/IBackgroundLayerXConstructor.h"
#include "zdom2/types/IFlyToObject.h"
#include "zdom2/types/IFlyToOverview.h"
#include "zdom2/types/IFadeInObject.h"
#include "zdom2/types/IFadeOutObject.h"
#include "zdom2/types/IZoomToObject.h"
#include "zdom2/types/IZoomToOverview.h"
#include "zdom2/types/IPathActionXConstructor.h"
#include "zdom2/types/IPathStepXConstructor.h"
#include "zdom2/types/IPlainTextNarrative.h"
#include "zdom2/types/ILinearSmartStructure.h"
#include "zdom2/types/IChainSmartStructure.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <sstream>

namespace zdom2 {
namespace xml_reader_document_test {

// Reads the whole file into memory as raw bytes. A file that cannot be opened raises no error
// here: nothing goes into the stream and the result is an empty string, which the fixture then
// hands to the reader.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line breaks as they are in the file, so the reader gets the same bytes on
    // every platform.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A view of a value as one of its interfaces, keeping the value alive.
template <typename I, typename P>
struct Held {
    // Owns the value that face points into. The getters' results are often temporaries, so a bare
    // interface pointer could be left dangling once the statement that made it ends.
    P pointer;
    const I* face;
    // Returning a raw pointer lets As<I>(value)->Method() reach the interface directly. In such a
    // chain the Held is itself a temporary, which lives until the end of the full expression, long
    // enough for the call.
    const I* operator->() const { return face; }
};

template <typename I, typename P>
Held<I, P> As(const P& pointer)
{
    const I* face = dynamic_cast<const I*>(pointer.get());
    if (!face)
        throw std::runtime_error("value of another kind");
    // Aggregate initialisation, so the order must match the members of Held: the owner first, then
    // the view.
    return {pointer, face};
}

// The document as read, and as a session opens it: mirrored at time 0 and
// read through its live root. Every test below runs over both, so each
// field reads back the same from the data and from the live objects.
struct DataRoot {
    // The same shape as LiveRoot, a constructor from the loaded data and a Get() that gives the
    // root interface. That is all the fixture asks of an opening, so a further way to open a
    // document needs just these two.
    explicit DataRoot(const shared_ptr<ZavraData>& data) : root(data) {}
    const IZavra& Get() const { return *root; }
    shared_ptr<ZavraData> root;
};

struct LiveRoot {
    // Members are initialised in the order they are declared, not the order written here. The
    // session is missing from the list and is default-constructed after data and before timeline,
    // which already uses it. Inside the list, data means the parameter, not the member.
    explicit LiveRoot(const shared_ptr<ZavraData>& data)
        : data(data),
          timeline(MakeTimeline<IZavra>(session, MirrorFunction<IZavra>(&MirrorZavra), Time(0), *data)),
          context(zdom2::make_shared<ImplFields<ZavraPatch>>(timeline, &session, [] {}, RootPatchMakers(), false)),
          root(zdom2::make_shared<Zavra>(Time::NOW, context))
    {
    }
    const IZavra& Get() const { return *root; }

    shared_ptr<ZavraData> data;
    // Must stay declared ahead of timeline, context and root: they are built with it, and context
    // is given its address. Destruction runs in reverse, so the session also outlives them.
    SessionImpl session;
    shared_ptr<RecordTimeline> timeline;
    shared_ptr<ImplFields<ZavraPatch>> context;
    shared_ptr<Zavra> root;
};

// The document is opened once for each Opened type and shared by the tests of that suite, so tests
// may only read from it; a change made by one would be seen by those that run after it.
template <typename Opened>
class FullDocument : public testing::Test {
protected:
    // GoogleTest calls this once before the first test of each instantiation, so the file is
    // loaded twice in a full run: once for DataRoot and once for LiveRoot.
    static void SetUpTestSuite()
    {
        opened_ = new Opened(XmlReader::LoadFromString(
            ReadFile(std::string(::zavra::test::SourceDir()) + "/tests/zdom2/xml/fuzz/corpus/seeds/full_document.xml")));
    }
    static void TearDownTestSuite() { delete opened_; }

    static const IZavra& Root() { return opened_->Get(); }
    // The index is the position in the document's object list, and the tests use 0 to 21. Putting
    // a new object into the seed file anywhere but at the end shifts the later ones and breaks
    // their expectations.
    static shared_ptr<IZObject> Object(uint64_t index) { return Root().GetZObjects()->Get(index); }

    static Opened* opened_;
};

// A static member of a class template exists once per instantiation, so the two openings never
// share a pointer.
template <typename Opened>
Opened* FullDocument<Opened>::opened_ = nullptr;

using Openings = testing::Types<DataRoot, LiveRoot>;
// Instantiates each TYPED_TEST of the suite for both openings. The fixture is then a dependent
// base class, which is why the tests must write this-> to reach Root() and Object().
TYPED_TEST_SUITE(FullDocument, Openings);

TYPED_TEST(FullDocument, RootRecordsRead)
{
    EXPECT_EQ(this->Root().GetZavraType().ToString(), "converted-from-core");
    EXPECT_EQ(this->Root().GetAspectRatio().GetCode(), 2);
    ASSERT_TRUE(this->Root().GetXFields());
    EXPECT_TRUE(this->Root().GetXFields()->GetField("producer"));

    const auto sound = this->Root().GetBackgroundSound();
    // An ASSERT, not an EXPECT: it leaves the test before FromJust() is called on a value that is
    // not there.
    ASSERT_TRUE(sound->IsJust());
    EXPECT_EQ(sound->FromJust()->GetMediaLength(), 120);
    EXPECT_EQ(sound->FromJust()->GetAudioType()->FromJust(), "mp3");
    EXPECT_EQ(sound->FromJust()->GetAssetSourceFilename()->FromJust(), "music.mp3");
    // A field with no value has to read as Nothing, which is distinct from a Just holding an empty
    // string.
    EXPECT_TRUE(sound->FromJust()->GetOnlineAssetUrl()->IsNothing());

    const auto logo = this->Root().GetLogo()->FromJust();
    EXPECT_EQ(logo->GetOnlineAssetId()->FromJust(), "42");
    EXPECT_EQ(logo->GetStyleClasses()->Get(0), "corner");

    const auto info = this->Root().GetTemplateInfo()->FromJust();
    EXPECT_EQ(info->GetBaseId(), "base-1");
    EXPECT_EQ(info->GetThemeId(), "theme-1");

    const auto overview = this->Root().GetOverview();
    EXPECT_EQ(overview->GetMinimumScale()->FromJust().scale, 0.5);
    EXPECT_TRUE(overview->GetUsesSmartStructure());
    EXPECT_TRUE(overview->GetUsesChapters());
    // The structure is wrapped twice: FromJust() takes it out of the optional, then As picks the
    // kind out of the sum type.
    const auto linear = As<ILinearSmartStructure>(overview->GetSmartStructure()->FromJust());
    EXPECT_EQ(linear->GetId(), "s1");
    EXPECT_EQ(linear->GetChildren()->Size(), 2u);
    EXPECT_EQ(linear->GetChildren()->Get(1), "c");
    EXPECT_EQ(linear->GetWidthUpscaleOnArcPercent(), 0.75);
    EXPECT_TRUE(linear->GetBaseline()->IsNothing());
}

TYPED_TEST(FullDocument, BackgroundLayersInEveryForm)
{
    const auto background = this->Root().GetBackground();
    EXPECT_EQ(background->GetLayerType().ToString(), "opaque");
    EXPECT_EQ(background->GetStyleClasses()->Get(0), "dark");
    const auto layers = background->GetLayers();
    // Stops the test if a layer is missing, since the lines below index up to 2. The order is part
    // of the expectation: image, then SWF graphics, then the generic layer.
    ASSERT_EQ(layers->Size(), 3u);
    const auto image = As<IBackgroundImage>(layers->Get(0));
    EXPECT_EQ(image->GetDepth(), 5);
    EXPECT_EQ(image->GetFadeScale(), 0.25);
    EXPECT_EQ(image->GetHeight(), 200);
    EXPECT_EQ(image->GetWidth(), 100);
    EXPECT_EQ(image->GetImageScaleX(), 2);
    EXPECT_EQ(image->GetImageScaleY(), 3);
    EXPECT_TRUE(image->GetIsFlipped());
    EXPECT_EQ(image->GetLocalToWorld().angle, 0.5);
    EXPECT_EQ(image->GetLocalToWorld().scale, 3);
    EXPECT_EQ(image->GetMask()->FromJust().height, 4);
    EXPECT_EQ(image->GetOnlineAssetUrl()->FromJust(), "http://assets.example/bg.png");
    const auto swf = As<IBackgroundSwfGraphics>(layers->Get(1));
    EXPECT_EQ(swf->GetOfflineAssetId()->FromJust(), "swf-1");
    // Here the left bound is set and the top one is not; object 10 in MediaTextAndMarks has it the
    // other way round. Between them each optional bound is seen both present and absent, so mixing
    // up the two would fail.
    EXPECT_EQ(swf->GetSwfBoundsLeft()->FromJust(), -5);
    EXPECT_TRUE(swf->GetSwfBoundsTop()->IsNothing());
    const auto generic = As<IBackgroundLayerXConstructor>(layers->Get(2));
    EXPECT_EQ(generic->GetTag(), BackgroundLayerTag::BackgroundLayerXConstructor);
    EXPECT_TRUE(generic->GetXFields()->GetField("speed"));
}

TYPED_TEST(FullDocument, DocumentStyleReads)
{
    const auto style = this->Root().GetDocumentStyle();
    const auto fontClass = style->GetFontClasses()->Get(0);
    EXPECT_EQ(fontClass->GetName(), "title");
    EXPECT_EQ(fontClass->GetFontFamily(), "Lato");
    EXPECT_EQ(fontClass->GetFontStyle().GetCode(), 1);
    EXPECT_EQ(fontClass->GetFontWeight().GetCode(), 0);
    // The word is checked as well as the code: the weight has to come back as semibold, not merely
    // as code 0.
    EXPECT_EQ(fontClass->GetFontWeight().ToString(), "semibold");
    const auto family = style->GetFontFamilies()->Get(0);
    EXPECT_EQ(family->GetName(), "Lato");
    EXPECT_EQ(family->GetFontFaces()->Get(0)->GetFontSrc(), "Lato-Bold.ttf");
    EXPECT_EQ(family->GetFontFaces()->Get(0)->GetFontWeight().GetCode(), 1);
    const auto declaration = style->GetStyleDeclarations()->Get(0);
    EXPECT_EQ(declaration->GetStyleSelector(), SimpleSelector::CreateElementClassSelector("zCircle", "big"));
    const auto block = declaration->GetStyleBlock();
    EXPECT_EQ(block->GetAlpha(), 0.5);
    // The green channel is 128 scaled to the range 0 to 1: 128 * 0.003921569 is about 0.502.
    // EXPECT_FLOAT_EQ tolerates a difference of a few units in the last place, while red on the
    // next line must be exactly 1.
    EXPECT_FLOAT_EQ(block->GetColor().g, 128 * 0.003921569f);
    EXPECT_EQ(block->GetColor().r, 1.0f);
    EXPECT_TRUE(block->GetDisplayBackground());
    EXPECT_EQ(block->GetFillType().GetCode(), 2);
    // The Has calls tell a property the block leaves unset from one that is set, which a plain
    // getter's value could not show.
    EXPECT_FALSE(block->HasFontClass());
    EXPECT_FALSE(block->HasBorderAlpha());
    EXPECT_EQ(block->GetAttachPadding(), 4);
}

TYPED_TEST(FullDocument, PathStepsAndActionsInEveryForm)
{
    const auto path = this->Root().GetPath();
    ASSERT_EQ(path->Size(), 3u);
    const auto fly = As<IFlyToObject>(path->Get(0));
    EXPECT_EQ(fly->GetTarget(), "g");
    EXPECT_TRUE(fly->GetSound()->IsNothing());
    const auto narrative = As<IPlainTextNarrative>(fly->GetNarrative()->FromJust());
    EXPECT_EQ(narrative->GetText(), "Hello");
    const auto actions = fly->GetActions();
    // Guards the indexing up to 4 below. The actions must come back in this order, as each index
    // expects its own kind.
    ASSERT_EQ(actions->Size(), 5u);
    EXPECT_EQ(As<IFadeInObject>(actions->Get(0))->GetTarget(), "c");
    EXPECT_TRUE(As<IFadeInObject>(actions->Get(0))->GetNarrative()->IsNothing());
    EXPECT_EQ(As<IFadeOutObject>(actions->Get(1))->GetTarget(), "c");
    EXPECT_EQ(As<IZoomToObject>(actions->Get(2))->GetTarget(), "t");
    EXPECT_TRUE(As<IZoomToOverview>(actions->Get(3))->GetNarrative()->IsNothing());
    // A generic constructor named like a kind receives that kind's phantom
    // defaults, so it reads as that kind.
    EXPECT_EQ(As<IFadeInObject>(actions->Get(4))->GetTarget(), "t");
    EXPECT_TRUE(As<IFadeInObject>(actions->Get(4))->GetNarrative()->IsNothing());
    const auto overview = As<IFlyToOverview>(path->Get(1));
    EXPECT_EQ(overview->GetSound()->FromJust()->GetMediaLength(), 3);
    // A step without actions gives an empty list, not a null one, so callers can ask for its size
    // directly.
    EXPECT_EQ(overview->GetActions()->Size(), 0u);
    EXPECT_EQ(As<IFlyToObject>(path->Get(2))->GetTarget(), "z");
}

TYPED_TEST(FullDocument, ContainersWithTheirPhantomFields)
{
    const auto group = As<IZGroup>(this->Object(0));
    EXPECT_EQ(group->GetTag(), ZObjectTag::ZGroup);
    EXPECT_EQ(group->GetId(), "g");
    // Children are held as ids, not as nested objects, so they compare with plain strings.
    EXPECT_EQ(group->GetChildren()->Size(), 2u);
    EXPECT_EQ(group->GetChildren()->Get(1), "t");
    EXPECT_TRUE(group->GetEnabledZoomReveal());
    EXPECT_EQ(group->GetLocalToWorld().x, 10);
    EXPECT_EQ(group->GetLocalToWorld().y, 20);
    EXPECT_EQ(group->GetLocalToWorld().scale, 2);
    EXPECT_EQ(group->GetLocalToWorld().angle, 0.25);
    EXPECT_EQ(group->GetStyleClasses()->Get(0), "a");
    EXPECT_EQ(group->GetStyleClasses()->Get(1), "b");
    // The group stands for the manual cover form, with its covers in a list and no cover object.
    // The rectangle frame, object 7, stands for the single form, where the cover object is set.
    EXPECT_EQ(group->GetCoverType().ToString(), "manual");
    EXPECT_TRUE(group->GetIsChapter());
    EXPECT_FALSE(group->GetIsPage());
    EXPECT_EQ(group->GetManualCovers()->Get(0), "c");
    EXPECT_TRUE(group->GetCoverObject()->IsNothing());
    const auto chain = As<IChainSmartStructure>(group->GetSmartStructure()->FromJust());
    EXPECT_EQ(chain->GetId(), "s2");
    EXPECT_EQ(chain->GetChainLinks()->Get(0), "c");
    EXPECT_EQ(chain->GetChildren()->Size(), 0u);

    // The sizes differ from object to object, from 11 and 12 here to 19 for the triangle, so a
    // value read into the wrong field or taken from a neighbouring object shows up as a mismatch.
    EXPECT_EQ(As<IZBracketFrame>(this->Object(1))->GetWidth(), 11);
    EXPECT_EQ(As<IZBracketFrame>(this->Object(1))->GetHeight(), 12);
    EXPECT_EQ(As<IZCircle>(this->Object(2))->GetRadius(), 7.5);
    EXPECT_EQ(As<IZCircleFrame>(this->Object(3))->GetWidth(), 13);
    EXPECT_EQ(As<IZInvisibleFrame>(this->Object(4))->GetHeight(), 14);
    EXPECT_EQ(As<IZZoomArea>(this->Object(5))->GetWidth(), 15);
    EXPECT_EQ(As<IZZoomArea>(this->Object(5))->GetHeight(), 16);
    EXPECT_EQ(As<IZShape>(this->Object(6))->GetShapeType().GetCode(), 3);
    EXPECT_EQ(As<IZShape>(this->Object(6))->GetWidth(), 17);
    EXPECT_EQ(As<IZShape>(this->Object(6))->GetHeight(), 0);
    EXPECT_EQ(As<IZRectangleFrame>(this->Object(7))->GetCoverObject()->FromJust(), "c");
    EXPECT_EQ(As<IZRectangleFrame>(this->Object(7))->GetCoverType().ToString(), "single");
    EXPECT_EQ(As<IZSquare>(this->Object(8))->GetWidth(), 18);
    EXPECT_EQ(As<IZTriangle>(this->Object(9))->GetHeight(), 19);
}

TYPED_TEST(FullDocument, MediaTextAndMarks)
{
    const auto swf = As<IZSwfGraphics>(this->Object(10));
    EXPECT_TRUE(swf->GetSwfBoundsLeft()->IsNothing());
    EXPECT_EQ(swf->GetSwfBoundsTop()->FromJust(), -3);
    EXPECT_TRUE(swf->GetIsPlaceholder());
    const auto pdf = As<IZPdf>(this->Object(11));
    EXPECT_EQ(pdf->GetPageNumber(), 4);
    EXPECT_EQ(pdf->GetPdfBoundsLeft(), 1.5);
    EXPECT_EQ(pdf->GetPdfBoundsTop(), 2.5);
    EXPECT_TRUE(pdf->GetTransparent());
    const auto image = As<IZImage>(this->Object(12));
    EXPECT_EQ(image->GetAssetSourceFilename()->FromJust(), "photo.jpg");
    EXPECT_EQ(image->GetImageScaleX(), 0.5);
    EXPECT_EQ(image->GetMask()->FromJust().height, 20);
    EXPECT_EQ(image->GetOnlineAssetId()->FromJust(), "1001");
    EXPECT_FALSE(image->GetIsPlaceholder());
    EXPECT_EQ(As<IZPlaceholder>(this->Object(13))->GetWidth(), 21);

    // Kept in a named variable because the Held it comes from is gone after this statement, while
    // the paragraph and style references below point into this text.
    const zavra::Text text = As<IZText>(this->Object(16))->GetText();
    EXPECT_EQ(text.GetWidth(), 412.5);
    ASSERT_EQ(text.GetParagraphCount(), 2u);
    const zavra::Paragraph& first = text.GetParagraph(0);
    // The markup characters come back decoded, as & and < >, not as the entities that XML needs
    // for them.
    EXPECT_EQ(first.GetUtf8Text(), "Hello & <world>");
    EXPECT_EQ(first.GetParagraphStyle().align, 1);
    EXPECT_EQ(first.GetParagraphStyle().indent, 2);
    EXPECT_EQ(first.GetParagraphStyle().listType, 1);
    const zavra::CharacterStyleContainer& red = first.GetStyle(0);
    EXPECT_EQ(red.color, 0xFF0000FFu);
    EXPECT_EQ(red.size, 12.5f);
    EXPECT_EQ(red.weight, zavra::FontFaceId::Weight::Bold);
    // Has reports whether the run itself sets a property. The first run sets a colour but no
    // underline; the run at offset 8 has no colour of its own.
    EXPECT_TRUE(red.Has(zavra::kStyleColor));
    EXPECT_FALSE(red.Has(zavra::kStyleUnderline));
    // Offsets count decoded characters: "Hello & " takes up 0 to 7, so 8 is the '<' that begins
    // "<world>". Counted in escaped text, where the ampersand takes five characters, the same
    // place would be further on.
    const zavra::CharacterStyleContainer& italic = first.GetStyle(8);
    EXPECT_EQ(italic.style, zavra::FontFaceId::Style::Italic);
    EXPECT_TRUE(italic.underline);
    EXPECT_FALSE(italic.Has(zavra::kStyleColor));
    // An empty paragraph still counts as one, which is why the count above is 2.
    EXPECT_EQ(text.GetParagraph(1).GetLength(), 0u);

    const auto video = As<IZVideo>(this->Object(17));
    EXPECT_EQ(video->GetVideoType(), "webcast");
    EXPECT_EQ(video->GetOnlineAssetUrl()->FromJust(), "http://assets.example/v.mp4");
    const auto marker = As<IZMarker>(this->Object(18))->GetPoints();
    ASSERT_EQ(marker->Size(), 2u);
    // Checking the last point along with the size catches coordinates that were dropped or paired
    // wrongly on the way.
    EXPECT_EQ(marker->Get(1), glm::dvec2(3, 4));
    const auto pencil = As<IZPencil>(this->Object(19))->GetPoints();
    ASSERT_EQ(pencil->Size(), 3u);
    EXPECT_EQ(pencil->Get(2), glm::dvec2(9, 10));
}

TYPED_TEST(FullDocument, ConnectorsAndGenericKinds)
{
    const auto line = As<IZLine>(this->Object(14));
    // The line is connected only at its tail and the arrow below only at its head, so a reader
    // that swapped the two ends would fail on both.
    EXPECT_TRUE(line->GetConnectorHead()->IsNothing());
    EXPECT_EQ(line->GetConnectorTail()->FromJust()->GetTarget(), "c");
    EXPECT_TRUE(line->GetDegenerateInvisible());
    EXPECT_FALSE(line->GetIsHidden());
    const auto arrow = As<IZArrow>(this->Object(15));
    // 0.3 has no exact binary form. The comparison holds because the value read is the same double
    // as the literal; passing it through a float on the way would break it.
    EXPECT_EQ(arrow->GetArcHeight(), 0.3);
    EXPECT_EQ(arrow->GetConnectorHead()->FromJust()->GetTarget(), "g");
    EXPECT_TRUE(arrow->GetConnectorTail()->IsNothing());
    EXPECT_EQ(arrow->GetStartEndDistance(), 40);
    EXPECT_EQ(arrow->GetStyleClasses()->Size(), 2u);
    EXPECT_EQ(arrow->GetStyleClasses()->Get(1), "y");

    // Named like a kind: the value holds that kind's phantom defaults.
    const auto named = As<IZGroup>(this->Object(20));
    EXPECT_EQ(named->GetId(), "gg");
    EXPECT_TRUE(named->GetIsPage());
    EXPECT_EQ(named->GetCoverType().ToString(), "single");
    const auto star = As<IZObjectXConstructor>(this->Object(21));
    // No kind is called zStar, so this constructor stays generic and keeps its name, unlike object
    // 20 above.
    EXPECT_EQ(star->GetTag(), ZObjectTag::ZObjectXConstructor);
    EXPECT_EQ(star->GetId(), "star");
    EXPECT_EQ(star->GetName(), "zStar");
}

// Read directly, an xConstructor stays the generic kind whatever its name.
TEST(XmlReaderSums, GenericConstructorStaysGenericWhenReadAsTheSum)
{
    tinyxml2::XMLDocument document;
    // A failed parse must stop the test here, since RootElement() is dereferenced below. The
    // fields are those of a circle, radius included, so it is not a lack of fields that keeps the
    // value generic.
    ASSERT_EQ(document.Parse("<xConstructor type=\"zObject\" name=\"zCircle\">"
                             "<xField name=\"children\"><xArray/></xField>"
                             "<xField name=\"enabledZoomReveal\"><xBool value=\"false\"/></xField>"
                             "<xField name=\"id\"><xString value=\"c\"/></xField>"
                             "<xField name=\"localToWorld\"><xTransform2D x=\"0\" y=\"0\" scale=\"1\" rotation=\"0\"/></xField>"
                             "<xField name=\"radius\"><xDouble value=\"2\"/></xField>"
                             "<xField name=\"styleClasses\"><xArray/></xField></xConstructor>"),
              tinyxml2::XML_SUCCESS);
    // Calls the loader of the sum type itself instead of loading a whole document, which is the
    // path on which object 20 above became a group.
    const shared_ptr<ZObjectData> value = XmlReader::LoadZObject(*document.RootElement());
    EXPECT_TRUE(dynamic_cast<const IZObjectXConstructor*>(value.get()));
}

}  // namespace xml_reader_document_test
} // namespace zdom2
