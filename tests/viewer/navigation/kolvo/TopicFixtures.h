#pragma once
// A small topic-based document for the kolvo navigation tests: a root
// chapter "book" holding the pages "p1" and "p2" and the chapter "sub",
// which holds the page "p3"; each page holds one square ("a1", "a2", "a3");
// "loose" lies on the canvas outside every topic. The path:
//   step 0: book
//   step 1: p1, actions: fade in a1, zoom to a1, fade out a1
//   step 2: p2
//   step 3: p3
//   step 4: the overview
// so its positions run (0, 0), (1, 0) ... (1, 3), (2, 0), (3, 0), (4, 0).

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/viewer/navigation/NavigationFixtures.h"

namespace zavra::viewer::kolvo::test {

namespace topic_doc {

using namespace viewer::test::doc;

inline std::string Flag(const std::string& name) {
    return "<xField name=\"" + name + "\"><xBool value=\"true\"/></xField>";
}
// A group holding `children`, marked as a chapter or a page.
inline std::string Topic(const std::string& id, const std::string& flag, std::initializer_list<std::string> children) {
    return Kind("zGroup", id, Prop("children", Refs(children)) + "<xFields>" + Flag(flag) + "</xFields>");
}
inline std::string Chapter(const std::string& id, std::initializer_list<std::string> children) {
    return Topic(id, "isChapter", children);
}
inline std::string Page(const std::string& id, std::initializer_list<std::string> children) {
    return Topic(id, "isPage", children);
}

inline std::string BookObjects() {
    return Objects({Chapter("book", {"p1", "p2", "sub"}), Page("p1", {"a1"}), Square("a1", -300, 0, 50),
                    Page("p2", {"a2"}), Square("a2", 0, 0, 50), Chapter("sub", {"p3"}), Page("p3", {"a3"}),
                    Square("a3", 300, 0, 20), Square("loose", 2000, 2000, 100)});
}
inline std::string BookPath() {
    return PathSteps({FlyTo("book", {}, ""), FlyTo("p1", {FadeIn("a1"), ZoomTo("a1"), FadeOut("a1")}, ""),
                      FlyTo("p2", {}, ""), FlyTo("p3", {}, ""), FlyToOverviewStep({})});
}

}  // namespace topic_doc

class TopicScene : public viewer::test::NavigationScene {
protected:
    void LoadBook() { Load(topic_doc::BookObjects(), topic_doc::BookPath()); }
    // Null for "none".
    ZObject* ObjectOrNone(const std::string& id) const { return id == "none" ? nullptr : Object(id); }
};

}  // namespace zavra::viewer::kolvo::test
