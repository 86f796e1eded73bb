#include "zdom2/runtime/XTypeRecord.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zdom2 {
namespace xtype_record_test {

shared_ptr<RecordTimeline> Leaf(int v, int id)
{
    return zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(v)), id);
}

// A record named "r" with declared fields b and a, present x and phantom y;
// field a may hold a nested record with one field of its own.
struct Fixture {
    shared_ptr<RecordTimeline> a, b, x, y, inner;
    shared_ptr<NonVanillaFieldsTimeline> extension;
    shared_ptr<XProductRecord> record;

    explicit Fixture(bool nestedA = false)
    {
        b = Leaf(2, 2);
        x = Leaf(3, 3);
        y = Leaf(4, 4);
        if (nestedA) {
            inner = Leaf(9, 9);
            auto innerFields = zdom2::make_shared<XFieldsRecord>();
            (*innerFields)["f"] = inner;
            auto none = zdom2::make_shared<XFieldsRecord>();
            auto innerExt = zdom2::make_shared<NonVanillaFieldsTimeline>(
                Time(0), zdom2::make_shared<NonVanillaFields>(none, none), 8);
            a = zdom2::make_shared<RecordTimeline>(
                Time(0), shared_ptr<XTypeRecord>(new XProductRecord("in", innerFields, innerExt)), 1);
        } else {
            a = Leaf(1, 1);
        }
        auto fields = zdom2::make_shared<XFieldsRecord>();
        (*fields)["b"] = b;
        (*fields)["a"] = a;
        auto present = zdom2::make_shared<XFieldsRecord>();
        (*present)["x"] = x;
        auto phantom = zdom2::make_shared<XFieldsRecord>();
        (*phantom)["y"] = y;
        extension = zdom2::make_shared<NonVanillaFieldsTimeline>(
            Time(0), zdom2::make_shared<NonVanillaFields>(present, phantom), 5);
        record = zdom2::make_shared<XProductRecord>("r", fields, extension);
    }
};

template <typename T>
bool ClosedAt(const Timeline<T>& tl, int t)
{
    return tl.frames.back().end == Time(t);
}

// The order of a recursive close shows in where it stops: a timeline closed
// beforehand makes the close fail there, leaving everything before it closed
// and everything after it open.
TEST(XTypeRecordTest, CloseVisitsDeclaredThenPhantomThenPresentFieldsThenTheExtensionTimeline)
{
    const std::vector<std::string> order = {"a", "b", "y", "x", "extension"};
    for (size_t poisoned = 0; poisoned < order.size(); ++poisoned) {
        Fixture f;
        std::vector<std::function<bool()>> closedAt9 = {
            [&] { return ClosedAt(*f.a, 9); }, [&] { return ClosedAt(*f.b, 9); },
            [&] { return ClosedAt(*f.y, 9); }, [&] { return ClosedAt(*f.x, 9); },
            [&] { return ClosedAt(*f.extension, 9); }};
        std::vector<std::function<void()>> closeEarly = {
            [&] { f.a->Close(Time(3)); }, [&] { f.b->Close(Time(3)); }, [&] { f.y->Close(Time(3)); },
            [&] { f.x->Close(Time(3)); }, [&] { f.extension->Close(Time(3)); }};
        closeEarly[poisoned]();
        EXPECT_THROW(f.record->Close(Time(9)), std::runtime_error) << order[poisoned];
        // The extension fields are read through their timeline, so a closed
        // extension timeline stops the close before y and x as well.
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(closedAt9[i](), i < poisoned && (poisoned != 4 || i < 2)) << "poisoned " << order[poisoned] << ", checking " << order[i];
    }
}

TEST(XTypeRecordTest, ClosedRecordReadsBeforeButNotAtTheClosingTime)
{
    Fixture f(true);
    f.record->Close(Time(9));
    for (const auto& tl : {f.a, f.b, f.x, f.y, f.inner}) {
        EXPECT_NO_THROW(tl->Get(Time(8)));
        EXPECT_THROW(tl->Get(Time(9)), std::runtime_error);
    }
    EXPECT_NO_THROW(f.extension->Get(Time(8)));
    // Closing again fails at the first declared field, with the NOW message.
    try {
        f.record->Close(Time(10));
        FAIL() << "second close succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Queried time was Time::NOW, but object is not alive there. Last active time was 8");
    }
}

