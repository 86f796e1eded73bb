// Opening hostile documents stays in the time of reading them: a chain of
// objects each the child of the one before (refused past ten thousand
// levels), thousands of attributes on one tag, tags nested far deeper than
// any document, a flat canvas of many small objects. Each is opened at two sizes, a quarter and the whole, in
// one run; a step that grows with the square of the size makes the larger
// cost sixteen times the smaller, a linear one four times (somewhat more in
// practice: the larger outgrows the processor's caches). The bound sits
// between, with room for a busy machine (no absolute times).
//
// Also here: which tags the attribute limit counts (only real attributes of
// start tags, not '=' in quoted values, comments, CDATA or declarations).

#include "xml/XmlTestSupport.h"
#include "zdom2/document/DocumentEntryPoints.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace load_scaling_test {

using namespace xmltest;

// Processor time of this thread: a loaded machine stretches wall time far
// more than this.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds per call of run: repeated until the calls add up to a measurable
// time, best of three such rounds (the first may fault in fresh memory).
double SecondsPerCall(const std::function<void()>& run)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        int calls = 0;
        const double start = ThreadSeconds();
        double spent = 0;
        do {
            run();
            ++calls;
            spent = ThreadSeconds() - start;
        } while (spent < 0.05);
        best = std::min(best, spent / calls);
    }
    return best;
}

// Objects o0 ... o<n-1>, each a group holding the next as its only child.
std::string Chain(int n)
{
    std::string objects;
    for (int i = 0; i < n; ++i) {
        std::string children;
        if (i + 1 < n)
            children = Prop("children", Array({Ref("o" + std::to_string(i + 1))}));
        objects += Kind("zGroup", "o" + std::to_string(i), children);
    }
    return Objects(objects);
}

// n small shapes side by side.
std::string Flat(int n)
{
    std::string objects;
    for (int i = 0; i < n; ++i) {
        objects += Kind("zShape", "o" + std::to_string(i),
                        Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") + Prop("width", Dbl("40")));
    }
    return Objects(objects);
}

// n attributes a0="0" a1="1" ..., each after a space.
std::string Attributes(int n)
{
    std::string attributes;
    for (int i = 0; i < n; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return attributes;
}

// n attributes whose names run from 1 to 40 letters and whose values from
// 0 to 30 characters, so that their quotes and '=' fall at every place of
// a run of sixteen bytes, and some names span more than one run.
std::string RaggedAttributes(int n)
{
    std::string attributes;
    for (int i = 0; i < n; ++i) {
        std::string name = "a" + std::to_string(i);
        name.resize(std::max(name.size(), static_cast<size_t>(1 + i % 40)), 'n');
        attributes += " " + name + "=\"" + std::string(static_cast<size_t>(i % 31), 'v') + "\"";
    }
    return attributes;
}

// The root with n attributes (the reader reads none of them).
std::string Wide(int n)
{
    return "<zavra" + Attributes(n) + "/>";
}

// n tags each inside the one before.
std::string Deep(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "<zavra>";
    for (int i = 0; i < n; ++i)
        text += "</zavra>";
    return text;
}

// Loads the text and, when it loads, opens a session over it and closes
// both; the load's message, empty when it loaded.
std::string Open(const std::string& text)
{
    shared_ptr<IZavra> document;
    const Error error = LoadFromXml(text, document);
    if (error.code != 0)
        return error.message;
    shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
    session.reset();
    document.reset();
    return "";
}

TEST(LoadScalingTest, HostileDocumentsOpenOrAreRefusedInLinearTime)
{
    // Freed memory stays in the heap, as in a viewer that has opened
    // documents before: otherwise glibc hands the top of the heap back
    // after an opening when its size happens to cross a threshold, and the
    // next faults it in again page by page, a cost that follows where the
    // heap's top lies rather than the work.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    struct Case {
        const char* what;
        std::function<std::string(int)> make;
        int size; // the larger of the two
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a chain of nested children", Chain, 8000, ""},
        // Past ten thousand levels a chain is refused once read, before a
        // session is built over it.
        {"a chain nested deeper than any document", Chain, 60000,
         "Object with ID 'o0' begins a chain of more than 10000 nested objects"},
        {"a flat canvas of small objects", Flat, 8000, ""},
        {"attributes on one tag", Wide, 100000, "XML element with more than 256 attributes"},
        {"tags nested deeper than the parser allows", Deep, 100000, "XML parse error: 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string small = c.make(c.size / 4);
        const std::string large = c.make(c.size);
        ASSERT_EQ(Open(large), c.message);
        const double smallSeconds = SecondsPerCall([&] { Open(small); });
        const double largeSeconds = SecondsPerCall([&] { Open(large); });
        EXPECT_LT(largeSeconds, 12 * smallSeconds)
            << "four times the size took " << largeSeconds / smallSeconds << " times as long (" << smallSeconds
            << " s, then " << largeSeconds << " s)";
    }
}

TEST(LoadScalingTest, TheAttributeLimitCountsOnlyAttributesOfStartTags)
{
    const std::string manyEquals(300, '=');
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the limit itself", Wide(256), ""},
        {"one over", Wide(257), "XML element with more than 256 attributes"},
        {"one over on an inner tag", "<zavra><zObjects" + Attributes(257) + "/></zavra>",
         "XML element with more than 256 attributes"},
        {"'=' in a quoted value", "<zavra a=\"" + manyEquals + "\" b='" + manyEquals + "'/>", ""},
        {"'=' in a comment", "<!--" + manyEquals + "--><zavra/>", ""},
        {"'=' in a processing instruction", "<?xml version=\"1.0\"?><?pi " + manyEquals + "?><zavra/>", ""},
        {"'=' in a CDATA section", "<zavra><![CDATA[" + manyEquals + "]]></zavra>", ""},
        {"'=' in character text", "<zavra>" + manyEquals + "</zavra>", ""},
        {"a quoted '>' inside a crowded tag", "<zavra x=\">\"" + Attributes(256) + "/>",
         "XML element with more than 256 attributes"},
        {"ragged names and values, the limit itself", "<zavra" + RaggedAttributes(256) + "/>", ""},
        {"ragged names and values, one over", "<zavra" + RaggedAttributes(257) + "/>",
         "XML element with more than 256 attributes"},
        {"ragged names and values, one over, the tag's end the text's", "<zavra" + RaggedAttributes(257) + ">",
         "XML element with more than 256 attributes"},
        {"a crowded tag in a comment of stray dashes",
         "<!-- -> - > -- <x" + Attributes(257) + "/> ->-->" + "<zavra/>", ""},
        {"a crowded tag in a CDATA section of stray brackets",
         "<zavra><![CDATA[ ]] ]> ] <x" + Attributes(257) + "/> ]]]></zavra>", ""},
        {"a crowded tag in a processing instruction of stray question marks",
         "<?pi ? > <x" + Attributes(257) + "/> ?" "?>" "<zavra/>", ""},
        {"a crowded tag after a comment that ends in the text's last bytes",
         "<zavra" + RaggedAttributes(257) + "/><!-- - -->", "XML element with more than 256 attributes"},
        // The count stops at the end of the text: the parser names the fault.
        {"an unterminated comment", "<zavra/><!--" + manyEquals, "XML parse error: 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadMessage(c.text), c.message);
    }
}

} // namespace load_scaling_test
} // namespace zdom2
