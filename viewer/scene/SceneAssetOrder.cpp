// The order in which the views ask for their assets once a document is
// open: what the viewer shows first loads first.
//
// Each sampled camera of the path's flights lists the indexed entities that
// lie inside its view, in the order the index query meets them (its nodes
// level by level, row by row, then the ancestors; each node's list in
// order), and appends those not yet listed. Asking the index at every
// sample would test every entity in view again, its world bounds worked out
// anew, at each of up to eleven samples per flight. Instead the world
// bounds are worked out once, the entities not yet listed sit in a tree
// over those bounds that finds the ones inside a view without visiting the
// listed ones or the far ones, and the few found are put in the query's
// order by their node's place in the visit and their place in its list.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/Path.h"
#include "render/image/ImageManager.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ObjectCamera.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer {

namespace {

// The viewport in which the path's cameras are framed for sampling; only
// its shape matters.
constexpr IntRect kSamplingViewport{0, 0, 100, 100};
// A flight is sampled at its start and then every tenth of its duration.
constexpr int kSamplesPerFlight = 11;
// Entities per leaf of the tree of unlisted entities.
constexpr int kLeafSize = 8;

// Where a query over one rectangle visits each node of the index: levels
// from the deepest one holding the whole rectangle down to the finest, each
// over the rows and columns the rectangle spans, then the coarser ancestors
// from the finest to the root (SceneIndex::Query).
class VisitOrder {
public:
    VisitOrder(const QuadTree& tree, const Rectangle& rect) : tree_(tree), cells_(tree.GetCellRange(rect)) {
        first_ = tree.GetLevel(cells_.x0, cells_.y0, cells_.x1, cells_.y1);
        int64_t rank = 0;
        for (int level = first_; level <= SceneIndex::kLevels; ++level) {
            const int s = SceneIndex::kLevels - level;
            levelRank_[level] = rank;
            rank += int64_t((cells_.x1 >> s) - (cells_.x0 >> s) + 1) * ((cells_.y1 >> s) - (cells_.y0 >> s) + 1);
        }
        ancestorsRank_ = rank;
    }

    // The node's place in the visit, -1 when the query does not visit it.
    int64_t RankOf(int level, int nodeX, int nodeY, int node) const {
        if (level < first_) {
            if (node != tree_.GetNodeIndex(level, cells_.x0, cells_.y0)) return -1;
            return ancestorsRank_ + (first_ - 1 - level);
        }
        const int s = SceneIndex::kLevels - level;
        const int x0 = cells_.x0 >> s, y0 = cells_.y0 >> s, x1 = cells_.x1 >> s, y1 = cells_.y1 >> s;
        if (nodeX < x0 || nodeX > x1 || nodeY < y0 || nodeY > y1) return -1;
        return levelRank_[level] + int64_t(nodeY - y0) * (x1 - x0 + 1) + (nodeX - x0);
    }

private:
    const QuadTree& tree_;
    QuadTree::CellRange cells_;
    int first_ = 1;
    int64_t levelRank_[SceneIndex::kLevels + 1] = {};
    int64_t ancestorsRank_ = 0;
};

}  // namespace

// The indexed entities that are not yet on the load order, with their world
// bounds as they were when the ordering began, in a tree of boxes: each
// subtree knows the extremes of its entities' corners and how many are left,
// so a search for the entities inside a rectangle passes over subtrees that
// cannot hold one or hold none left, and takes whole those that lie inside.
class Scene::UnlistedEntities {
public:
    struct Item {
        SceneEntity* entity;
        int node;
        int position;
        // The corners as LiesInside computes them.
        double x0, y0, x1, y1;
    };

