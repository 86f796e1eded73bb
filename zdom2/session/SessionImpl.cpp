/*
 * Mirrors a typed document into timelines and then serves it through live roots that share one
 * root context. The session's clock ties the parts together: transient frames wait one step ahead
 * of it, a flush moves it onto them, and the style caches compare their stamps with it to tell
 * whether they still hold. A commit flushes first, then turns the staged changes into one history
 * entry and calls the listener. The record of unknown content carries no stamp, so it is only as
 * fresh as the last Reindex.
 */
#include "zdom2/session/SessionImpl.h"

#include "zdom2/document/ObjectGraph.h"
#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/runtime/BlockPoolWarming.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/ZavraPatch.h"
#include "zdom2/session/UnknownElements.h"
#include "zdom2/types/Zavra.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zdom2 {

namespace {

// Seeded from several words of the entropy source, so that two sessions
// started in the same second draw different ids.
std::mt19937 SeededGenerator()
{
    std::random_device device;
    std::array<std::random_device::result_type, 8> words{};
    for (auto& word : words)
        word = device();
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937(seed);
}

constexpr int kIdGroups = 8;

std::string Stripped(const char* function)
{
    return std::string("STRIPPED function SessionImpl::") + function;
}

} // namespace

SessionImpl::SessionImpl() : idGenerator_(SeededGenerator()) {}

// Draws no ids: the generator keeps its default seed rather than read the
// entropy source.
SessionImpl::SessionImpl(ReadingOnly) : onlyReads_(true) {}

SessionImpl::SessionImpl(const IZavra& document, const SessionListener& listener)
    : listener_(listener), idGenerator_(SeededGenerator())
{
    // Mirroring fills the pool chunk after chunk; their pages are mapped on
    // a helper thread meanwhile (for a document large enough to need it).
    const MirrorFunction<IZavra> mirror = &MirrorZavra;
    shared_ptr<RecordTimeline> root;
    {
        // Lives just for the mirroring: the end of this scope destroys it before the root context
        // is made.
        BlockPoolWarming warming(Blocks());
        root = MakeTimeline<IZavra>(*this, mirror, Time(0), document);
    }
    // The root's writes need nothing made present above it.
    rootFields_ = zdom2::make_shared<ImplFields<ZavraPatch>>(root, this, [] {}, RootPatchMakers(), false);
    blockCache_.max_load_factor(1.0f);
    // The walk starts from GetRoot, so it has to wait until rootFields_ is set.
    if (unknownContentMet_)
        Reindex();
}

SessionImpl::~SessionImpl() = default;

// --- Session -----------------------------------------------------------

Error SessionImpl::Commit()
{
    try {
        // Done before staged_ is looked at, so pending transient frames become current even when
        // there is no change to record or announce.
        FlushTransientStages();
        if (!staged_.empty())
            CommitStaged();
        return Error(Error::kSuccess);
    } catch (const std::exception& e) {
        return Error(Error::kCommitError, e.what());
    }
}

// Groups all staged changes into one undo entry: three of them give one list of three patches, in
// staging order. Commit calls this only when staged_ is not empty, so no empty entry arises.
void SessionImpl::CommitStaged()
{
    redoHistory_.clear();
    PatchList patches;
    for (const StagedChange& change : staged_)
        patches.push_back(change.patch);
    undoHistory_.push_back(std::move(patches));
    events_.emplace_back();
    staged_.clear();
    if (!listener_)
        throw std::bad_function_call();
    // Called last, with the history written and staged_ already empty, so the listener can call
    // PopEvents without being refused.
    listener_(*this);
}

// Counts both kinds of change: those recorded in staged_ and the transient frames that still wait
// for a flush.
bool SessionImpl::HasStagedChanges() const
{
    return !staged_.empty() || HasTransientStages();
}

shared_ptr<Zavra> SessionImpl::GetRoot()
{
    return GetRootAt(Time::NOW);
}

shared_ptr<Zavra> SessionImpl::GetRootAt(Time time)
{
    // Null after the default and the reading-only constructors, which mirror nothing.
    if (!rootFields_)
        throw std::logic_error("SessionImpl: the session holds no document");
    return zdom2::make_shared<Zavra>(time, rootFields_);
}

void SessionImpl::Update(const IZavra& document)
{
    GetRoot()->UpdateSelf(document);
    // The new state may bring in or drop unknown content; unlike the constructor, this walks
    // without consulting unknownContentMet_.
    Reindex();
}

void SessionImpl::Reindex()
{
    CollectUnknownElements(GetRoot(), unknownElements_);
}

void SessionImpl::Undo()
{
    throw std::runtime_error(Stripped("Undo"));
}

void SessionImpl::Redo()
{
    throw std::runtime_error(Stripped("Redo"));
}

void SessionImpl::Rollback()
{
    throw std::runtime_error(Stripped("Rollback"));
}

SessionEventLists SessionImpl::PopEvents()
{
    if (!staged_.empty())
        throw std::runtime_error("PopEvents called while there are staged changes");
    // Moves the lists out and leaves an empty collection behind, so a list is delivered once.
    return std::exchange(events_, SessionEventLists());
}

