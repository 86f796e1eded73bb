// Scenes loaded from random documents against a reference model of the
// loading rules (scene_oracle.py, over Python's own XML parser): which
// objects exist, their types, draw orders, visibility, parents, children,
// covers, chapter and page flags, smart structures, and every warning and
// error in order. The documents repeat ids, name absent and later objects,
// mix typed and generic smart structures and hold kinds without a scene
// object, so they go through the XML reader alone (the document entry point
// refuses repeated ids before a scene could see them).
#include <json/json.h>
#include <gtest/gtest.h>

#include <sstream>

#include "SceneDocument.h"
#include "tests/viewer/PythonOracle.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/scene/Scene.h"

namespace zavra::viewer {
namespace scene_oracle_test {

int IndexOf(const ZObject* object) { return object != nullptr ? object->drawOrder - 1000 : -1; }

Json::Value Indexes(const std::vector<ZObject*>& objects) {
    Json::Value list(Json::arrayValue);
    for (const ZObject* o : objects) list.append(IndexOf(o));
    return list;
}

Json::Value StructureJson(const std::optional<SmartStructureInfo>& structure) {
    if (!structure.has_value()) return Json::Value();
    Json::Value s;
    s["children"] = Indexes(structure->children);
    s["baseline"] = IndexOf(structure->baseline);
    return s;
}

// The scene in the oracle's form.
Json::Value SceneJson(const Scene& scene, const std::vector<std::string>& lines) {
    Json::Value out;
    out["objects"] = Json::Value(Json::arrayValue);
    for (const ZObject* o : scene.GetEntities()) {
        std::ostringstream type;
        type << o->GetType();
        Json::Value j;
        j["index"] = IndexOf(o);
        j["id"] = o->GetId();
        j["type"] = type.str();
        j["drawOrder"] = o->drawOrder;
        j["visible"] = o->IsVisible();
        j["parent"] = IndexOf(o->GetParent());
        j["children"] = Indexes(o->GetChildren());
        j["covers"] = Indexes(o->GetCovers());
        j["chapter"] = o->IsChapter();
        j["page"] = o->IsPage();
        j["smart"] = StructureJson(o->GetSmartStructure());
        out["objects"].append(j);
    }
    out["logs"] = Json::Value(Json::arrayValue);
    for (const std::string& line : lines) {
        if (line.rfind("INFO|", 0) == 0) continue;
        // "LEVEL|tag|message" to "LEVEL|message"
        const size_t first = line.find('|');
        const size_t second = line.find('|', first + 1);
        out["logs"].append(line.substr(0, first) + line.substr(second));
    }
    out["overview"] = scene.GetOverview() != nullptr ? StructureJson(scene.GetOverview()->smartStructure) : Json::Value();
    return out;
}

TEST(SceneOracle, RandomDocumentsLoadAsTheRulesSay) {
    if (!test::HavePython()) GTEST_SKIP() << "/usr/bin/python3 is needed for the reference model";
    Json::Value request;
    for (int seed = 1; seed <= 40; ++seed) request["seeds"].append(seed);
    request["count"] = 60;
    const Json::Value cases = test::RunPythonOracle("tests/viewer/scene/scene_oracle.py", "scene_oracle", request);
    ASSERT_EQ(cases.size(), 40u);
    for (Json::ArrayIndex n = 0; n < cases.size(); ++n) {
        const Json::Value& c = cases[n];
        SCOPED_TRACE(testing::Message() << "seed " << request["seeds"][n].asInt()
                                        << " (scene_oracle.py writes its document)");
        test::SessionDocument opened = test::ReadXmlUnchecked(c["xml"].asString());
        Scene scene;
        zavra::test::LogCapture log;
        scene.Load(*opened.document);
        const Json::Value actual = SceneJson(scene, log.Lines());
        Json::Value expected = c;
        expected.removeMember("xml");
        ASSERT_EQ(actual["logs"], expected["logs"]) << actual["logs"].toStyledString();
        ASSERT_EQ(actual["objects"].size(), expected["objects"].size());
        for (Json::ArrayIndex i = 0; i < actual["objects"].size(); ++i) {
            ASSERT_EQ(actual["objects"][i], expected["objects"][i])
                << actual["objects"][i].toStyledString() << expected["objects"][i].toStyledString();
        }
        EXPECT_EQ(actual["overview"], expected["overview"]);
    }
}

}  // namespace scene_oracle_test
}  // namespace zavra::viewer
