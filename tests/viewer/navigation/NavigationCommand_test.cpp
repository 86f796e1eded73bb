// Navigation commands: the builders' defaults, equality, and the text form,
// which a reader written here (from the documented format, not from our
// writer) reads back into the very command that wrote it, for every kind;
// command preprocessor chains and the owner-only dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NavigationFixtures.h"
#include "viewer/navigation/NavCmdPreprocessor.h"
#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/NavigationCommandDispatcher.h"

namespace zavra::viewer {
namespace navigation_command_test {

using Type = NavigationCommandType;

// A fresh stream prints doubles with six significant digits, so a command reads back equal only if
// its numbers fit in six, as those in the tables here do. A case with 1234567 would come back as
// 1.23457e+06.
std::string TextOf(const NavigationCommand& command) {
    std::ostringstream out;
    out << command;
    return out.str();
}

// Reads the documented text form back: "Name(payload)". Scene objects print
// as "[TypeName id:ID]" and are found by id in `objects`. Returns nothing
// for a text it cannot read.
class CommandReader {
public:
    explicit CommandReader(std::map<std::string, ZObject*> objects) : objects_(std::move(objects)) {}

    // Splits the text into a name and a payload, turns the name into a type and fills the fields
    // of that type from the payload. The other fields keep their defaults, so comparing with the
    // command that was written also shows whether it carried something its text leaves out. An
    // unknown name, a malformed payload or an unknown object id gives nullopt.
    std::optional<NavigationCommand> Read(const std::string& text) const {
        std::smatch m;
        // The payload group is greedy and runs up to the last parenthesis: "GoToPath((3, 1))"
        // gives the name GoToPath and the payload "(3, 1)".
        if (!std::regex_match(text, m, std::regex(R"(([A-Za-z]+)\((.*)\))"))) return std::nullopt;
        const std::string name = m[1];
        const std::string payload = m[2];
        // The position in this list becomes the enum value by a cast, so the order has to follow
        // NavigationCommandType, from None at 0 to MoveCamera at 12.
        static const std::vector<std::string> kNames = {
            "None", "Step", "GoToPath", "SetCamera", "FlyToObject", "ZoomIn", "ZoomOut",
            "BeginGesture", "EndGesture", "Pan", "Zoom", "Rotate", "MoveCamera"};
        int index = -1;
        for (size_t i = 0; i < kNames.size(); ++i)
            if (kNames[i] == name) index = static_cast<int>(i);
        if (index < 0) return std::nullopt;
        NavigationCommand c{static_cast<Type>(index)};
        std::vector<double> n;
        switch (c.type) {
            case Type::Step:
                if (payload != "next" && payload != "previous") return std::nullopt;
                c.forward = payload == "next";
                return c;
            case Type::GoToPath:
                // This pattern brings its own two groups for signed integers and holds no (N), so
                // Labelled uses it as it is. The escaped parentheses are the pair printed around
                // the position itself.
                if (!Labelled(payload, R"(\((-?\d+), (-?\d+)\))", n, 2)) return std::nullopt;
                c.path_position = PathPosition(static_cast<int>(n[0]), static_cast<int>(n[1]));
                return c;
            case Type::SetCamera:
                if (!Labelled(payload, "px=(N), py=(N), sx=(N), sy=(N), r=(N)", n, 5)) return std::nullopt;
                // The text gives the rotation last, while the constructor takes it second, hence
                // n[4] before n[2] and n[3].
                c.camera = Camera({n[0], n[1]}, static_cast<float>(n[4]), n[2], n[3]);
                return c;
            case Type::FlyToObject: {
                // The target stays null, which is also what FlyToOverview builds.
                if (payload == "overview") return c;
                std::smatch o;
                // The type name is matched but not compared here; the id alone finds the object.
                if (!std::regex_match(payload, o, std::regex(R"(\[[A-Za-z]* id:(.*)\])"))) return std::nullopt;
                auto it = objects_.find(o[1]);
                if (it == objects_.end()) return std::nullopt;
                c.target = it->second;
                return c;
            }
            case Type::Pan:
                if (!Labelled(payload, "(N), (N)", n, 2)) return std::nullopt;
                c.pan_target = {n[0], n[1]};
                return c;
            case Type::Zoom:
                if (!Labelled(payload, "sx=(N), sy=(N), cx=(N), cy=(N)", n, 4)) return std::nullopt;
                c.zoom_size = {n[0], n[1]};
                c.zoom_center = {n[2], n[3]};
                return c;
            case Type::Rotate:
                if (!Labelled(payload, "angle=(N), cx=(N), cy=(N)", n, 3)) return std::nullopt;
                c.rotation_angle = static_cast<float>(n[0]);
                c.rotation_center = {n[1], n[2]};
                return c;
            case Type::MoveCamera:
                // No separator is printed between a pair's second number and the next label, as in
                // "2zoom_center". The match still finds the border, because neither z nor r, with
                // which the labels after a number begin, is a character of the number pattern.
                if (!Labelled(payload,
                              "pan_target=(N), (N)zoom_center=(N), (N)zoom_size=(N), (N)"
                              "rotation_center=(N), (N)rotation_angle=(N)",
                              n, 9))
                    return std::nullopt;
                c.pan_target = {n[0], n[1]};
                c.zoom_center = {n[2], n[3]};
                c.zoom_size = {n[4], n[5]};
                c.rotation_center = {n[6], n[7]};
                c.rotation_angle = static_cast<float>(n[8]);
                return c;
            default:
                // None, ZoomIn, ZoomOut, BeginGesture and EndGesture carry no payload, so anything
                // between their parentheses makes the text unreadable.
                if (!payload.empty()) return std::nullopt;
                return c;
        }
    }

private:
    // Matches `payload` against `pattern`, in which each (N) is a number as
    // a stream prints it; fills `out` with the numbers.
    static bool Labelled(const std::string& payload, std::string pattern, std::vector<double>& out, size_t count) {
        // The letters admit exponents as well as inf and nan, which strtod can read too.
        const std::string number = R"(([-+0-9.eEinfa]+))";
        // Each search starts behind the text just inserted. The pattern is passed by value, so the
        // edits stay in this call.
        for (size_t at = pattern.find("(N)"); at != std::string::npos; at = pattern.find("(N)", at + number.size()))
            pattern.replace(at, 3, number);
        std::smatch m;
        if (!std::regex_match(payload, m, std::regex(pattern))) return false;
        out.clear();
        for (size_t i = 1; i < m.size(); ++i) out.push_back(std::strtod(m[i].str().c_str(), nullptr));
        // A pattern with another number of groups than the caller expects is refused, which keeps
        // the caller's indexes into the numbers within range.
        return out.size() == count;
    }

