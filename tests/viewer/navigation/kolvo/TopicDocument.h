#pragma once
// Builders of topic-based fixture documents: chapters and pages are
// rectangle frames flagged as such, covers are manual covers, and every
// object is placed and sized so that the camera framing it can be worked
// out from the numbers here.
//
// The shared fixture, "the topic tree":
//
//   R   root chapter (0, 0) 1000 x 800, covers [rc]
//   |-- P1  page (-250, -150) 400 x 300
//   |   |-- a   square (-300, -150) 100
//   |   `-- g   square (-150, -150) 80, a container
//   |       `-- g1  square (-150, -150) 40
//   |-- P2  page (250, -150) 400 x 300
//   |   `-- b   square (250, -150) 100
//   |-- C   chapter (0, 200) 600 x 300, covers [cc]
//   |   |-- P3  page (0, 200) 300 x 200
//   |   |   `-- c   square (0, 200) 100
//   |   `-- cc  square (200, 250) 50
//   `-- rc  square (0, 0) 50
//   x   square (2000, 2000) 100, outside every chapter

#include <string>
#include <vector>

#include "navigation/NavigationFixtures.h"

namespace zavra::viewer::test::topic {

inline std::string RefArray(const std::vector<std::string>& ids) {
    std::string s = "<array>";
    for (const std::string& id : ids) s += xml::Value("ref", id);
    return s + "</array>";
}

inline std::string XBool(const std::string& name) {
    return "<xField name=\"" + name + "\"><xBool value=\"true\"/></xField>";
}

inline std::string ManualCovers(const std::vector<std::string>& covers) {
    std::string fields = "<xField name=\"coverType\"><xEnum type=\"CoverType\" value=\"manual\"/></xField>"
                         "<xField name=\"manualCovers\"><xArray>";
    for (const std::string& id : covers) fields += "<xRef value=\"" + id + "\"/>";
    return fields + "</xArray></xField>";
}

// A rectangle frame holding `children`; `flags` are xFields.
inline std::string Frame(const std::string& id, double x, double y, double width, double height,
                         const std::vector<std::string>& children, const std::string& flags) {
    std::string more = xml::Transform(x, y, 1, 0) + xml::Prop("width", xml::Dbl(width)) +
                       xml::Prop("height", xml::Dbl(height)) + xml::Prop("children", RefArray(children));
    if (!flags.empty()) more += "<xFields>" + flags + "</xFields>";
    return xml::Kind("zRectangleFrame", id, more);
}

inline std::string Chapter(const std::string& id, double x, double y, double width, double height,
                           const std::vector<std::string>& children, const std::vector<std::string>& covers) {
    return Frame(id, x, y, width, height, children, XBool("isChapter") + ManualCovers(covers));
}

inline std::string Page(const std::string& id, double x, double y, double width, double height,
                        const std::vector<std::string>& children) {
    return Frame(id, x, y, width, height, children, XBool("isPage"));
}

// A square (a container) of side `size` holding `children`.
inline std::string Box(const std::string& id, double x, double y, double size,
                       const std::vector<std::string>& children) {
    return xml::Kind("zSquare", id,
                     xml::Transform(x, y, 1, 0) + xml::Prop("width", xml::Dbl(size)) +
                         xml::Prop("height", xml::Dbl(size)) + xml::Prop("children", RefArray(children)));
}

// The objects of the topic tree, in document order.
inline std::string TopicTree() {
    return Chapter("R", 0, 0, 1000, 800, {"P1", "P2", "C", "rc"}, {"rc"}) +
           Page("P1", -250, -150, 400, 300, {"a", "g"}) + doc::Square("a", -300, -150, 100) +
           Box("g", -150, -150, 80, {"g1"}) + doc::Square("g1", -150, -150, 40) +
           Page("P2", 250, -150, 400, 300, {"b"}) + doc::Square("b", 250, -150, 100) +
           Chapter("C", 0, 200, 600, 300, {"P3", "cc"}, {"cc"}) + Page("P3", 0, 200, 300, 200, {"c"}) +
           doc::Square("c", 0, 200, 100) + doc::Square("cc", 200, 250, 50) + doc::Square("rc", 0, 0, 50) +
           doc::Square("x", 2000, 2000, 100);
}

// Step 0 shows R; step 1 shows P1 and fades in g (with g1 inside), then g1
// itself, then fades a out; step 2 shows P3 and fades c in; step 3 goes to
// the overview, zooms to P2, fades g out and fades in an object that does
// not exist.
// A path over the topic tree.
inline std::string FadePath() {
    return doc::PathSteps({doc::FlyTo("R", {}, ""),
                           doc::FlyTo("P1", {doc::FadeIn("g"), doc::FadeIn("g1"), doc::FadeOut("a")}, ""),
                           doc::FlyTo("P3", {doc::FadeIn("c")}, ""),
                           doc::FlyToOverviewStep({doc::ZoomTo("P2"), doc::FadeOut("g"), doc::FadeIn("gone")})});
}

// Every object id of the topic tree, in document order.
inline std::vector<std::string> TopicTreeIds() {
    return {"R", "P1", "a", "g", "g1", "P2", "b", "C", "P3", "c", "cc", "rc", "x"};
}

}  // namespace zavra::viewer::test::topic
