#include "viewer/scene/Scene.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "foundation/Log.h"
#include "viewer/OpenDocument.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/IHasChildren.h"
#include "zdom2/types/ILinearSmartStructure.h"
#include "zdom2/types/IMaybeSmartStructure.h"
#include "zdom2/types/IMaybeTransform2D.h"
#include "zdom2/types/ISmartStructure.h"
#include "zdom2/types/Overview.h"
#include "zdom2/types/ZArrow.h"
#include "zdom2/types/ZBracketFrame.h"
#include "zdom2/types/ZCircle.h"
#include "zdom2/types/ZCircleFrame.h"
#include "zdom2/types/ZGroup.h"
#include "zdom2/types/ZImage.h"
#include "zdom2/types/ZInvisibleFrame.h"
#include "zdom2/types/ZLine.h"
#include "zdom2/types/ZMarker.h"
#include "zdom2/types/ZPdf.h"
#include "zdom2/types/ZPencil.h"
#include "zdom2/types/ZPlaceholder.h"
#include "zdom2/types/ZRectangleFrame.h"
#include "zdom2/types/ZShape.h"
#include "zdom2/types/ZSquare.h"
#include "zdom2/types/ZSwfGraphics.h"
#include "zdom2/types/ZText.h"
#include "zdom2/types/ZTriangle.h"
#include "zdom2/types/ZVideo.h"
#include "zdom2/types/ZZoomArea.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {

namespace {

constexpr int kFirstDrawOrder = 1000;

// The live object as the class of its kind. The model picks the class by the
// kind's name, so a mismatch means a model fault; it is refused like any
// other document value the model cannot give.
template <class Object, class Document>
std::unique_ptr<ZObject> MakeObject(const zdom2::shared_ptr<zdom2::ZObject>& document) {
    auto* typed = dynamic_cast<Document*>(document.get());
    if (typed == nullptr) {
        throw std::runtime_error("its document class does not match its kind");
    }
    return std::make_unique<Object>(zdom2::shared_ptr<Document>(document, typed));
}

std::unique_ptr<ZObject> MakeObjectOfType(ZObjectType type, const zdom2::shared_ptr<zdom2::ZObject>& document) {
    switch (type) {
        case ZObjectType::Group:
            return MakeObject<ZGroup, zdom2::ZGroup>(document);
        case ZObjectType::Placeholder:
            return MakeObject<ZPlaceholder, zdom2::ZPlaceholder>(document);
        case ZObjectType::BracketFrame:
            return MakeObject<ZBracketFrame, zdom2::ZBracketFrame>(document);
        case ZObjectType::RectangleFrame:
            return MakeObject<ZRectangleFrame, zdom2::ZRectangleFrame>(document);
        case ZObjectType::CircleFrame:
            return MakeObject<ZCircleFrame, zdom2::ZCircleFrame>(document);
        case ZObjectType::InvisibleFrame:
            return MakeObject<ZInvisibleFrame, zdom2::ZInvisibleFrame>(document);
        case ZObjectType::ZoomArea:
            return MakeObject<ZZoomArea, zdom2::ZZoomArea>(document);
        case ZObjectType::Line:
            return MakeObject<ZLine, zdom2::ZLine>(document);
        case ZObjectType::SwfGraphics:
            return MakeObject<ZSwfGraphics, zdom2::ZSwfGraphics>(document);
        case ZObjectType::Image:
            return MakeObject<ZImage, zdom2::ZImage>(document);
        case ZObjectType::Square:
            return MakeObject<ZSquare, zdom2::ZSquare>(document);
        case ZObjectType::Circle:
            return MakeObject<ZCircle, zdom2::ZCircle>(document);
        case ZObjectType::Triangle:
            return MakeObject<ZTriangle, zdom2::ZTriangle>(document);
        case ZObjectType::Arrow:
            return MakeObject<ZArrow, zdom2::ZArrow>(document);
        case ZObjectType::Text:
            return MakeObject<ZText, zdom2::ZText>(document);
        case ZObjectType::Video:
            return MakeObject<ZVideo, zdom2::ZVideo>(document);
        case ZObjectType::Marker:
            return MakeObject<ZMarker, zdom2::ZMarker>(document);
        case ZObjectType::Pencil:
            return MakeObject<ZPencil, zdom2::ZPencil>(document);
        case ZObjectType::Pdf:
            return MakeObject<ZPdf, zdom2::ZPdf>(document);
        case ZObjectType::Shape:
            return MakeObject<ZShape, zdom2::ZShape>(document);
        case ZObjectType::Unknown:
            break;
    }
    return nullptr;
}

// The id for a message about an object whose values the model refuses; its
// id may be among them.
std::string NameForMessage(const zdom2::shared_ptr<zdom2::ZObject>& document, int documentIndex) {
    if (document) {
        try {
            return document->GetId();
        } catch (const std::exception&) {
        }
    }
    return StringFormat("#%d", documentIndex);
}

void LogRefusedObject(const std::string& name, const char* what) {
    Log(kLogError, kLogTagCore, StringFormat("Failed to load a ZDOM ZObject \"%s\": %s", name, what));
}

// The baseline of a linear structure that has one.
std::optional<std::string> ReadBaseline(const zdom2::ISmartStructure& structure) {
    if (structure.GetTag() != zdom2::SmartStructureTag::LinearSmartStructure) {
        return std::nullopt;
    }
    const auto* linear = dynamic_cast<const zdom2::ILinearSmartStructure*>(&structure);
    if (linear == nullptr) {
        return std::nullopt;
    }
    return linear->GetBaselineOptional();
}

}  // namespace