TEST(XTypeRecordTest, NestedFieldsCloseBeforeTheFieldThatHoldsThem)
{
    Fixture f(true);
    f.inner->Close(Time(2)); // the nested field fails first...
    EXPECT_THROW(f.record->Close(Time(9)), std::runtime_error);
    EXPECT_FALSE(f.a->IsFrozen()); // ...so the field holding it was not reached
}

TEST(XTypeRecordTest, ArraysCloseEveryElementInIndexOrderAndMaybesTheirElement)
{
    auto elements = zdom2::make_shared<RecordTimelineVector>();
    for (int i = 0; i < 3; ++i)
        elements->push_back(Leaf(i, i));
    (*elements)[1]->Close(Time(1));
    XArrayRecord array(elements);
    EXPECT_THROW(array.Close(Time(5)), std::runtime_error);
    EXPECT_TRUE(ClosedAt(*(*elements)[0], 5));
    EXPECT_FALSE((*elements)[2]->IsFrozen());

    XArrayRecord empty(zdom2::make_shared<RecordTimelineVector>());
    EXPECT_NO_THROW(empty.Close(Time(5)));
    XMaybeRecord nothing(nullptr);
    EXPECT_NO_THROW(nothing.Close(Time(5)));
    const auto element = Leaf(1, 1);
    XMaybeRecord just(element);
    just.Close(Time(5));
    EXPECT_TRUE(ClosedAt(*element, 5));
}

TEST(XTypeRecordTest, TagsOfAllKinds)
{
    const auto none = zdom2::make_shared<XFieldsRecord>();
    const auto ext = zdom2::make_shared<NonVanillaFieldsTimeline>(
        Time(0), zdom2::make_shared<NonVanillaFields>(none, none), 0);
    struct Case {
        shared_ptr<XTypeRecord> record;
        int tag;
    };
    const std::vector<Case> cases = {
        {shared_ptr<XTypeRecord>(new XProductRecord("r", none, ext)), 0},
        {shared_ptr<XTypeRecord>(new XConstructorRecord("s", "k", none, ext)), 1},
        {shared_ptr<XTypeRecord>(new XEnumRecord("CoverType", "single")), 2},
        {shared_ptr<XTypeRecord>(new XArrayRecord(zdom2::make_shared<RecordTimelineVector>())), 3},
        {shared_ptr<XTypeRecord>(new XMaybeRecord(nullptr)), 4},
        {shared_ptr<XTypeRecord>(new XRefRecord("id")), 5},
        {shared_ptr<XTypeRecord>(new XBoolRecord(true)), 6},
        {shared_ptr<XTypeRecord>(new XColorRecord(zavra::Color(1, 0, 0, 1))), 7},
        {shared_ptr<XTypeRecord>(new XDoubleRecord(0.5)), 8},
        {shared_ptr<XTypeRecord>(new XIntRecord(3)), 9},
        {shared_ptr<XTypeRecord>(new XRectangleRecord(zavra::Rectangle{})), 10},
        {shared_ptr<XTypeRecord>(new XStringRecord("s")), 11},
        {shared_ptr<XTypeRecord>(new XTokenRecord("t")), 12},
        {shared_ptr<XTypeRecord>(new XTextRecord(zavra::Text())), 13},
        {shared_ptr<XTypeRecord>(new XTransform2DRecord(zavra::Transform2D{})), 14},
        {shared_ptr<XTypeRecord>(new XSimpleSelectorRecord(SimpleSelector::CreateIdSelector("i"))), 15},
        {shared_ptr<XTypeRecord>(new XPointRecord(glm::dvec2(1, 2))), 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.record->GetTag()), c.tag);
        if (c.tag >= 2) { // plain kinds: closing does nothing, any number of times
            EXPECT_NO_THROW(c.record->Close(Time(1)));
            EXPECT_NO_THROW(c.record->Close(Time(1)));
        }
    }
}

