// The style cascade against an independent CSS selector engine: a random
// document (a fixed seed) of canvas objects with classes and ids under
// sixty declarations of every selector kind, resolved by the session, and
// the same declarations (the default sheet's first) run through cssselect
// with lxml by style_cascade_oracle.py, which decides each property by CSS
// specificity and order. The engine's answers for this scenario are also
// kept in style_cascade_golden.txt, so a machine without the engine still
// checks them; where the engine runs it checks the table too.
// ZAVRA_UPDATE_GOLDEN=1 rewrites the table from the engine's answers.

#include "tests/TestPaths.h"
#include "session/DocumentFixture.h"

#include "zdom2/defaults/DefaultStyleSheet.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/IStyleBlock.h"
#include "zdom2/types/IStyleDeclaration.h"
#include "zdom2/types/Overview.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace zdom2 {
namespace style_cascade_oracle_test {

using namespace session_testing;

const std::string kOracle = std::string(::zavra::test::SourceDir()) + "/tests/zdom2/session/style_cascade_oracle.py";
const std::string kGolden = std::string(::zavra::test::SourceDir()) + "/tests/zdom2/session/style_cascade_golden.txt";
const char kPython[] = "/usr/bin/python3";
// The exit status that stands for absent Python packages; the test skips on it and fails on other
// nonzero statuses.
constexpr int kOracleMissing = 3;

struct Element {
    std::string name;
    std::string id;                   // "" for none
    std::vector<std::string> classes; // as listed, duplicates kept
};

// The scenario: the declarations in cascade order (selector text and the
// properties each sets, as text) and the styled objects.
struct Scenario {
    std::vector<std::pair<std::string, StyleText>> declarations;
    // The position in this list is the index written in both tables, so it must follow the order
    // in which ResolvedTable collects styles: canvas objects 0 to 29, background 30, overview 31.
    std::vector<Element> elements; // canvas objects, then background, overview
    DocumentFixture fixture;
};

// A property the block does not declare is left out of the text, so the engine never takes it for
// a declared value.
StyleText DeclaredText(const IStyleBlock& block)
{
    StyleText text;
    for (const Property& p : Properties())
        if (const auto value = p.declared(block))
            text[p.name] = *value;
    return text;
}

// A kind not named here falls through to an image, so a new canvas kind needs its own branch.
shared_ptr<ZObjectData> MakeObject(const std::string& kind, const std::string& id)
{
    if (kind == "zText")
        return CreateDefaultZTextData(id);
    if (kind == "zShape")
        return CreateDefaultZShapeData(id, ShapeType::FromString("ellipse"));
    if (kind == "zGroup")
        return CreateDefaultZGroupData(id);
    if (kind == "zLine")
        return CreateDefaultZLineData(id);
    return CreateDefaultZImageData(id);
}

// The recorded table belongs to this exact sequence of draws: adding, removing or reordering a
// call on the generator changes the scenario and calls for a new table.
Scenario MakeScenario()
{
    const std::vector<std::string> elements = {"zText", "zShape", "zGroup", "zLine", "zImage", "overview", "background"};
    const std::vector<std::string> classes = {"a", "b", "c", "title-background"};
    std::mt19937 rng(20261213u);
    // Taking a remainder depends on the generator's output alone; the standard distributions may
    // turn the same output into different values on different libraries.
    auto pick = [&rng](const auto& list) { return list[rng() % list.size()]; };

    Scenario s;
    // The sheet's rules go in first because order breaks ties: at equal specificity, a document
    // declaration has to win over them.
    for (const shared_ptr<IStyleDeclaration>& rule : GetDefaultStyleSheet())
        s.declarations.push_back({rule->GetStyleSelector().ToString(), DeclaredText(*rule->GetStyleBlock())});
    for (uint32_t d = 0; d < 60; ++d) {
        SimpleSelector selector = SimpleSelector::CreateAllElementsSelector();
        // A draw of 0 has no case and keeps the all-elements selector, which makes five kinds in
        // all.
        switch (rng() % 5) {
        case 1: selector = SimpleSelector::CreateClassSelector(pick(classes)); break;
        case 2: selector = SimpleSelector::CreateElementClassSelector(pick(elements), pick(classes)); break;
        case 3: selector = SimpleSelector::CreateElementSelector(pick(elements)); break;
        case 4: selector = SimpleSelector::CreateIdSelector("o" + std::to_string(rng() % 8)); break;
        }
        const uint32_t count = 1 + rng() % 4;
        // The properties are drawn before Declare, so the callback below takes nothing from the
        // generator. One property can be drawn twice for the same declaration.
        std::vector<uint32_t> chosen;
        for (uint32_t k = 0; k < count; ++k)
            chosen.push_back(rng() % Properties().size());
        s.fixture.Declare(selector, [&](StyleBlockData& b) {
            // As k stays below 4, d * 31 + k differs for each declaration and step: d = 2, k = 1
            // gives 63, which no other pair gives.
            for (uint32_t k = 0; k < count; ++k)
                Properties()[chosen[k]].set(b, d * 31 + k);
        });
        // The declaration just added is read back from the fixture, so the engine gets what the
        // block really holds, even when a property was set twice.
        const auto declared = s.fixture.declarations->Get(s.fixture.declarations->Size() - 1);
        s.declarations.push_back({selector.ToString(), DeclaredText(*declared->GetStyleBlock())});
    }
    for (int i = 0; i < 30; ++i) {
        // Only the first five names are canvas kinds. The ids run from o0 to o29 while id
        // selectors name o0 to o7, so each id selector has an object to match.
        Element e{pick(std::vector<std::string>(elements.begin(), elements.begin() + 5)), "o" + std::to_string(i), {}};
        for (uint32_t k = rng() % 4; k > 0; --k)
            e.classes.push_back(pick(classes));
        s.fixture.Add(MakeObject(e.name, e.id), e.classes);
        s.elements.push_back(e);
    }
    // Their classes take no part in their style.
    s.fixture.background->SetStyleClasses(Tokens({"a"}));
    s.fixture.overview->SetStyleClasses(Tokens({"b"}));
    // Listed without the classes set above, so a class rule applied to either object would show up
    // as a difference between the tables.
    s.elements.push_back({"background", "", {}});
    s.elements.push_back({"overview", "", {}});
    return s;
}

std::string Joined(const std::vector<std::string>& parts, const char* empty)
{
    if (parts.empty())
        return empty;
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

// Writes tab-separated lines, the declarations first and in cascade order. Absent ids and classes
// become "-", so the background's line reads obj, 30, background, -, -. The stream closes on
// return, before the script is started.
void WriteScenario(const Scenario& s, const std::filesystem::path& path)
{
    std::ofstream out(path);
    for (const auto& [selector, properties] : s.declarations) {
        out << "decl\t" << selector;
        for (const auto& [name, value] : properties)
            out << '\t' << name << '=' << value;
        out << '\n';
    }
    for (size_t i = 0; i < s.elements.size(); ++i) {
        const Element& e = s.elements[i];
        out << "obj\t" << i << '\t' << e.name << '\t' << (e.id.empty() ? "-" : e.id) << '\t'
            << Joined(e.classes, "-") << '\n';
    }
}

// One line per element and property, as the oracle writes them.
std::string ResolvedTable(Scenario& s)
{
    SessionImpl session(*s.fixture.Build(), Quiet());
    const shared_ptr<Zavra> root = session.GetRoot();
    std::vector<StyleText> styles;
    for (uint64_t i = 0; i < root->GetMutableZObjects()->Size(); ++i)
        styles.push_back(TextOf(*root->GetMutableZObjects()->GetMutable(i)->GetCalculatedStyle()));
    // Background before overview, as in the scenario's element list; swapping them would put their
    // rows under each other's index.
    styles.push_back(TextOf(*root->GetMutableBackground()->GetCalculatedStyle()));
    styles.push_back(TextOf(*root->GetMutableOverview()->GetCalculatedStyle()));
    std::ostringstream table;
    for (size_t i = 0; i < styles.size(); ++i)
        for (const auto& [name, value] : styles[i])
            table << i << '\t' << name << '\t' << value << '\n';
    return table.str();
}

// A file that cannot be opened yields an empty string, which is why the tests assert that the text
// is not empty before comparing it.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StyleCascadeOracleTest, CascadeMatchesTheRecordedAnswersOfTheCssEngine)
{
    Scenario s = MakeScenario();
    const std::string golden = ReadFile(kGolden);
    ASSERT_FALSE(golden.empty()) << "missing " << kGolden;
    EXPECT_EQ(ResolvedTable(s), golden);
}

TEST(StyleCascadeOracleTest, CascadeMatchesCssSelectorEngine)
{
    if (!std::filesystem::exists(kPython))
        GTEST_SKIP() << kPython << " is missing: the CSS engine check needs python3 with cssselect and lxml "
                     << "(python3-cssselect, python3-lxml); the recorded answers are still checked";
    Scenario s = MakeScenario();
    const std::filesystem::path dir = ::zavra::test::TestBinaryDir();
    const std::filesystem::path scenario = dir / "style_cascade_scenario.txt";
    const std::filesystem::path answers = dir / "style_cascade_answers.txt";
    WriteScenario(s, scenario);
    // Removes the answers of an earlier run, so a script that writes nothing cannot pass on old
    // output.
    std::filesystem::remove(answers);
    const std::string command =
        std::string(kPython) + " '" + kOracle + "' '" + scenario.string() + "' '" + answers.string() + "'";
    const int status = std::system(command.c_str());
    // The exit status has a meaning only if the command ended normally, so this comes before it is
    // read.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    if (WEXITSTATUS(status) == kOracleMissing)
        GTEST_SKIP() << "cssselect or lxml is missing (python3-cssselect, python3-lxml): the CSS engine check "
                     << "is skipped; the recorded answers are still checked";
    ASSERT_EQ(WEXITSTATUS(status), 0) << command;

    const std::string oracle = ReadFile(answers);
    ASSERT_FALSE(oracle.empty());
    // The temporary stream is closed at the end of the statement, so the comparison with the
    // recorded table below already reads the rewritten file.
    if (std::getenv("ZAVRA_UPDATE_GOLDEN") != nullptr)
        std::ofstream(kGolden) << oracle;
    EXPECT_EQ(ResolvedTable(s), oracle);
    EXPECT_EQ(ReadFile(kGolden), oracle) << "the recorded answers differ from the engine's";
}

}  // namespace style_cascade_oracle_test
} // namespace zdom2