// Read in this order, each stage once the one before it is read in full;
// `reached` is the stage whose read failed (its message in `failure`), or
// kRead. A stage's ids read before the failure are kept: linking resolves
// them, and logs the missing ones, before it reports the failure, as reading
// and resolving each id in turn would.
struct Scene::ContainerReads {
    enum Stage : int { kContainer, kCoverObject, kManualCovers, kCoverType, kChildren, kStructure, kBaseline, kRead };

    explicit ContainerReads(ZObject& container) : object(&container) {}
    void Read();

    ZObject* object;
    Stage reached = kContainer;
    std::string failure;
    std::optional<std::string> coverId;
    std::vector<std::string> manualCovers;
    int coverType = 0;
    std::vector<std::string> children;
    bool hasStructure = false;
    std::vector<std::string> structureChildren;
    std::optional<std::string> baseline;
};

void Scene::ContainerReads::Read() {
    try {
        const zdom2::IHasChildren* container = object->GetDocumentContainer();
        if (container == nullptr) {
            container = dynamic_cast<const zdom2::IHasChildren*>(object->GetDocumentObject().get());
        }
        if (container == nullptr) {
            throw std::runtime_error("its document object holds no children");
        }
        // The ids are read as plain values: the scene only reads them.
        reached = kCoverObject;
        coverId = container->GetCoverObjectOptional();
        reached = kManualCovers;
        container->CopyManualCoversInto(manualCovers);
        reached = kCoverType;
        coverType = container->GetCoverType().GetCode();
        reached = kChildren;
        container->CopyChildrenInto(children);
        reached = kStructure;
        const zdom2::shared_ptr<zdom2::IMaybeSmartStructure> maybe = container->GetSmartStructure();
        if (maybe->IsJust()) {
            const zdom2::shared_ptr<zdom2::ISmartStructure> structure = maybe->FromJust();
            structure->CopyChildrenInto(structureChildren);
            reached = kBaseline;
            hasStructure = true;
            baseline = ReadBaseline(*structure);
        }
        reached = kRead;
    } catch (const std::exception& error) {
        failure = error.what();
    }
}

Scene::Scene() { listeners_.max_load_factor(1.0f); }

Scene::~Scene() = default;

// The store holds only what AddObject gave it: scene objects.
ZObject* Scene::FindEntity(const std::string& id) const { return static_cast<ZObject*>(store_.Find(id)); }

ZObject* Scene::AddObject(std::unique_ptr<ZObject> object, int documentIndex) {
    ZObject* added = object.get();
    if (added == nullptr) {
        return nullptr;
    }
    store_.Add(std::move(object), added->GetId());
    added->drawOrder = kFirstDrawOrder + documentIndex;
    added->WatchChanges(boundsChanges_);
    entities_.push_back(added);
    MarkBoundsStale();
    ++geometryVersion_;
    if (objectMade_ != nullptr && *objectMade_) (*objectMade_)(*added);
    return added;
}

