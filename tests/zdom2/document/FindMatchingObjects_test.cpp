// The styled elements a selector reaches in a live document, by name:
// the background, the logo, the overview and the canvas objects, each with
// its classes, and a canvas object of an unknown kind that is never one.

#include "session/DocumentFixture.h"
#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/document/FindMatchingObjects.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/MaybeLogo.h"
#include "zdom2/types/Overview.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zdom2 {
namespace find_matching_objects_test {

using namespace session_testing;
using Sel = SimpleSelector;

// Checks selector matching end to end: a fixture document is built with or without a logo, opened
// in a session, and searched from the session's live root. Matches come back as zdomId texts,
// which exist only for the opened document, so expectations are written as readable names and
// translated through a map taken from that same root. Comparing whole vectors checks order and
// repeats as well as membership.
DocumentFixture Document(bool withLogo)
{
    DocumentFixture f;
    if (withLogo)
        f.logo = CreateJustMaybeLogoData(*CreateDefaultLogoData());
    f.background->SetStyleClasses(Tokens({"a"}));
    f.overview->SetStyleClasses(Tokens({"b"}));
    // The class is given twice on purpose: a match on "a" must still list t1 once.
    f.Add(CreateDefaultZTextData("t1"), {"a", "a"});
    f.Add(CreateDefaultZShapeData("s1", ShapeType::FromString("ellipse")), {"b"});
    f.Add(CreateDefaultZGroupData("g1"));
    // This object carries both an id and class "a", so it would answer the selectors for "a", "x1"
    // and "zSpiral" if its unknown kind did not rule it out.
    f.Add(ZObjectData::Create(sum_testing::Constructor("zObject", "zSpiral",
                                                       {{"id", record_testing::Str("x1")},
                                                        {"localToWorld", sum_testing::Xform(0, 0, 1, 0)}}),
                              NoOpChangeHook),
          {"a"});
    f.Add(CreateDefaultZTextData("t2"), {"b"});
    f.Add(CreateDefaultZTextData(""));
    return f;
}

// Names -> zdomId texts of the opened document.
std::map<std::string, std::string> Keys(Zavra& root)
{
    std::map<std::string, std::string> keys{{"background", ZdomIdToString(*root.GetMutableBackground())},
                                            {"overview", ZdomIdToString(*root.GetMutableOverview())}};
    // The element is taken only after the nothing check, so without a logo the map has no "logo"
    // entry.
    if (!root.GetMutableLogo()->IsNothing())
        keys["logo"] = ZdomIdToString(*root.GetMutableLogo()->GetMutableElement());
    // Names stand in the order Document adds the objects, since the loop pairs them by index:
    // index 3 is x1. An object added or moved there needs the same change here, and in the count
    // of 6.
    const char* names[] = {"t1", "s1", "g1", "x1", "t2", "blank"};
    for (uint64_t i = 0; i < 6; ++i)
        keys[names[i]] = root.GetMutableZObjects()->GetMutable(i)->GetZdomIdString();
    return keys;
}

TEST(FindMatchingObjectsTest, SelectorsReachTheirElementsInVisitingOrder)
{
    struct Case {
        Sel selector;
        std::vector<std::string> logo;    // with a logo
        std::vector<std::string> noLogo;  // without one
    };
    // Element and class must both hold in a combined selector: "b" is on the overview, s1 and t2,
    // and zText covers t1, t2 and blank, which leaves t2 alone.
    const std::vector<Case> cases = {
        {Sel::CreateAllElementsSelector(), {"background", "logo", "overview", "t1", "s1", "g1", "t2", "blank"},
         {"background", "overview", "t1", "s1", "g1", "t2", "blank"}},
        {Sel::CreateClassSelector("a"), {"background", "t1"}, {"background", "t1"}},
        {Sel::CreateElementSelector("zText"), {"t1", "t2", "blank"}, {"t1", "t2", "blank"}},
        {Sel::CreateElementClassSelector("zText", "b"), {"t2"}, {"t2"}},
        {Sel::CreateElementClassSelector("overview", "b"), {"overview"}, {"overview"}},
        {Sel::CreateElementSelector("logo"), {"logo"}, {}},
        {Sel::CreateElementSelector("zSpiral"), {}, {}},
        {Sel::CreateIdSelector("s1"), {"s1"}, {"s1"}},
        {Sel::CreateIdSelector("x1"), {}, {}},
        {Sel::CreateIdSelector(""), {"background", "logo", "overview", "blank"}, {"background", "overview", "blank"}},
    };
    for (const bool withLogo : {true, false}) {
        SessionImpl session(*Document(withLogo).Build(), Quiet());
        const shared_ptr<Zavra> root = session.GetRoot();
        const std::map<std::string, std::string> keys = Keys(*root);
        for (const Case& c : cases) {
            std::vector<std::string> expected;
            // A name missing from the map makes at() throw, so a misspelt expectation cannot pass
            // as an empty key.
            for (const std::string& name : withLogo ? c.logo : c.noLogo)
                expected.push_back(keys.at(name));
            EXPECT_EQ(FindMatchingObjects(*root, c.selector), expected)
                << c.selector.ToString() << (withLogo ? " with a logo" : " without a logo");
        }
    }
}

}  // namespace find_matching_objects_test
} // namespace zdom2
