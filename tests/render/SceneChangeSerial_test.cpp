// A scene's change serial as the renderer's kept frames read it: a value read
// before a change is never read again after it, two reads with no change
// between them agree, and no two scenes ever show the same value, whatever
// the order of changes and reads over several scenes.
#include "render/scene/SceneLocal.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zavra::render {
namespace scene_change_serial_test {

TEST(SceneChangeSerial, AReadValueStandsExactlyUntilTheNextChange) {
    // Each step: 'r' reads scene k's serial, 'c' notes a change in it.
    struct Step {
        char op;
        int scene;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"read, change, read", {{'r', 0}, {'c', 0}, {'r', 0}}},
        {"changes before the first read", {{'c', 0}, {'c', 0}, {'r', 0}, {'c', 0}, {'r', 0}}},
        {"reads without a change between", {{'r', 0}, {'r', 0}, {'c', 0}, {'c', 0}, {'r', 0}, {'r', 0}}},
        {"two scenes changed in turn",
         {{'r', 0}, {'r', 1}, {'c', 1}, {'c', 0}, {'r', 1}, {'r', 0}, {'c', 0}, {'r', 0}, {'r', 1}}},
        {"one scene read, the other changed", {{'r', 0}, {'c', 1}, {'r', 1}, {'c', 1}, {'r', 0}, {'r', 1}}},
        {"three scenes, unread changes", {{'c', 0}, {'c', 1}, {'c', 2}, {'r', 2}, {'r', 1}, {'r', 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SceneLocal>> scenes;
        for (int k = 0; k < 3; ++k) scenes.push_back(std::make_unique<SceneLocal>());
        // The last value read of each scene, and whether it changed since.
        std::map<int, uint64_t> lastRead;
        std::map<int, bool> changedSince;
        std::map<uint64_t, int> owner;  // every value read, with its scene
        std::map<int, std::set<uint64_t>> readBefore;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SceneLocal& scene = *scenes[size_t(step.scene)];
            if (step.op == 'c') {
                scene.NoteChange();
                changedSince[step.scene] = true;
                continue;
            }
            const uint64_t value = scene.GetChangeSerial();
            const auto [at, fresh] = owner.emplace(value, step.scene);
            EXPECT_EQ(at->second, step.scene) << "step " << i << ": another scene's value";
            if (lastRead.count(step.scene) != 0) {
                if (changedSince[step.scene]) {
                    EXPECT_EQ(readBefore[step.scene].count(value), 0u) << "step " << i << ": a value from before";
                } else {
                    EXPECT_EQ(value, lastRead[step.scene]) << "step " << i << ": changed without a change";
                }
            }
            lastRead[step.scene] = value;
            readBefore[step.scene].insert(value);
            changedSince[step.scene] = false;
        }
    }
}

}  // namespace scene_change_serial_test
}  // namespace zavra::render