Error SessionImpl::Sync()
{
    try {
        if (!staged_.empty())
            throw std::runtime_error("Sync called while there are staged changes");
        Validate(GetRoot());
        return Error(Error::kSuccess);
    } catch (const std::exception& e) {
        return Error(Error::kSyncError, e.what());
    }
}

std::string SessionImpl::GenerateId()
{
    std::uniform_int_distribution<uint32_t> range(0, 0x7fffffffu);
    std::vector<uint32_t> values(kIdGroups);
    for (auto& value : values)
        value = range(idGenerator_);
    return FormatId(values);
}

// --- Clock ---------------------------------------------------------------

void SessionImpl::FlushTransientStages() noexcept
{
    // With nothing pending the clock must stand still, or the style caches would go stale although
    // no value changed.
    if (transientStages_.empty())
        return;
    transientStages_.clear();
    // The frames were staged at time + 1: with the clock at 5 they sit at 6, and this step makes 6
    // the current time.
    time_ = time_ + 1;
}

size_t SessionImpl::NewSharedRecordSlot()
{
    // One counter for all sessions, so a slot number means the same default in each of them; the
    // atomic add keeps two threads from drawing the same slot.
    static std::atomic<size_t> slots{0};
    return slots.fetch_add(1);
}

int SessionImpl::NextZdomId()
{
    // Tested before the increment, which would overflow a signed int; the largest int itself is
    // therefore never handed out.
    if (zdomIdCounter_ == std::numeric_limits<int>::max())
        throw std::overflow_error("SessionImpl::NextZdomId: zdomIds exhausted");
    return zdomIdCounter_++;
}

void SessionImpl::OnNewHeadState(Time, const ChangePatchFunction&) {}

void SessionImpl::CheckClockRoom() const
{
    // Keeps room for two steps: from max - 2 a flush reaches max - 1 and an advance reaches max,
    // while a clock at max - 1 is refused.
    if (time_.Value() > std::numeric_limits<int32_t>::max() - 2)
        throw std::overflow_error("SessionImpl: session time exhausted");
}

std::string SessionImpl::FormatId(const std::vector<uint32_t>& values)
{
    std::string id;
    for (const uint32_t value : values) {
        char group[16];
        // Four digits are a minimum, not a fixed width: 42 gives "002a" and 0x12345678 gives all
        // eight digits. An id of eight groups thus has 32 to 64 characters.
        std::snprintf(group, sizeof group, "%04x", static_cast<unsigned>(value));
        id += group;
    }
    return id;
}

// --- Style caches --------------------------------------------------------

StyleBlockCache* SessionImpl::GetStyleBlockCache()
{
    if (HasTransientStages())
        return nullptr;
    // The stamp starts at -1, so the first call at time 0 takes this branch too.
    if (blockCacheTime_ != time_) {
        blockCache_.clear();
        blockCacheTime_ = time_;
    }
    return &blockCache_;
}

const IdStyleDeclarations& SessionImpl::GetIdStyleDeclarations()
{
    if (!IsCurrent(idDeclarationsTime_))
        RebuildDeclarations(idDeclarationsTime_, [this] { idDeclarations_.clear(); },
                            [this](const shared_ptr<IStyleDeclaration>& declaration) {
                                const SimpleSelector selector = declaration->GetStyleSelector();
                                // The test in GetOtherStyleDeclarations is the exact opposite, so
                                // a declaration belongs to one of the two collections and not to
                                // both.
                                if (selector.GetType() == SimpleSelector::ID)
                                    idDeclarations_[selector.GetId().value_or("")].push_back(
                                        {selector.GetSpecificity(), declaration});
                            });
    return idDeclarations_;
}

const StyleDeclarationList& SessionImpl::GetOtherStyleDeclarations()
{
    if (!IsCurrent(otherDeclarationsTime_))
        RebuildDeclarations(otherDeclarationsTime_, [this] { otherDeclarations_.clear(); },
                            [this](const shared_ptr<IStyleDeclaration>& declaration) {
                                if (declaration->GetStyleSelector().GetType() != SimpleSelector::ID)
                                    otherDeclarations_.push_back(declaration);
                            });
    return otherDeclarations_;
}

void SessionImpl::RebuildDeclarations(Time& builtAt, const std::function<void()>& clear,
                                      const DeclarationVisitor& visit)
{
    // Marked stale first: a rebuild that fails is done again at the next use.
    builtAt = Time::NOW;
    clear();
    ForEachDocumentDeclaration(visit);
    // Also stamped while a stage is pending. IsCurrent refuses the list until the flush, and the
    // flush moves the clock past this stamp, so a list built from staged values is not reused.
    builtAt = time_;
}

void SessionImpl::ForEachDocumentDeclaration(const DeclarationVisitor& visit)
{
    // Without a document nothing is visited, so the lists come out empty where GetRoot would
    // throw.
    if (!rootFields_)
        return;
    const shared_ptr<IArrayStyleDeclaration> declarations =
        GetRoot()->GetDocumentStyle()->GetStyleDeclarations();
    // Read once before the loop, so visit must not remove declarations from the document.
    const uint64_t size = declarations->Size();
    for (uint64_t i = 0; i < size; ++i)
        visit(declarations->Get(i));
}

} // namespace zdom2