    explicit UnlistedEntities(const SceneIndex& index) : index_(index) {
        const QuadTree& tree = index.GetTree();
        const WorldBoundsBatch batch;
        items_.reserve(index.GetCount());
        nodePlaces_.resize(size_t(SceneIndex::kNodeCount));
        for (int level = 1; level <= SceneIndex::kLevels; ++level) {
            const int side = 1 << (level - 1);
            for (int ny = 0; ny < side; ++ny) {
                for (int nx = 0; nx < side; ++nx) {
                    const int node = tree.levelStart[static_cast<size_t>(level)] + nx + (ny << (level - 1));
                    nodePlaces_[size_t(node)] = {level, nx, ny};
                    const std::vector<SceneEntity*>& list = index.GetNodeList(node);
                    for (size_t p = 0; p < list.size(); ++p) {
                        const Rectangle b = list[p]->GetWorldBounds();
                        const Item item{list[p], node, int(p), b.x, b.y, b.x + b.width, b.y + b.height};
                        // A corner that is not a number lies inside nothing.
                        if (std::isnan(item.x0) || std::isnan(item.y0) || std::isnan(item.x1) ||
                            std::isnan(item.y1)) {
                            continue;
                        }
                        items_.push_back(item);
                    }
                }
            }
        }
        taken_.assign(items_.size(), 0);
        leafOf_.assign(items_.size(), -1);
        if (items_.empty()) return;
        SortAlongCurve();
        nodes_.reserve(2 * (items_.size() / kLeafSize + 1));
        Build(0, int(items_.size()), -1);
    }

    // The items, not yet taken, whose bounds lie inside the rectangle that
    // the query visits, in the query's order.
    void FindInside(const Rectangle& rect, std::vector<int>& out) {
        out.clear();
        if (items_.empty()) return;
        // A query over a rectangle with an edge that is not a number finds
        // nothing (SceneIndex::Query).
        if (std::isnan(rect.x + rect.width) || std::isnan(rect.y + rect.height)) return;
        candidates_.clear();
        Search(rect);
        if (candidates_.empty()) return;
        const VisitOrder visit(index_.GetTree(), rect);
        keyed_.clear();
        for (const int i : candidates_) {
            const Item& item = items_[size_t(i)];
            const NodePlace& place = nodePlaces_[size_t(item.node)];
            const int64_t rank = visit.RankOf(place.level, place.x, place.y, item.node);
            if (rank >= 0) keyed_.push_back({rank, item.position, i});
        }
        std::sort(keyed_.begin(), keyed_.end(), [](const Keyed& a, const Keyed& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
        });
        for (const Keyed& k : keyed_) out.push_back(k.item);
    }

    SceneEntity* EntityOf(int item) const { return items_[size_t(item)].entity; }
    // True once every item is taken: no view can find anything more.
    bool AllTaken() const { return nodes_.empty() || nodes_.front().remaining == 0; }
    // Room for FindInside's answer, kept between the views.
    std::vector<int>& Found() { return found_; }

    void Take(int item) {
        if (taken_[size_t(item)]) return;
        taken_[size_t(item)] = 1;
        for (int n = leafOf_[size_t(item)]; n >= 0; n = nodes_[size_t(n)].parent) --nodes_[size_t(n)].remaining;
    }

private:
    struct NodePlace {
        int level = 0;
        int x = 0;
        int y = 0;
    };
    struct Keyed {
        int64_t rank;
        int position;
        int item;
    };
    struct TreeNode {
        // Extremes of the corners of the entities below.
        double minX0, maxX0, minY0, maxY0, minX1, maxX1, minY1, maxY1;
        int begin, end;
        int left = -1, right = -1;
        int parent;
        int remaining;
    };