void Scene::SetBackground(std::unique_ptr<SceneBackground> background) { background_ = std::move(background); }

void Scene::Clear() {
    earlyPictures_.reset();
    document_ = nullptr;
    index_.reset();
    MarkBoundsStale();
    ++geometryVersion_;
    loadOrder_.Clear();
    background_.reset();
    entities_.clear();
    store_.Clear();
    if (overview_ != nullptr) {
        overview_->smartStructure.reset();
    }
}

void Scene::Load(OpenDocument& document, const ObjectMade& made) {
    Clear();
    document_ = &document;
    objectMade_ = &made;
    struct Forget {
        const ObjectMade*& made;
        ~Forget() { made = nullptr; }
    } forget{objectMade_};
    CreateViewModel();
}

void Scene::CreateViewModel() {
    Log(kLogInfo, kLogTagCore, "Scene::CreateViewModel() start");
    {
        std::vector<ContainerReads> reads;
        CreateZObjects(reads);
        LinkZObjects(reads);
    }
    Log(kLogInfo, kLogTagCore,
        StringFormat("Scene::CreateViewModel(): created %d entities", static_cast<int>(store_.GetCount())));
    CreateOverview();
    CreateBackground();
    Log(kLogInfo, kLogTagCore, "Scene::CreateViewModel() finish");
}

void Scene::CreateZObjects(std::vector<ContainerReads>& reads) {
    const zdom2::shared_ptr<zdom2::Zavra>& root = document_->GetRoot();
    if (!root) {
        return;
    }
    zdom2::shared_ptr<zdom2::ArrayZObject> objects;
    try {
        objects = root->GetMutableZObjects();
    } catch (const std::exception& error) {
        Log(kLogError, kLogTagCore, StringFormat("Scene::CreateViewModel(): no canvas objects: %s", error.what()));
        return;
    }
    const int count = static_cast<int>(objects->Size());
    store_.Reserve(store_.GetCount() + static_cast<size_t>(count));
    entities_.reserve(entities_.size() + static_cast<size_t>(count));
    reads.reserve(static_cast<size_t>(count));
    // Each object is added one object late: the store's slot for its id,
    // asked for as soon as the object is made, arrives while the next one is
    // made instead of holding up the adding. The waiting object is added
    // before anything is logged, so the log keeps the document's order.
    std::unique_ptr<ZObject> waiting;
    int waitingIndex = 0;
    const auto addWaiting = [&] {
        if (waiting != nullptr) AddObject(std::move(waiting), waitingIndex);
    };
    for (int i = 0; i < count; ++i) {
        zdom2::shared_ptr<zdom2::ZObject> document;
        try {
            document = objects->GetMutable(static_cast<uint64_t>(i));
            const ZObjectType type = TypeForTag(document->GetTag());
            if (type == ZObjectType::Unknown) {
                addWaiting();
                Log(kLogError, kLogTagCore,
                    StringFormat("Failed to load a ZDOM ZObject \"%s\"", NameForMessage(document, i)));
                continue;
            }
            std::unique_ptr<ZObject> object = MakeObjectOfType(type, document);
            addWaiting();
            store_.Prefetch(object->GetId());
            object->SetVisible(object->IsInitiallyVisible());
            if (object->CanHaveChildren()) {
                reads.emplace_back(*object).Read();
            }
            waiting = std::move(object);
            waitingIndex = i;
        } catch (const std::exception& error) {
            addWaiting();
            LogRefusedObject(NameForMessage(document, i), error.what());
        }
    }
    addWaiting();
}

// Reading the ids stops at a failing one; those read before it are resolved
// (and the missing ones logged) before the failure goes on.
SmartStructureInfo Scene::ResolveSmartStructure(const zdom2::ISmartStructure& structure) const {
    std::vector<std::string> ids;
    try {
        structure.CopyChildrenInto(ids);
    } catch (const std::exception&) {
        ResolveEntities(ids);
        throw;
    }
    SmartStructureInfo info;
    info.children = ResolveEntities(ids);
    if (const std::optional<std::string> baseline = ReadBaseline(structure)) {
        info.baseline = FindEntity(*baseline);
    }
    return info;
}

