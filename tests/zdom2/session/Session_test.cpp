// The session over a typed document: its clock around staged and committed
// changes, Commit, Sync over the object-graph check, the operations it
// refuses, its roots and its replacement of the whole document.

#include "session/DocumentFixture.h"
#include "runtime/SessionTestSupport.h"

#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zdom2 {
namespace session_test {

using namespace session_testing;
using test_support::ErrorOf;

struct Counted {
    int calls = 0;
    // The callback holds a pointer to this object, so the Counted has to outlive the session and
    // stay where it is; the tests declare it before the session, which is then destroyed first.
    SessionListener listener() { return [this](Session&) { ++calls; }; }
};

// The first id goes to a zText at index 0 and the second to a zShape at index 1, the positions the
// tests read. Equal ids are accepted here and show up later, in Sync.
DocumentFixture TwoObjects(const char* first, const char* second)
{
    DocumentFixture fixture;
    fixture.Add(CreateDefaultZTextData(first));
    fixture.Add(CreateDefaultZShapeData(second, ShapeType::FromString("ellipse")));
    return fixture;
}

TEST(SessionTest, ANewSessionHasNothingStagedOrRemembered)
{
    Counted counted;
    SessionImpl session(*TwoObjects("a", "b").Build(), counted.listener());
    EXPECT_EQ(session.GetTime().Value(), 0);
    EXPECT_FALSE(session.HasStagedChanges());
    EXPECT_FALSE(session.CanUndo());
    EXPECT_FALSE(session.CanRedo());
    EXPECT_TRUE(session.PopEvents().empty());
    // Committing with nothing staged succeeds, yet neither moves the clock nor calls the listener.
    const Error committed = session.Commit();
    EXPECT_EQ(committed.code, 0);
    EXPECT_EQ(committed.message, "");
    EXPECT_EQ(session.GetTime().Value(), 0);
    EXPECT_EQ(counted.calls, 0);
}

// The root's timeline is made after everything inside it, so it carries the
// last zdomId drawn while the document was mirrored.
TEST(SessionTest, TheRootTimelineTakesTheLastZdomId)
{
    SessionImpl session(*TwoObjects("a", "b").Build(), Quiet());
    const int root = session.GetRoot()->GetFields()->timeline->zdomId;
    // The counter gives out one more than the last id drawn, so this holds only if nothing drew an
    // id after the root's timeline, GetRoot included.
    EXPECT_EQ(session.NextZdomId(), root + 1);
}

TEST(SessionTest, AStagedChangeIsCommittedOneTimeLater)
{
    Counted counted;
    SessionImpl session(*TwoObjects("a", "b").Build(), counted.listener());
    session.GetRoot()->GetMutableBackground()->SetLayerType(BackgroundLayerType::FromString("opaque"));
    EXPECT_TRUE(session.HasStagedChanges());
    // The staged change takes time 1 while the clock still reads 0, so the next time is 2; a
    // session with nothing staged would give 1.
    EXPECT_EQ(session.GetNextTime().Value(), 2);

    EXPECT_EQ(session.Commit().code, 0);
    EXPECT_EQ(session.GetTime().Value(), 1);
    EXPECT_FALSE(session.HasStagedChanges());
    EXPECT_EQ(counted.calls, 0) << "flushing stages stages nothing for the listener";
    // Committing a change adds no undo step.
    EXPECT_FALSE(session.CanUndo());
}

TEST(SessionTest, SyncReportsTheObjectGraphCheck)
{
    struct Case {
        const char* what;
        DocumentFixture fixture;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"unique ids", TwoObjects("a", "b"), 0, ""},
        {"a repeated id", TwoObjects("a", "a"), Error::kSyncError, "Object ID 'a' is duplicated"},
    };
    for (const Case& c : cases) {
        // Each case opens its own session; the repeated id does not stop the session from being
        // built and is reported only by Sync.
        SessionImpl session(*c.fixture.Build(), Quiet());
        const Error synced = session.Sync();
        EXPECT_EQ(synced.code, c.code) << c.what;
        EXPECT_EQ(synced.message, c.message) << c.what;
    }
    // A pending stage does not hold Sync up.
    SessionImpl session(*TwoObjects("a", "b").Build(), Quiet());
    // The rename keeps the ids unique, so Sync has no duplicate to report whether it reads the
    // staged ids (c, b) or the earlier ones (a, b).
    session.GetRoot()->GetMutableZObjects()->GetMutable(0)->SetId("c");
    ASSERT_TRUE(session.HasStagedChanges());
    EXPECT_EQ(session.Sync().code, 0);
}

TEST(SessionTest, HistoryOperationsAreRefused)
{
    SessionImpl session(*TwoObjects("a", "b").Build(), Quiet());
    EXPECT_EQ(ErrorOf([&] { session.Undo(); }), "STRIPPED function SessionImpl::Undo");
    EXPECT_EQ(ErrorOf([&] { session.Redo(); }), "STRIPPED function SessionImpl::Redo");
    EXPECT_EQ(ErrorOf([&] { session.Rollback(); }), "STRIPPED function SessionImpl::Rollback");
    // Read after the three refused calls to show that they left the history and the clock as they
    // were.
    EXPECT_FALSE(session.CanUndo());
    EXPECT_EQ(session.GetTime().Value(), 0);
}

TEST(SessionTest, RootsAreNewViewsOfOneState)
{
    SessionImpl session(*TwoObjects("a", "b").Build(), Quiet());
    const shared_ptr<Zavra> one = session.GetRoot();
    const shared_ptr<Zavra> two = session.GetRoot();
    // The two roots are different objects, so the rename seen through the second one comes from
    // shared state and not from a shared pointer. It is visible before any flush.
    EXPECT_NE(one.get(), two.get());
    one->GetMutableZObjects()->GetMutable(1)->SetId("renamed");
    EXPECT_EQ(two->GetMutableZObjects()->GetMutable(1)->GetId(), "renamed");
    // A root at time 0 still reads the state before the change.
    session.FlushTransientStages();
    EXPECT_EQ(session.GetRootAt(Time(0))->GetMutableZObjects()->GetMutable(1)->GetId(), "b");
}

TEST(SessionTest, UpdateReplacesTheDocumentAsOneNewState)
{
    SessionImpl session(*TwoObjects("a", "b").Build(), Quiet());
    // Update moves the clock from 0 to 1 by itself, with no Commit, and the replaced document
    // stays readable at time 0.
    session.Update(*TwoObjects("c", "d").Build());
    EXPECT_EQ(session.GetTime().Value(), 1);
    EXPECT_EQ(session.GetRoot()->GetMutableZObjects()->GetMutable(0)->GetId(), "c");
    EXPECT_EQ(session.GetRootAt(Time(0))->GetMutableZObjects()->GetMutable(0)->GetId(), "a");
}

TEST(SessionTest, ASessionWithoutDocumentHasNoRootAndNoDeclarations)
{
    SessionImpl session;
    // Asking for a root without a document throws and does not return null, whereas the
    // declaration lists are merely empty and the cache exists because nothing is staged.
    EXPECT_THROW(session.GetRoot(), std::logic_error);
    EXPECT_TRUE(session.GetIdStyleDeclarations().empty());
    EXPECT_TRUE(session.GetOtherStyleDeclarations().empty());
    EXPECT_NE(session.GetStyleBlockCache(), nullptr);
}

}  // namespace session_test
} // namespace zdom2