    // Puts the items in the order of a Z-shaped curve through the grid of
    // their smaller corners, so that each half of a run of them covers a
    // part of the plane of its own: the tree's subtrees are halves of runs.
    void SortAlongCurve() {
        double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
        for (const Item& it : items_) {
            if (std::isfinite(it.x0)) minX = std::min(minX, it.x0), maxX = std::max(maxX, it.x0);
            if (std::isfinite(it.y0)) minY = std::min(minY, it.y0), maxY = std::max(maxY, it.y0);
        }
        // NaN corners were left out; an infinite one goes to the grid's
        // edge.
        const auto cell = [](double v, double low, double high) -> uint32_t {
            if (!(high > low)) return 0;
            const double f = (v - low) / (high - low) * 65535.0;
            if (!(f > 0.0)) return 0;
            return f >= 65535.0 ? 65535u : static_cast<uint32_t>(f);
        };
        const auto spread = [](uint32_t v) {
            v = (v | (v << 8)) & 0x00FF00FFu;
            v = (v | (v << 4)) & 0x0F0F0F0Fu;
            v = (v | (v << 2)) & 0x33333333u;
            v = (v | (v << 1)) & 0x55555555u;
            return v;
        };
        std::vector<uint64_t> keys(items_.size());
        for (size_t i = 0; i < items_.size(); ++i) {
            const Item& it = items_[i];
            const uint32_t code = spread(cell(it.x0, minX, maxX)) | (spread(cell(it.y0, minY, maxY)) << 1);
            keys[i] = (uint64_t(code) << 32) | uint64_t(i);
        }
        // Radix sort on the code, a byte at a time; it keeps the order of
        // equal codes, though any order would do.
        std::vector<uint64_t> spare(keys.size());
        for (int shift = 32; shift < 64; shift += 8) {
            size_t counts[257] = {};
            for (const uint64_t k : keys) ++counts[((k >> shift) & 0xFF) + 1];
            for (int d = 0; d < 256; ++d) counts[d + 1] += counts[d];
            for (const uint64_t k : keys) spare[counts[(k >> shift) & 0xFF]++] = k;
            keys.swap(spare);
        }
        std::vector<Item> sorted;
        sorted.reserve(items_.size());
        for (const uint64_t k : keys) sorted.push_back(items_[size_t(k & 0xFFFFFFFFu)]);
        items_.swap(sorted);
    }

    // Widens a node's extremes to take in the given ones.
    static void Widen(TreeNode& node, double minX0, double maxX0, double minY0, double maxY0, double minX1,
                      double maxX1, double minY1, double maxY1) {
        node.minX0 = std::min(node.minX0, minX0);
        node.maxX0 = std::max(node.maxX0, maxX0);
        node.minY0 = std::min(node.minY0, minY0);
        node.maxY0 = std::max(node.maxY0, maxY0);
        node.minX1 = std::min(node.minX1, minX1);
        node.maxX1 = std::max(node.maxX1, maxX1);
        node.minY1 = std::min(node.minY1, minY1);
        node.maxY1 = std::max(node.maxY1, maxY1);
    }

    // Halves the run until it is a leaf; a node's extremes are those of its
    // two halves, a leaf's those of its items.
    int Build(int begin, int end, int parent) {
        const int id = int(nodes_.size());
        nodes_.push_back(TreeNode{});
        TreeNode node{};
        node.begin = begin;
        node.end = end;
        node.parent = parent;
        node.remaining = end - begin;
        node.minX0 = node.minY0 = node.minX1 = node.minY1 = HUGE_VAL;
        node.maxX0 = node.maxY0 = node.maxX1 = node.maxY1 = -HUGE_VAL;
        if (end - begin > kLeafSize) {
            const int middle = begin + (end - begin) / 2;
            node.left = Build(begin, middle, id);
            node.right = Build(middle, end, id);
            for (const int half : {node.left, node.right}) {
                const TreeNode& h = nodes_[size_t(half)];
                Widen(node, h.minX0, h.maxX0, h.minY0, h.maxY0, h.minX1, h.maxX1, h.minY1, h.maxY1);
            }
        } else {
            for (int i = begin; i < end; ++i) {
                const Item& it = items_[size_t(i)];
                Widen(node, it.x0, it.x0, it.y0, it.y0, it.x1, it.x1, it.y1, it.y1);
                leafOf_[size_t(i)] = id;
            }
        }
        nodes_[size_t(id)] = node;
        return id;
    }

    // Appends the untaken items inside the rectangle, in no set order.
    void Search(const Rectangle& r) {
        const double rx1 = r.x + r.width;
        const double ry1 = r.y + r.height;
        stack_.clear();
        stack_.push_back(0);
        while (!stack_.empty()) {
            const TreeNode& node = nodes_[size_t(stack_.back())];
            stack_.pop_back();
            if (node.remaining == 0) continue;
            // No entity below can lie inside.
            if (node.maxX0 < r.x || node.maxY0 < r.y || node.minX1 > rx1 || node.minY1 > ry1) continue;
            const bool allInside = node.minX0 >= r.x && node.minY0 >= r.y && rx1 >= node.maxX1 && ry1 >= node.maxY1;
            if (node.left < 0 || allInside) {
                for (int i = node.begin; i < node.end; ++i) {
                    if (taken_[size_t(i)]) continue;
                    const Item& it = items_[size_t(i)];
                    if (allInside || (it.y0 >= r.y && ry1 >= it.y1 && it.x0 >= r.x && rx1 >= it.x1)) {
                        candidates_.push_back(i);
                    }
                }
                continue;
            }
            stack_.push_back(node.right);
            stack_.push_back(node.left);
        }
    }