std::vector<ZObject*> Scene::ResolveEntities(const std::vector<std::string>& ids) const {
    std::vector<ZObject*> found;
    found.reserve(ids.size());
    for (const std::string& id : ids) {
        if (ZObject* object = FindEntity(id)) {
            found.push_back(object);
        } else {
            Log(kLogWarn, kLogTagCore, StringFormat("Missing entity \"%s\" from scene", id));
        }
    }
    return found;
}

void Scene::LinkZObjects(const std::vector<ContainerReads>& reads) {
    for (const ContainerReads& read : reads) {
        try {
            LinkZObject(read);
        } catch (const std::exception& error) {
            Log(kLogError, kLogTagCore,
                StringFormat("Failed to link the ZDOM ZObject \"%s\": %s", read.object->GetId(), error.what()));
        }
    }
    // Every object on a loop of children lists has children and a parent:
    // without such a container there is nothing to break.
    const bool nested = std::any_of(reads.begin(), reads.end(), [](const ContainerReads& read) {
        return !read.children.empty() && read.object->HasParent() && read.object->HasChildren();
    });
    if (nested) BreakChildCycles();
}

// A children list that leads back to its own container would send every walk
// down the tree (descendants, depths, ancestors) round for ever. A walk over
// the children lists from each object in turn finds every link that closes a
// loop; it is dropped with a warning and the parents are set again from the
// links that remain, the later container still winning.
void Scene::BreakChildCycles() {
    enum : char { kUnvisited = 0, kOnPath, kFinished };
    struct Step {
        ZObject* object;
        size_t next;
    };
    // Every object here, children included, came through AddObject: its
    // draw order less the first one is its own place in the table.
    size_t places = 0;
    for (const ZObject* object : entities_) {
        places = std::max(places, static_cast<size_t>(object->drawOrder - kFirstDrawOrder) + 1);
    }
    std::vector<char> states(places, kUnvisited);
    const auto state = [&states](const ZObject* object) -> char& {
        return states[static_cast<size_t>(object->drawOrder - kFirstDrawOrder)];
    };
    std::vector<Step> path;
    bool dropped = false;
    for (ZObject* start : entities_) {
        if (state(start) != kUnvisited) {
            continue;
        }
        state(start) = kOnPath;
        path.push_back({start, 0});
        while (!path.empty()) {
            Step& step = path.back();
            const std::vector<ZObject*>& children = step.object->GetChildren();
            if (step.next == children.size()) {
                state(step.object) = kFinished;
                path.pop_back();
                continue;
            }
            ZObject* child = children[step.next];
            char& childState = state(child);
            if (childState == kOnPath) {
                Log(kLogWarn, kLogTagCore,
                    StringFormat("Scene::CreateViewModel(): \"%s\" would contain itself through its child \"%s\"; "
                                 "the link is dropped",
                                 step.object->GetId(), child->GetId()));
                std::vector<ZObject*> kept = children;
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(step.next));
                step.object->SetChildren(std::move(kept));
                dropped = true;
                continue;
            }
            ++step.next;
            if (childState == kUnvisited) {
                childState = kOnPath;
                path.push_back({child, 0});
            }
        }
    }
    if (dropped) {
        for (ZObject* object : entities_) {
            object->SetParent(nullptr);
        }
        for (ZObject* container : entities_) {
            for (ZObject* child : container->GetChildren()) {
                child->SetParent(container);
            }
        }
    }
}

void Scene::LinkZObject(const ContainerReads& reads) {
    using Stage = ContainerReads::Stage;
    const auto fail = [&reads] { throw std::runtime_error(reads.failure); };
    ZObject& object = *reads.object;
    if (reads.reached <= Stage::kCoverObject) fail();

    // The covers.
    ZObject* coverObject = reads.coverId ? FindEntity(*reads.coverId) : nullptr;
    std::vector<ZObject*> manualCovers = ResolveEntities(reads.manualCovers);
    if (reads.reached <= Stage::kCoverType) fail();
    switch (reads.coverType) {
        case 0:  // a text the schema does not know
            Log(kLogWarn, kLogTagCore, "Unknown cover type");
            break;
        case 1:  // "manual"
            object.SetCovers(std::move(manualCovers));
            if (coverObject != nullptr) {
                coverObject->SetVisible(false);
            }
            break;
        case 2:  // "single"
            if (coverObject != nullptr) {
                object.SetCover(coverObject);
            }
            for (ZObject* cover : manualCovers) {
                cover->SetVisible(false);
            }
            break;
        default:
            break;
    }

    // The children.
    std::vector<ZObject*> children = ResolveEntities(reads.children);
    if (reads.reached == Stage::kChildren) fail();
    for (ZObject* child : children) {
        child->SetParent(&object);
    }
    object.SetChildren(std::move(children));

    // The smart structure.
    SmartStructureInfo info;
    info.children = ResolveEntities(reads.structureChildren);
    if (reads.reached < Stage::kRead) fail();
    if (reads.hasStructure) {
        info.baseline = reads.baseline ? FindEntity(*reads.baseline) : nullptr;
        object.SetSmartStructure(std::move(info));
    }
}

