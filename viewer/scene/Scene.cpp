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
#include "zdom2/types/IArrayRef.h"
#include "zdom2/types/IHasChildren.h"
#include "zdom2/types/ILinearSmartStructure.h"
#include "zdom2/types/IMaybeRef.h"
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

}  // namespace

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
    return added;
}

void Scene::SetBackground(std::unique_ptr<SceneBackground> background) { background_ = std::move(background); }

void Scene::Clear() {
    document_ = nullptr;
    index_.reset();
    MarkBoundsStale();
    loadOrder_.Clear();
    background_.reset();
    entities_.clear();
    store_.Clear();
    if (overview_ != nullptr) {
        overview_->smartStructure.reset();
    }
}

void Scene::Load(OpenDocument& document) {
    Clear();
    document_ = &document;
    CreateViewModel();
}

void Scene::CreateViewModel() {
    Log(kLogInfo, kLogTagCore, "Scene::CreateViewModel() start");
    CreateZObjects();
    LinkZObjects();
    Log(kLogInfo, kLogTagCore,
        StringFormat("Scene::CreateViewModel(): created %d entities", static_cast<int>(store_.GetCount())));
    CreateOverview();
    CreateBackground();
    Log(kLogInfo, kLogTagCore, "Scene::CreateViewModel() finish");
}

void Scene::CreateZObjects() {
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
    for (int i = 0; i < count; ++i) {
        zdom2::shared_ptr<zdom2::ZObject> document;
        try {
            document = objects->GetMutable(static_cast<uint64_t>(i));
            const ZObjectType type = TypeForTag(document->GetTag());
            if (type == ZObjectType::Unknown) {
                Log(kLogError, kLogTagCore,
                    StringFormat("Failed to load a ZDOM ZObject \"%s\"", NameForMessage(document, i)));
                continue;
            }
            ZObject* object = AddObject(MakeObjectOfType(type, document), i);
            object->SetVisible(object->IsInitiallyVisible());
        } catch (const std::exception& error) {
            LogRefusedObject(NameForMessage(document, i), error.what());
        }
    }
}

std::vector<ZObject*> Scene::ResolveEntities(const zdom2::IArrayRef& ids) const {
    std::vector<ZObject*> found;
    const uint64_t count = ids.Size();
    found.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const std::string id = ids.Get(i);
        if (ZObject* object = FindEntity(id)) {
            found.push_back(object);
        } else {
            Log(kLogWarn, kLogTagCore, StringFormat("Missing entity \"%s\" from scene", id));
        }
    }
    return found;
}

SmartStructureInfo Scene::ResolveSmartStructure(const zdom2::ISmartStructure& structure) const {
    SmartStructureInfo info;
    info.children = ResolveEntities(*structure.GetChildren());
    if (structure.GetTag() == zdom2::SmartStructureTag::LinearSmartStructure) {
        const auto* linear = dynamic_cast<const zdom2::ILinearSmartStructure*>(&structure);
        if (linear != nullptr) {
            const zdom2::shared_ptr<zdom2::IMaybeRef> baseline = linear->GetBaseline();
            if (baseline->IsJust()) {
                info.baseline = FindEntity(baseline->FromJust());
            }
        }
    }
    return info;
}

void Scene::LinkZObjects() {
    for (ZObject* object : entities_) {
        if (!object->CanHaveChildren()) {
            continue;
        }
        try {
            LinkZObject(*object);
        } catch (const std::exception& error) {
            Log(kLogError, kLogTagCore,
                StringFormat("Failed to link the ZDOM ZObject \"%s\": %s", object->GetId(), error.what()));
        }
    }
    BreakChildCycles();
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
    std::unordered_map<const ZObject*, char> state;
    state.reserve(entities_.size());
    std::vector<Step> path;
    bool dropped = false;
    for (ZObject* start : entities_) {
        if (state[start] != kUnvisited) {
            continue;
        }
        state[start] = kOnPath;
        path.push_back({start, 0});
        while (!path.empty()) {
            Step& step = path.back();
            const std::vector<ZObject*>& children = step.object->GetChildren();
            if (step.next == children.size()) {
                state[step.object] = kFinished;
                path.pop_back();
                continue;
            }
            ZObject* child = children[step.next];
            char& childState = state[child];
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

void Scene::LinkZObject(ZObject& object) {
    const zdom2::IHasChildren* container = object.GetDocumentContainer();
    if (container == nullptr) {
        container = dynamic_cast<const zdom2::IHasChildren*>(object.GetDocumentObject().get());
    }
    if (container == nullptr) {
        throw std::runtime_error("its document object holds no children");
    }
    ApplyCovers(object, *container);
    std::vector<ZObject*> children = ResolveEntities(*container->GetChildren());
    for (ZObject* child : children) {
        child->SetParent(&object);
    }
    object.SetChildren(std::move(children));
    const zdom2::shared_ptr<zdom2::IMaybeSmartStructure> structure = container->GetSmartStructure();
    if (structure->IsJust()) {
        object.SetSmartStructure(ResolveSmartStructure(*structure->FromJust()));
    }
}

void Scene::ApplyCovers(ZObject& object, const zdom2::IHasChildren& container) {
    ZObject* coverObject = nullptr;
    const zdom2::shared_ptr<zdom2::IMaybeRef> coverId = container.GetCoverObject();
    if (coverId->IsJust()) {
        coverObject = FindEntity(coverId->FromJust());
    }
    std::vector<ZObject*> manualCovers = ResolveEntities(*container.GetManualCovers());
    const zdom2::CoverType coverType = container.GetCoverType();
    switch (coverType.GetCode()) {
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
