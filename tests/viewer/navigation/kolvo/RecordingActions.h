#pragma once
// A double of the kolvo actions interface for tests: every call is kept as
// text, objects by document id ("none" for null), so a test compares the
// calls a reaction made with a list it writes out:
//   "TransitionToObject(t1, FlyToTopic)", "StartPathFlight(none, (0, 0), Instant)",
//   "Pan(10, 20)", "Zoom(1, 2, 300, 200)", "Rotate(1, 2, 45)", "SetCamera(Camera(...))",
//   "StartSlideshow()".
// `afterCall`, when set, runs after each call is recorded: a test's way to
// act from inside an action (as a flight that ends at once would).

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/navigation/kolvo/INavigationSystemActions.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer::kolvo::test {

inline std::string IdOrNone(const ZObject* object) { return object != nullptr ? object->GetId() : "none"; }

class RecordingActions : public INavigationSystemActions {
public:
    std::vector<std::string> calls;
    std::function<void(const std::string&)> afterCall;

    // The calls so far, and forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> taken = std::move(calls);
        calls.clear();
        return taken;
    }

    void Pan(const Vector2d& target) override { Record() << "Pan(" << target.x << ", " << target.y << ")"; }
    void Zoom(const Vector2d& anchor, const Vector2d& size) override {
        Record() << "Zoom(" << anchor.x << ", " << anchor.y << ", " << size.x << ", " << size.y << ")";
    }
    void Rotate(const Vector2d& anchor, float angle) override {
        Record() << "Rotate(" << anchor.x << ", " << anchor.y << ", " << angle << ")";
    }
    void SetCamera(const Camera& camera) override { Record() << "SetCamera(" << camera << ")"; }
    void TransitionToObject(ZObject* object, EagleType type) override {
        Record() << "TransitionToObject(" << IdOrNone(object) << ", " << type << ")";
    }
    void StartPathFlight(ZObject* topic, const PathPosition& position, EagleType type) override {
        Record() << "StartPathFlight(" << IdOrNone(topic) << ", " << position << ", " << type << ")";
    }
    void StartSlideshow() override { Record() << "StartSlideshow()"; }

private:
    // Collects one call's text; stores it and runs the hook when destroyed.
    class Line {
    public:
        explicit Line(RecordingActions& owner) : owner_(owner) {}
        Line(const Line&) = delete;
        ~Line() {
            owner_.calls.push_back(text_.str());
            if (owner_.afterCall) owner_.afterCall(owner_.calls.back());
        }
        template <typename T>
        Line& operator<<(const T& value) {
            text_ << value;
            return *this;
        }

    private:
        RecordingActions& owner_;
        std::ostringstream text_;
    };

    Line Record() { return Line(*this); }
};

}  // namespace zavra::viewer::kolvo::test
