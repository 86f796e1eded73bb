/*
 * Turns selector text into typed selectors and checks what they hold, print, weigh and match. Most
 * checks are table driven: TypeReader parses a row's text, and the accessors, specificity and
 * match calls are compared with the row. The refusals go through a helper that turns an exception
 * into its text, since the wording is part of what is checked. The last test runs a Python CSS
 * parser as a child process and compares its answers line by line, so it needs a writable test
 * directory and an interpreter with cssselect installed.
 */
#include "tests/TestPaths.h"
#include "zdom2/types/SimpleSelector.h"
#include "zdom2/types/TypeReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zdom2 {

// Builds selectors with type codes no factory produces.
class SimpleSelectorTestAccess {
public:
    // Nothing checks the number here, so Failures can pass 5 and -1 and reach the branches that
    // handle an unknown type.
    static SimpleSelector WithCode(int code) { return SimpleSelector(static_cast<SimpleSelector::Type>(code)); }
};

namespace simple_selector_test {

using Type = SimpleSelector::Type;

std::string Opt(const std::optional<std::string>& s)
{
    // The quotes keep a present but empty string, printed as '', apart from an absent one, printed
    // as a bare dash. The selector "." needs this: its class is present and empty.
    return s ? "'" + *s + "'" : "-";
}

TEST(SimpleSelectorTest, ParseAndPrint)
{
    struct Case {
        const char* text;
        Type type;
        const char* element; // nullptr: absent
        const char* className;
        const char* id;
        // The canonical text, which may differ from the input: ".title" prints as "*.title".
        const char* printed;
        int specificity;
    };
    // The rows fix how text is split. The first dot ends the element, so "a.b.c" is element "a"
    // with class "b.c". A '#' counts only at the start, so "a#b" is a plain element name. The star
    // means any element only when it stands alone before the dot or the end, so "**.c" has the
    // element "**". Spaces are kept, not trimmed.
    const Case cases[] = {
        {"*", SimpleSelector::ALL_ELEMENTS, nullptr, nullptr, nullptr, "*", 0},
        {"", SimpleSelector::ALL_ELEMENTS, nullptr, nullptr, nullptr, "*", 0},
        {"*.c", SimpleSelector::CLASS, nullptr, "c", nullptr, "*.c", 16},
        {".title", SimpleSelector::CLASS, nullptr, "title", nullptr, "*.title", 16},
        {".", SimpleSelector::CLASS, nullptr, "", nullptr, "*.", 16},
        {"*.", SimpleSelector::CLASS, nullptr, "", nullptr, "*.", 16},
        {"e.c", SimpleSelector::ELEMENT_CLASS, "e", "c", nullptr, "e.c", 17},
        {"zText.title", SimpleSelector::ELEMENT_CLASS, "zText", "title", nullptr, "zText.title", 17},
        {"a.b.c", SimpleSelector::ELEMENT_CLASS, "a", "b.c", nullptr, "a.b.c", 17},
        {"zText.", SimpleSelector::ELEMENT_CLASS, "zText", "", nullptr, "zText.", 17},
        {"**.c", SimpleSelector::ELEMENT_CLASS, "**", "c", nullptr, "**.c", 17},
        {"e", SimpleSelector::ELEMENT, "e", nullptr, nullptr, "e", 1},
        {"*a", SimpleSelector::ELEMENT, "*a", nullptr, nullptr, "*a", 1},
        {"a#b", SimpleSelector::ELEMENT, "a#b", nullptr, nullptr, "a#b", 1},
        {" zText", SimpleSelector::ELEMENT, " zText", nullptr, nullptr, " zText", 1},
        {"#id", SimpleSelector::ID, nullptr, nullptr, "id", "#id", 256},
        {"#a.b", SimpleSelector::ID, nullptr, nullptr, "a.b", "#a.b", 256},
        {"# x#", SimpleSelector::ID, nullptr, nullptr, " x#", "# x#", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SimpleSelector s = TypeReader::ReadSimpleSelector(c.text);
        EXPECT_EQ(s.GetType(), c.type);
        // The expected value is put into the form Opt produces, so a null pointer in the row must
        // meet an absent optional and "" must meet a present empty string.
        EXPECT_EQ(Opt(s.GetElement()), c.element ? "'" + std::string(c.element) + "'" : "-");
        EXPECT_EQ(Opt(s.GetClassName()), c.className ? "'" + std::string(c.className) + "'" : "-");
        EXPECT_EQ(Opt(s.GetId()), c.id ? "'" + std::string(c.id) + "'" : "-");
        EXPECT_EQ(s.ToString(), c.printed);
        EXPECT_EQ(s.GetSpecificity(), c.specificity);
        // Printing and parsing again must give an equal selector even where the text changed: ""
        // prints "*", and "*" reads as the same all-elements selector.
        EXPECT_EQ(TypeReader::ReadSimpleSelector(s.ToString()), s);
    }
}

TEST(SimpleSelectorTest, Failures)
{
    // Returns the text of a runtime_error, or "no error" when the call returns, so a missing
    // refusal shows up as a plain text mismatch. An exception of another type passes through and
    // fails the test.
    const auto message = [](auto f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // An id may not be empty, unlike a class name: "#" is refused while "." parses.
    EXPECT_EQ(message([] { TypeReader::ReadSimpleSelector("#"); }),
              "TypeReader::ReadSimpleSelector: parse error: empty id");
    // Both spellings of "any element" are refused by the two factories that want a named element.
    // The reader still accepts these texts, because it gives "*" and "" the all-elements type and
    // "*.c" the class type.
    for (const char* element : {"*", ""}) {
        EXPECT_EQ(message([&] { SimpleSelector::CreateElementSelector(element); }),
                  "To create all element matching selector use SimpleSelector::CreateAllElementsSelector");
        EXPECT_EQ(message([&] { SimpleSelector::CreateElementClassSelector(element, "c"); }),
                  "To create all element matching clas  selector use SimpleSelector::CreateClassSelector");
    }
    // With an unknown type, printing and weighing throw, while the two match calls quietly answer
    // false.
    for (int code : {5, -1}) {
        const SimpleSelector bad = SimpleSelectorTestAccess::WithCode(code);
        EXPECT_EQ(message([&] { bad.ToString(); }), "Invalid Selector type");
        EXPECT_EQ(message([&] { bad.GetSpecificity(); }), "Invalid Selector type");
        EXPECT_FALSE(bad.MatchesElement("zText", {"title"}));
        EXPECT_FALSE(bad.Matches("zText", {"title"}, ""));
    }
}

TEST(SimpleSelectorTest, Matching)
{
    struct Case {
        const char* selector;
        const char* element;
        // A set, so the order in which an element lists its classes cannot affect a match.
        std::set<std::string> classes;
        const char* id;
        // The answer from element name and classes alone. It is false for an id selector even
        // where the full match, which also sees the id, is true.
        bool matchesElement;
        bool matches;
    };
    // Names compare exactly, case and leading space included: " zText" does not match "zText". The
    // selector "." matches an element only if its class set holds the empty string. In the first
    // "#o1" row the class "o1" does not help MatchesElement; the id alone makes Matches true.
    const Case cases[] = {
        {"*", "zText", {}, "", true, true},
        {"*.title", "zText", {"title", "x"}, "", true, true},
        {"*.title", "zText", {"Title"}, "", false, false},
        {"zText.title", "zText", {"title", "x"}, "", true, true},
        {"zText.title", "zShape", {"title", "x"}, "", false, false},
        {"zText.title", "zText", {"Title"}, "", false, false},
        {"zText", "zText", {}, "", true, true},
        {"zText", "ztext", {}, "", false, false},
        {" zText", "zText", {}, "", false, false},
        {".", "zText", {""}, "", true, true},
        {".", "zText", {"a"}, "", false, false},
        {"#o1", "zText", {"o1"}, "o1", false, true},
        {"#o1", "o1", {}, "o2", false, false},
        {"#o1", "zText", {}, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        const SimpleSelector s = TypeReader::ReadSimpleSelector(c.selector);
        EXPECT_EQ(s.MatchesElement(c.element, c.classes), c.matchesElement);
        EXPECT_EQ(s.Matches(c.element, c.classes, c.id), c.matches);
        // Derived from the other columns instead of a column of its own: it is true just for
        // selector "#o1" with id "o1". For "#o1" with id "o2" the type is ID but matches is false,
        // so false is expected.
        EXPECT_EQ(s.MatchesId(c.id), s.GetType() == SimpleSelector::ID && c.matches && !c.matchesElement);
    }
}

TEST(SimpleSelectorTest, CopiesAreIndependent)
{
    // Held on the heap so that reset really destroys the original. A copy that merely pointed at
    // the original's strings would then print freed memory.
    std::unique_ptr<SimpleSelector> original(new SimpleSelector(SimpleSelector::CreateElementClassSelector("e", "c")));
    const SimpleSelector copy = *original;
    original.reset();
    EXPECT_EQ(copy.ToString(), "e.c");
    // A class selector reports no element at all, although it prints as "*.c".
    EXPECT_FALSE(SimpleSelector::CreateClassSelector("c").GetElement().has_value());
}

// Well-formed CSS selectors parsed by python3-cssselect: its (a, b, c)
// specificity weighs a * 256 + b * 16 + c, and its parse tree names the same
// element, class and id.
TEST(SimpleSelectorTest, AgreesWithCssselect)
{
    // Restricted to forms that CSS and the reader understand alike. "a.b.c" would not do: CSS sees
    // two classes there, the reader one class named "b.c".
    const std::vector<std::string> texts = {"*", "*.c", "e.c", "e", "#id", "zText", "zText.title", "*.title-2",
                                            "#Obj_7", "background", "logo.dark"};
    const std::string dir = ::zavra::test::TestBinaryDir();
    const std::string script = dir + "/cssselect_oracle.py";
    {
        // The enclosing block closes the stream, so the script is completely on disk before Python
        // starts.
        std::ofstream py(script);
        // Prints one line per selector: weight, element, class, id, with a dash for what is
        // absent. The parse tree nests outward from the element, so the class or id layer is
        // peeled off first. For "e.c" the specificity is (0, 1, 1), which gives 16 + 1 = 17.
        py << "import sys, cssselect\n"
              "from cssselect.parser import Class, Hash, Element\n"
              "for line in sys.stdin.read().split('\\n'):\n"
              "    if not line: continue\n"
              "    sel = cssselect.parse(line)[0]\n"
              "    a, b, c = sel.specificity()\n"
              "    t = sel.parsed_tree\n"
              "    element = cls = ident = '-'\n"
              "    if isinstance(t, Class): cls = t.class_name; t = t.selector\n"
              "    if isinstance(t, Hash): ident = t.id; t = t.selector\n"
              "    if isinstance(t, Element) and t.element: element = t.element\n"
              "    print(a * 256 + b * 16 + c, element, cls, ident)\n";
    }
    std::string input;
    for (const std::string& t : texts)
        input += t + "\n";
    const std::string inputPath = dir + "/cssselect_input.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes the file
    // before the child process reads it.
    std::ofstream(inputPath) << input;
    FILE* pipe = popen(("/usr/bin/python3 " + script + " < " + inputPath).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // A line longer than the buffer arrives in pieces, which appending joins again.
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for the child and returns its status, so a failed import of cssselect ends the
    // test here instead of as a string of odd mismatches.
    ASSERT_EQ(pclose(pipe), 0) << "python3-cssselect is needed for this check";

    std::istringstream lines(output);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        int specificity = -1;
        std::string element, cls, id;
        // The columns are split at white space, so the dash placeholders keep the four values in
        // step. The check is fatal because after one bad line each later selector would be
        // compared with the wrong answer.
        ASSERT_TRUE(static_cast<bool>(lines >> specificity >> element >> cls >> id));
        const SimpleSelector s = TypeReader::ReadSimpleSelector(text);
        EXPECT_EQ(s.GetSpecificity(), specificity);
        EXPECT_EQ(s.GetElement().value_or("-"), element);
        EXPECT_EQ(s.GetClassName().value_or("-"), cls);
        EXPECT_EQ(s.GetId().value_or("-"), id);
    }
}

}  // namespace simple_selector_test
} // namespace zdom2