void Scene::CreateOverview() {
    auto overview = std::make_unique<SceneOverview>();
    try {
        const zdom2::shared_ptr<zdom2::Overview> document = document_->GetRoot()->GetMutableOverview();
        const zdom2::shared_ptr<zdom2::CalculatedStyleBlock> style = document->GetCalculatedStyle();
        const HasBorder border(*style);
        overview->borderThickness = border.borderThickness;
        overview->borderAlpha = border.borderAlpha;
        overview->borderColor = border.borderColor;
        overview->styleClasses = Styled(*document).styleClasses;
        const zdom2::shared_ptr<zdom2::IMaybeTransform2D> minimumScale = document->GetMinimumScale();
        if (minimumScale->IsJust()) {
            overview->minimumScale = minimumScale->FromJust();
        }
        const zdom2::shared_ptr<zdom2::IMaybeSmartStructure> structure = document->GetSmartStructure();
        if (structure->IsJust()) {
            overview->smartStructure = ResolveSmartStructure(*structure->FromJust());
        }
    } catch (const std::exception& error) {
        Log(kLogError, kLogTagCore, StringFormat("Failed to load the ZDOM overview: %s", error.what()));
        overview = std::make_unique<SceneOverview>();
    }
    overview_ = std::move(overview);
}

// A background the model refuses as a whole leaves an empty one, so the
// views still find a background to draw.
void Scene::CreateBackground() {
    background_.reset();
    const zdom2::shared_ptr<zdom2::Zavra>& root = document_->GetRoot();
    try {
        if (root) background_ = std::make_unique<SceneBackground>(root->GetMutableBackground());
    } catch (const std::exception& error) {
        Log(kLogError, kLogTagCore, StringFormat("Failed to load the ZDOM background: %s", error.what()));
    }
    if (background_ == nullptr) background_ = std::make_unique<SceneBackground>();
}

std::vector<BackgroundLayer*> Scene::GetBackgroundLayers() const {
    std::vector<BackgroundLayer*> layers;
    if (background_ != nullptr) {
        for (const auto& layer : background_->layers) layers.push_back(layer.get());
    }
    return layers;
}

void Scene::Update() {
    if (boundsChanges_->IsEmpty()) {
        return;
    }
    // Only the objects that raised their flag are looked at; a flag lowered
    // again before this update leaves its object out.
    std::vector<SceneEntity*> changed;
    boundsChanges_->Drain([&changed](SceneEntity& entity) {
        if (entity.boundsChanged) {
            changed.push_back(&entity);
        }
    });
    // In the order of the objects' creation, as the listeners have always
    // been told.
    std::sort(changed.begin(), changed.end(),
              [](const SceneEntity* a, const SceneEntity* b) { return a->drawOrder < b->drawOrder; });
    for (SceneEntity* entity : changed) {
        UpdateEntityInIndex(*entity);
        entity->boundsChanged = false;
    }
    if (changed.empty()) {
        return;
    }
    // By id, so a listener may add or remove listeners while it runs.
    std::vector<int> ids;
    for (const auto& [id, listener] : listeners_) {
        ids.push_back(id);
    }
    for (int id : ids) {
        const auto it = listeners_.find(id);
        if (it != listeners_.end()) {
            const EntitiesChangedListener listener = it->second;
            listener(changed);
        }
    }
}

int Scene::AddEntitiesChangedListener(EntitiesChangedListener listener) {
    const int id = ++lastListenerId_;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Scene::RemoveEntitiesChangedListener(int id) { listeners_.erase(id); }

}  // namespace zavra::viewer