TEST(XTypeRecordTest, CopiedFieldMapsShareTheirTimelines)
{
    XFieldsRecord source;
    source["b"] = Leaf(2, 2);
    source["a"] = Leaf(1, 1);
    source["Z"] = Leaf(0, 0);
    const auto copy = CopyXFieldsRecord(source);
    copy->erase("a");
    EXPECT_EQ(source.size(), 3u);
    EXPECT_EQ(FindXFieldsRecordTimeline(*copy, "b").get(), source["b"].get());
    SessionImpl session;
    NewHeadState(&session, *(*copy)["b"], shared_ptr<XTypeRecord>(new XIntRecord(7)), {});
    EXPECT_EQ(static_cast<const XIntRecord&>(*source["b"]->Get(Time::NOW)).value, 7);

    EXPECT_EQ(FindXFieldsRecordTimeline(source, "missing"), nullptr);
    EXPECT_TRUE(GetXFieldsRecordNames(XFieldsRecord()).empty());
    // Bytewise order: upper-case initials first.
    EXPECT_EQ(GetXFieldsRecordNames(source), (std::vector<std::string>{"Z", "a", "b"}));
    EXPECT_EQ(GetXFieldsRecordNames(copy), (std::vector<std::string>{"Z", "b"}));
}

// The field map against std::map, which it replaced (for the session's
// records and the data's field sets alike): random inserts, with and
// without a hint, replacements, lookups and removals over a small alphabet of names (so that names meet
// often, with shared prefixes, different lengths, upper case, non-ASCII
// bytes), and after each step the same entries in the same order.
TEST(XTypeRecordTest, FieldMapsKeepTheEntriesAndOrderOfAnOrderedMap)
{
    const std::vector<std::string> names = {"",     "a",      "ab",  "abc", "b",  "B",    "Z",  "zz",
                                            "z\xc3\xa9", "\xff", "ab\x01", "size", "sizes", "text", "t", "width"};
    std::mt19937 random(54);
    for (int run = 0; run < 20; ++run) {
        std::map<std::string, shared_ptr<RecordTimeline>> oracle;
        XFieldsRecord map;
        int id = 0;
        for (int step = 0; step < 200; ++step) {
            const std::string& name = names[random() % names.size()];
            const shared_ptr<RecordTimeline> timeline = Leaf(id, id);
            ++id;
            switch (random() % 8) {
            case 0: // replace or insert through operator[]
                oracle[name] = timeline;
                map[name] = timeline;
                break;
            case 1: // insert only when absent
                EXPECT_EQ(map.emplace(name, timeline), oracle.emplace(name, timeline).second);
                break;
            case 2:
                EXPECT_EQ(map.erase(name), oracle.erase(name));
                break;
            case 3: { // lookups
                const auto found = std::as_const(map).find(name);
                const auto expected = oracle.find(name);
                ASSERT_EQ(found == map.end(), expected == oracle.end());
                if (expected != oracle.end()) {
                    EXPECT_EQ(found->second.get(), expected->second.get());
                    EXPECT_EQ(map.at(name).get(), expected->second.get());
                } else {
                    EXPECT_THROW(map.at(name), std::out_of_range);
                }
                EXPECT_EQ(map.count(name), oracle.count(name));
                break;
            }
            case 4: { // appending: taken after the last name, refused otherwise
                const bool after = oracle.empty() || oracle.rbegin()->first < name;
                if (after) {
                    map.AppendInOrder(name, timeline);
                    oracle[name] = timeline;
                } else {
                    EXPECT_THROW(map.AppendInOrder(name, timeline), std::logic_error);
                }
                break;
            }
            case 5: { // inserting with a hint, at the end or at the start
                const bool atEnd = random() % 2 == 0;
                const auto placed = map.emplace_hint(atEnd ? map.end() : map.begin(), name, timeline);
                const auto expected = oracle.emplace_hint(atEnd ? oracle.end() : oracle.begin(), name, timeline);
                EXPECT_EQ(placed->first, expected->first);
                EXPECT_EQ(placed->second.get(), expected->second.get());
                break;
            }
            case 6: // inserting or replacing
                map.insert_or_assign(name, timeline);
                oracle.insert_or_assign(name, timeline);
                break;
            default: // a copy is equal and independent
                if (!map.empty()) {
                    XFieldsRecord copy = map;
                    EXPECT_TRUE(copy == map);
                    copy.erase(copy.begin()->first);
                    EXPECT_FALSE(copy == map);
                }
                break;
            }
            ASSERT_EQ(map.size(), oracle.size());
            auto expected = oracle.begin();
            for (const auto& [entryName, entry] : map) {
                ASSERT_EQ(entryName, expected->first) << "run " << run << ", step " << step;
                ASSERT_EQ(entry.get(), expected->second.get());
                ++expected;
            }
        }
    }
}

}  // namespace xtype_record_test
} // namespace zdom2