    std::map<std::string, ZObject*> objects_;
};

class NavigationCommandText : public test::NavigationScene {};

// Checks the writer in two ways: the text has to equal the literal, and reading it has to give an
// equal command. The literal alone would not notice a field that is set but not printed; the
// command read back has such a field at its default and so differs.
TEST_F(NavigationCommandText, EveryKindReadsBackToTheSameCommand) {
    Load(test::doc::Objects({test::doc::Square("sq12", 0, 0, 10), test::doc::RectangleFrame("f3", 0, 0, 100, 50)}), "");
    ZObject* square = Object("sq12");
    ZObject* frame = Object("f3");
    struct Case {
        NavigationCommand command;
        const char* text;
    };
    const std::vector<Case> cases = {
        {NavigationCommand(), "None()"},
        {NavigationCommand::Step(true), "Step(next)"},
        {NavigationCommand::Step(false), "Step(previous)"},
        {NavigationCommand::GoToPath(PathPosition(3, 1)), "GoToPath((3, 1))"},
        {NavigationCommand::GoToPath(PathPosition(-1, -1)), "GoToPath((-1, -1))"},
        {NavigationCommand::SetCamera(Camera({12.5, -3.25}, 270.0f, 1920, 1080)),
         "SetCamera(px=12.5, py=-3.25, sx=1920, sy=1080, r=270)"},
        {NavigationCommand::FlyToObject(square), "FlyToObject([Square id:sq12])"},
        {NavigationCommand::FlyToObject(frame), "FlyToObject([RectangleFrame id:f3])"},
        {NavigationCommand::FlyToOverview(), "FlyToObject(overview)"},
        {NavigationCommand::ZoomIn(), "ZoomIn()"},
        {NavigationCommand::ZoomOut(), "ZoomOut()"},
        {NavigationCommand::BeginGesture(), "BeginGesture()"},
        {NavigationCommand::EndGesture(), "EndGesture()"},
        {NavigationCommand::Pan({-40, 0.5}), "Pan(-40, 0.5)"},
        {NavigationCommand::Zoom({1, 2}, {300, 200}), "Zoom(sx=300, sy=200, cx=1, cy=2)"},
        {NavigationCommand::Rotate({5, 6}, 45.5f), "Rotate(angle=45.5, cx=5, cy=6)"},
        {NavigationCommand::MoveCamera({1, 2}, {3, 4}, {500, 250}, {7, 8}, 90),
         "MoveCamera(pan_target=1, 2zoom_center=3, 4zoom_size=500, 250rotation_center=7, 8rotation_angle=90)"},
        {NavigationCommand::Pan({1e+06, -2.5e-07}), "Pan(1e+06, -2.5e-07)"},
    };
    const CommandReader reader({{"sq12", square}, {"f3", frame}});
    // One flag for each of the 13 kinds, indexed by enum value; the loop at the end fails for a
    // kind that has no case.
    std::vector<bool> seenType(13, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = TextOf(c.command);
        EXPECT_EQ(text, c.text);
        const std::optional<NavigationCommand> back = reader.Read(text);
        // ASSERT ends the test here, since dereferencing an empty optional is undefined.
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == c.command);
        EXPECT_FALSE(*back != c.command);
        seenType[static_cast<size_t>(c.command.type)] = true;
    }
    for (size_t t = 0; t < seenType.size(); ++t) EXPECT_TRUE(seenType[t]) << "no case of type " << t;
}

TEST(NavigationCommand, BuildersLeaveTheFieldsTheirTypeDoesNotUseAtTheirDefaults) {
    const NavigationCommand none;
    EXPECT_EQ(none.type, Type::None);
    EXPECT_TRUE(none.forward);
    EXPECT_EQ(none.target, nullptr);
    EXPECT_EQ(none.path_position, PathPosition(-1, -1));
    EXPECT_EQ(none.camera, Camera());
    for (const Vector2d& v : {none.pan_target, none.zoom_center, none.zoom_size, none.rotation_center})
        EXPECT_EQ(v, Vector2d(0, 0));
    EXPECT_EQ(none.rotation_angle, 0.0f);

    // Each builder differs from the default record exactly in its type and
    // payload: resetting those fields gives the default back.
    struct Case {
        NavigationCommand command;
        Type type;
    };
    const std::vector<Case> cases = {
        {NavigationCommand::Step(false), Type::Step},
        {NavigationCommand::GoToPath({2, 1}), Type::GoToPath},
        {NavigationCommand::SetCamera(Camera({1, 2}, 3, 4, 5)), Type::SetCamera},
        {NavigationCommand::FlyToOverview(), Type::FlyToObject},
        {NavigationCommand::ZoomIn(), Type::ZoomIn},
        {NavigationCommand::ZoomOut(), Type::ZoomOut},
        {NavigationCommand::BeginGesture(), Type::BeginGesture},
        {NavigationCommand::EndGesture(), Type::EndGesture},
        {NavigationCommand::Pan({1, 2}), Type::Pan},
        {NavigationCommand::Zoom({1, 2}, {3, 4}), Type::Zoom},
        {NavigationCommand::Rotate({1, 2}, 3), Type::Rotate},
        {NavigationCommand::MoveCamera({1, 2}, {3, 4}, {5, 6}, {7, 8}, 9), Type::MoveCamera},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(c.command.type, c.type);
        // Works on a copy, so the command itself stays whole for the check after the reset. The
        // target is not reset: no builder in this table is given an object, so it has to be null
        // already, for FlyToOverview too.
        NavigationCommand stripped = c.command;
        stripped.type = Type::None;
        stripped.forward = true;
        stripped.path_position = {-1, -1};
        stripped.camera = Camera();
        stripped.pan_target = stripped.zoom_center = stripped.zoom_size = stripped.rotation_center = {0, 0};
        stripped.rotation_angle = 0;
        EXPECT_EQ(stripped, none);
        EXPECT_EQ(c.command, NavigationCommand(c.command)) << "a copy equals its original";
    }
    EXPECT_EQ(NavigationCommand::FlyToOverview(), NavigationCommand::FlyToObject(nullptr));
    EXPECT_EQ(NavigationCommand(Type::ZoomIn), NavigationCommand::ZoomIn());
}

TEST(NavigationCommand, EveryFieldTakesPartInEquality) {
    // The vectors and the angle are all non-zero here, and each entry below changes one field of a
    // fresh copy, so an inequality can only come from that field.
    const NavigationCommand base = NavigationCommand::MoveCamera({1, 2}, {3, 4}, {5, 6}, {7, 8}, 9);
    // Only its address is used, as a non-null target that differs from the null one in base;
    // nothing in this test follows the pointer.
    int dummy = 0;
    const std::vector<std::pair<const char*, std::function<void(NavigationCommand&)>>> changes = {
        {"type", [](NavigationCommand& c) { c.type = Type::Pan; }},
        {"forward", [](NavigationCommand& c) { c.forward = false; }},
        {"target", [&](NavigationCommand& c) { c.target = reinterpret_cast<ZObject*>(&dummy); }},
        {"path position", [](NavigationCommand& c) { c.path_position.action = 0; }},
        {"camera", [](NavigationCommand& c) { c.camera.rotation = 1; }},
        {"pan target", [](NavigationCommand& c) { c.pan_target.y = 2.5; }},
        {"zoom centre", [](NavigationCommand& c) { c.zoom_center.x = 0; }},
        {"zoom size", [](NavigationCommand& c) { c.zoom_size.y = 7; }},
        {"rotation centre", [](NavigationCommand& c) { c.rotation_center.x = -7; }},
        {"rotation angle", [](NavigationCommand& c) { c.rotation_angle = 9.5f; }},
        {"NaN", [](NavigationCommand& c) { c.zoom_size.x = NAN; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        NavigationCommand other = base;
        change(other);
        EXPECT_FALSE(other == base);
        EXPECT_TRUE(other != base);
    }
    // NaN compares unequal to itself, so the result is false only if the fields are really
    // compared and the same address on both sides is not taken as a shortcut.
    NavigationCommand withNaN = base;
    withNaN.pan_target.x = NAN;
    EXPECT_FALSE(withNaN == withNaN) << "a NaN makes even a command and itself unequal";
}

TEST(NavigationCommand, TypesOutsideTheTableWriteNoName) {
    // -1 and 13 are the nearest values on either side of the range 0 to 12. Name and payload both
    // come out empty, which leaves the bare parentheses.
    for (int type : {-1, 13, 1000}) {
        NavigationCommand c{static_cast<Type>(type)};
        EXPECT_EQ(TextOf(c), "()") << type;
        std::ostringstream name;
        name << static_cast<Type>(type);
        EXPECT_EQ(name.str(), "") << type;
    }
}

// A preprocessor that logs its name and the type it saw, and answers with
// `rule`'s command.
class ScriptedPreprocessor : public NavCmdPreprocessor {
public:
    // The log is kept as a reference and shared by the preprocessors of a chain, so it has to
    // outlive them; the order of its entries shows who ran when.
    ScriptedPreprocessor(std::string name, std::vector<std::string>& log,
                         std::function<NavigationCommand(const NavigationCommand&)> rule)
        : name_(std::move(name)), log_(log), rule_(std::move(rule)) {}
    // Logs the command before applying the rule, so an entry shows what the previous preprocessor
    // handed on, not what this one returns.
    NavigationCommand Process(const NavigationCommand& command) override {
        std::ostringstream seen;
        seen << name_ << ":" << command;
        log_.push_back(seen.str());
        return rule_(command);
    }
    std::string GetName() const override { return name_; }

private:
    std::string name_;
    std::vector<std::string>& log_;
    std::function<NavigationCommand(const NavigationCommand&)> rule_;
};

TEST(NavCmdPreprocessor, AChainRewritesInOrderAndStopsAtADroppedCommand) {
    std::vector<std::string> log;
    // Zoom-in becomes a zoom to half the size; pans are dropped; steps pass.
    ScriptedPreprocessor zoomer("zoomer", log, [](const NavigationCommand& c) {
        return c.type == Type::ZoomIn ? NavigationCommand::Zoom({0, 0}, {500, 500}) : c;
    });
    ScriptedPreprocessor dropper("dropper", log, [](const NavigationCommand& c) {
        // A default command, of type None, is the sign that the command was dropped.
        return c.type == Type::Pan ? NavigationCommand() : c;
    });
    ScriptedPreprocessor turner("turner", log, [](const NavigationCommand& c) {
        if (c.type != Type::Zoom) return c;
        // Carries the zoom over into a MoveCamera with neutral pan and rotation. It sees a Zoom
        // and not a ZoomIn because zoomer has rewritten the command by then; with the chain
        // reversed, ZoomIn would end as a Zoom.
        NavigationCommand move =
            NavigationCommand::MoveCamera({0, 0}, c.zoom_center, c.zoom_size, {0, 0}, 0);
        return move;
    });
    const std::vector<NavCmdPreprocessor*> chain = {&zoomer, &dropper, &turner};
    struct Case {
        NavigationCommand in;
        NavigationCommand out;
        std::vector<std::string> log;
    };
    // For the pan the log ends with dropper: turner is not called for a dropped command, and the
    // chain returns the None command itself.
    const std::vector<Case> cases = {
        {NavigationCommand::Step(true), NavigationCommand::Step(true),
         {"zoomer:Step(next)", "dropper:Step(next)", "turner:Step(next)"}},
        {NavigationCommand::ZoomIn(), NavigationCommand::MoveCamera({0, 0}, {0, 0}, {500, 500}, {0, 0}, 0),
         {"zoomer:ZoomIn()", "dropper:Zoom(sx=500, sy=500, cx=0, cy=0)", "turner:Zoom(sx=500, sy=500, cx=0, cy=0)"}},
        {NavigationCommand::Pan({4, 5}), NavigationCommand(), {"zoomer:Pan(4, 5)", "dropper:Pan(4, 5)"}},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(PreprocessCommand(chain, c.in), c.out) << TextOf(c.in);
        EXPECT_EQ(log, c.log) << TextOf(c.in);
    }
    EXPECT_EQ(PreprocessCommand({}, NavigationCommand::ZoomOut()), NavigationCommand::ZoomOut());
    EXPECT_EQ(zoomer.GetName(), "zoomer");
}

class RecordingHandler : public NavigationCommandHandler {
public:
    RecordingHandler(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    // The name in front lets one shared log show both who was called and in which order.
    void HandleCommand(const NavigationCommand& command) override { log_.push_back(name_ + ":" + TextOf(command)); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(NavigationCommandDispatcher, OnlyTheOwnerReachesTheHandlersInOrder) {
    std::vector<std::string> log;
    RecordingHandler first("first", log), second("second", log);
    // Two sources made alike; what sets them apart for the dispatcher is which one was passed to
    // SetOwner.
    NavigationCommandSource owner, stranger;
    NavigationCommandDispatcher dispatcher;
    dispatcher.SetHandlers({&first, &second});
    dispatcher.Notify(&owner, NavigationCommand::ZoomIn());
    // While no owner is set, a null source must not count as a match for the missing owner.
    dispatcher.Notify(nullptr, NavigationCommand::ZoomIn());
    EXPECT_TRUE(log.empty()) << "no owner set yet";
    dispatcher.SetOwner(&owner);
    dispatcher.Notify(&stranger, NavigationCommand::ZoomOut());
    dispatcher.Notify(nullptr, NavigationCommand::ZoomOut());
    EXPECT_TRUE(log.empty());
    // The refused commands were of other kinds, so a Step in the log can only come from this call.
    dispatcher.Notify(&owner, NavigationCommand::Step(false));
    EXPECT_EQ(log, (std::vector<std::string>{"first:Step(previous)", "second:Step(previous)"}));
    // Replaces the list rather than adding to it, while the owner stays set: first gets nothing
    // from here on.
    dispatcher.SetHandlers({&second});
    log.clear();
    dispatcher.Notify(&owner, NavigationCommand::EndGesture());
    EXPECT_EQ(log, (std::vector<std::string>{"second:EndGesture()"}));
}

}  // namespace navigation_command_test
}  // namespace zavra::viewer