    const SceneIndex& index_;
    std::vector<Item> items_;
    std::vector<NodePlace> nodePlaces_;
    std::vector<char> taken_;
    std::vector<int> leafOf_;
    std::vector<TreeNode> nodes_;
    std::vector<int> stack_;
    std::vector<int> candidates_;
    std::vector<Keyed> keyed_;
    std::vector<int> found_;
};

// Each indexed entity is one item and an item is found once, so the
// entities found were not listed before.
void Scene::AppendEntitiesInView(const Rectangle& view, UnlistedEntities& unlisted, uint64_t ordering,
                                 std::vector<SceneEntity*>& order) {
    std::vector<int>& found = unlisted.Found();
    unlisted.FindInside(view, found);
    for (const int item : found) {
        SceneEntity* entity = unlisted.EntityOf(item);
        entity->listedBy_ = ordering;
        order.push_back(entity);
        unlisted.Take(item);
    }
}

void Scene::CollectPathEntities(const std::vector<const ZObject*>& stepTargets, bool hasNavigableSteps,
                                uint64_t ordering, std::vector<SceneEntity*>& order) {
    if (!hasNavigableSteps || stepTargets.size() < 2 || index_ == nullptr) return;
    UnlistedEntities unlisted(*index_);
    // Each step's camera ends one flight and starts the next: worked out once.
    // Once every indexed entity is listed the flights left add nothing: a
    // long path that has shown the whole canvas stops there.
    std::optional<Camera> toCamera;
    for (size_t i = 0; i + 1 < stepTargets.size() && !unlisted.AllTaken(); ++i) {
        const ZObject* from = stepTargets[i];
        const ZObject* to = stepTargets[i + 1];
        std::optional<Camera> fromCamera = std::move(toCamera);
        toCamera.reset();
        if (from == nullptr || to == nullptr) continue;
        if (!fromCamera) fromCamera = GetObjectCamera(*from, kSamplingViewport);
        toCamera = GetObjectCamera(*to, kSamplingViewport);
        const std::unique_ptr<CameraTransition> flight =
            CreateEagleTransition(*fromCamera, *toCamera, /*freeNavigation=*/false, 1.0f);
        const float duration = flight->GetDuration();
        if (!(duration > 0.0f)) continue;
        // Single-precision steps, as the flight's own clock counts; the count
        // is capped so a step that rounds to nothing cannot loop for ever.
        const float step = duration / 10.0f;
        float t = 0.0f;
        for (int sample = 0; sample < kSamplesPerFlight && t <= duration && !unlisted.AllTaken();
             ++sample, t += step) {
            AppendEntitiesInView(flight->GetCamera(t).GetBounds(), unlisted, ordering, order);
        }
    }
}

// Every ordering has a number of its own, and an entity it lists carries
// that number: the listed ones are known without a set beside them, and
// nothing is left to unmark afterwards. The load-order list links nothing.
std::vector<SceneEntity*> Scene::GetAssetLoadOrder(const std::vector<const ZObject*>& stepTargets,
                                                   bool hasNavigableSteps) {
    static std::atomic<uint64_t> lastOrdering{0};
    const uint64_t ordering = ++lastOrdering;
    std::vector<SceneEntity*> order;
    for (BackgroundLayer* layer : GetBackgroundLayers()) order.push_back(layer);
    order.reserve(order.size() + entities_.size());
    loadOrder_.Clear();
    CollectPathEntities(stepTargets, hasNavigableSteps, ordering, order);
    for (ZObject* object : entities_) {
        if (object->listedBy_ != ordering) {
            object->listedBy_ = ordering;
            order.push_back(object);
        }
    }
    return order;
}

std::vector<SceneEntity*> Scene::GetAssetLoadOrder(const PresentationPath& path) {
    std::vector<const ZObject*> targets;
    targets.reserve(path.GetSteps().size());
    for (const PresentationPathStep& step : path.GetSteps()) targets.push_back(step.GetTarget());
    return GetAssetLoadOrder(targets, path.HasNavigableSteps());
}

// Every view is asked, as each may have something to load; one without
// assets returns at once.
void Scene::LoadAssets(const PresentationPath& path, AssetManager& assets) {
    std::optional<WorldBoundsBatch> ordering;
    LoadAssets(path, assets, ordering);
}

class Scene::EarlyPictures {
public:
    explicit EarlyPictures(std::function<void(std::vector<Path>&)> listFiles) : read(std::move(listFiles)) {}
    render::ImageReadAhead::Early read;
};

std::shared_ptr<Scene::EarlyPictures> Scene::ReadPictureFolderEarly(const Path& imageFolder) {
    return std::make_shared<EarlyPictures>([folder = imageFolder](std::vector<Path>& files) {
        // Nothing is said of a folder that cannot be listed (nor of one the
        // file system refuses): the views ask the file system for their
        // files as before.
        if (!render::ImageReadAhead::FileSystemTakes(folder)) return;
        const std::string listed = GetFileSystem().GetAbsolutePath(folder);
        if (listed.empty()) return;
        std::error_code error;
        std::filesystem::directory_iterator entries(listed, error);
        for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
            if (files.size() == kFolderFilesEarly) break;
            files.emplace_back(folder, entries->path().filename().string());
        }
    });
}

void Scene::ReadPicturesEarly(std::shared_ptr<EarlyPictures> early) { earlyPictures_ = std::move(early); }

void Scene::ReadPicturesEarly(const AssetManager& assets) {
    earlyPictures_.reset();
    // Copies, for the thread: the views are made from the objects meanwhile.
    std::vector<MediaAsset> pictures;
    for (const ZObject* object : entities_) {
        if (object->GetType() == ZObjectType::Image) {
            pictures.push_back(static_cast<const MediaAsset&>(static_cast<const ZImage&>(*object)));
        }
    }
    if (pictures.empty()) return;
    earlyPictures_ = std::make_shared<EarlyPictures>(
        [folders = assets.GetFolders(), pictures = std::move(pictures)](std::vector<Path>& files) {
            files.reserve(pictures.size());
            for (const MediaAsset& picture : pictures) {
                Path file = folders.GetImageFileToLoad(picture);
                if (!file.IsEmpty()) files.push_back(std::move(file));
            }
        });
}

void Scene::LoadAssets(const PresentationPath& path, AssetManager& assets, std::optional<WorldBoundsBatch>& ordering) {
    // The pictures the views will read one by one are read together while
    // the order is worked out; both only read the views.
    const std::vector<BackgroundLayer*> layers = GetBackgroundLayers();
    const auto listFiles = [&](size_t i, std::vector<Path>& files) {
        const SceneEntity* entity =
            i < layers.size() ? static_cast<const SceneEntity*>(layers[i]) : entities_[i - layers.size()];
        if (entity->view != nullptr) entity->view->ListFilesToLoad(assets, files);
    };
    std::vector<SceneEntity*> order;
    const std::shared_ptr<EarlyPictures> early = std::move(earlyPictures_);
    const render::ImageReadAhead readAhead(
        layers.size() + entities_.size(), listFiles, [&] { order = GetAssetLoadOrder(path); },
        early != nullptr ? &early->read : nullptr);
    ordering.reset();
    // Every view is asked, most of them for nothing: the entities and their
    // views are fetched from memory a few steps ahead, so that the waits
    // for them overlap instead of following one another.
    constexpr size_t kEntitiesAhead = 16, kViewsAhead = 8;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + kEntitiesAhead < order.size()) __builtin_prefetch(&order[i + kEntitiesAhead]->view);
        if (i + kViewsAhead < order.size()) {
            if (const EntityView* ahead = order[i + kViewsAhead]->view) __builtin_prefetch(ahead);
        }
        if (EntityView* view = order[i]->view) view->Load(assets);
    }
}

}  // namespace zavra::viewer
