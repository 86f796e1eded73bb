// Building the viewer's scene from an open document: every canvas object's
// scene object read from the live document, the objects linked (children,
// covers), the overview and the background built, and the spatial index
// built over the result, as opening a document does before the views exist.
//
// The floor is reading the same document: its XML text loaded into the
// typed model through the document entry point and a session opened over
// it (LoadFromXml + CreateSession), which every opening pays first.
//
// Inputs: generated documents of 1,000, 10,000 and 50,000 canvas objects,
// cycling through frames (each holding the next two objects), shapes, images, texts, arrows and pencil strokes, with ids,
// transforms, style classes and asset names, over a background of two
// layers.
//
// SceneBuild/<n> times Scene::Load plus RebuildIndex and runs the floor in
// the same iterations, interleaved, so a loaded machine slows both alike:
// "x_floor" is scene time / floor time, "ns_per_object" the scene time per
// canvas object (flat across the sizes when the build grows linearly),
// "index_share" the part of the scene time spent building the index.
// DocumentRead/<n> is the floor alone.
//
// ViewSetBuild/<n> times the view set's build over the loaded scene (a view
// per object made in one pass over the scene's objects, then the index
// rebuilt from the views' bounds) into render scenes without a GPU; its floor
// is the scene build above, run in the same iterations: "x_scene" is view
// set time / scene time, "ns_per_object" the view set time per canvas
// object.
//
// Run: build/bench/viewer/viewer_bench [--benchmark_filter=SceneBuild/10000]

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "entities/EntityKinds.h"
#include "foundation/JobSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "render/caches/TextureCache.h"
#include "render/caches/VertexBufferCache.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/image/ImageManager.h"
#include "text/FontManager.h"
#include "render/scene/SceneLocal.h"
#include "viewer/OpenDocument.h"
#include "viewer/scene/Scene.h"
#include "viewer/views/EntityView.h"
#include "viewer/views/ViewSet.h"
#include "zdom2/document/DocumentEntryPoints.h"

namespace zavra::viewer {
namespace {

std::string Id(int i) { return "obj" + std::to_string(i); }

std::string Common(int i) {
    return "<id><string value=\"" + Id(i) + "\"/></id><localToWorld><transform2D x=\"" +
           std::to_string(i * 37 % 20000) + ".5\" y=\"" + std::to_string(i * 11 % 12000) +
           ".25\" scale=\"0.5\" rotation=\"0.25\"/></localToWorld>"
           "<styleClasses><array><token value=\"s" + std::to_string(i % 5) + "\"/></array></styleClasses>";
}

std::string CanvasObject(int i, int count) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
        case 0: {
            std::string children;
            for (int c = i + 1; c <= i + 2 && c < count; ++c) children += "<ref value=\"" + Id(c) + "\"/>";
            return "<zRectangleFrame>" + Common(i) +
                   "<width><double value=\"800\"/></width><height><double value=\"450\"/></height>"
                   "<children><array>" + children + "</array></children></zRectangleFrame>";
        }
        case 1:
            return "<zShape>" + Common(i) + "<shapeType><xEnum type=\"shapeType\" value=\"oval\"/></shapeType>"
                   "<width><double value=\"120\"/></width><height><double value=\"90\"/></height></zShape>";
        case 2:
            return "<zImage>" + Common(i) + "<offlineAssetId><string value=\"img" + n +
                   "\"/></offlineAssetId><width><double value=\"640\"/></width>"
                   "<height><double value=\"480\"/></height></zImage>";
        case 3:
            return "<zText>" + Common(i) + "<text><text><p><span size=\"24\">Title " + n +
                   "</span></p><width>520</width></text></text></zText>";
        case 4:
            return "<zArrow>" + Common(i) + "<connectorHead><connectorEnd><target><ref value=\"" + Id(i - 1) +
                   "\"/></target></connectorEnd></connectorHead></zArrow>";
        default:
            return "<zPencil>" + Common(i) +
                   "<points><array><point value=\"0 0\"/><point value=\"10 4\"/><point value=\"20 9\"/>"
                   "</array></points></zPencil>";
    }
}

std::string Layer(const char* kind, int i) {
    return std::string("<") + kind + "><onlineAssetId><string value=\"layer" + std::to_string(i) +
           "\"/></onlineAssetId><depth><double value=\"" + std::to_string(i + 1) +
           "\"/></depth><width><double value=\"4000\"/></width><height><double value=\"3000\"/></height></" +
           kind + ">";
}

std::string Document(int count) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zavra><zObjects><array>";
    for (int i = 0; i < count; ++i) text += CanvasObject(i, count);
    text += "</array></zObjects><background><background><layers><array>" + Layer("backgroundImage", 0) +
            Layer("backgroundSwfGraphics", 1) + "</array></layers></background></background></zavra>";
    return text;
}

const std::string& DocumentOf(int count) {
    static const std::string one = Document(1000), ten = Document(10000), fifty = Document(50000);
    return count == 1000 ? one : count == 10000 ? ten : fifty;
}

zdom2::shared_ptr<zdom2::Session> ReadDocument(const std::string& text) {
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(text, data);
    if (error.code != 0) {
        std::cerr << "benchmark document refused: " << error.message << "\n";
        std::abort();
    }
    return zdom2::CreateSession(*data, [](zdom2::Session&) {});
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DocumentRead(benchmark::State& state) {
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadDocument(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void SceneBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& text = DocumentOf(count);
    double build = 0, index = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto readStart = std::chrono::steady_clock::now();
        const zdom2::shared_ptr<zdom2::Session> session = ReadDocument(text);
        floor += Seconds(readStart);
        OpenDocument document(session);
        {
            Scene scene;
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            scene.Load(document);
            const auto indexStart = std::chrono::steady_clock::now();
            scene.RebuildIndex();
            index += Seconds(indexStart);
            build += Seconds(start);
            if (scene.GetEntities().size() != static_cast<size_t>(count)) {
                std::cerr << "scene holds " << scene.GetEntities().size() << " objects, not " << count << "\n";
                std::abort();
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["x_floor"] = build / floor;
    state.counters["index_share"] = index / build;
    state.counters["ns_per_object"] = build / static_cast<double>(state.iterations()) / count * 1e9;
}

// What render scenes need to make entities, without a GPU: an image manager
// (pictures stay on the placeholder) and the fonts the texts are laid out
// with.
struct RenderWorld {
    RenderWorld() {
        platform::RegisterLinuxPlatform();
        entities::RegisterEntityKinds();
        jobs.Start();
        images.SetResources(&textures, &vertexBuffers, &jobs);
        images.Init(4096);
        fonts.GetFontManager().SetFontDirectory("/usr/share/fonts/truetype/croscore/");
    }
    ~RenderWorld() {
        images.Release();
        jobs.Stop();
    }
    std::shared_ptr<render::Scene> MakeScene() {
        return std::make_shared<render::SceneLocal>(render::SceneResources{&images, &fonts});
    }

    render::TextureCache textures;
    render::VertexBufferCache vertexBuffers;
    JobSystem jobs;
    render::ImageManager images;
    render::RendererFontManager fonts;
};

void ViewSetBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& text = DocumentOf(count);
    RenderWorld world;
    const zdom2::shared_ptr<zdom2::Session> session = ReadDocument(text);
    OpenDocument document(session);
    double views = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        const auto sceneStart = std::chrono::steady_clock::now();
        scene.Load(document);
        scene.RebuildIndex();
        floor += Seconds(sceneStart);
        {
            ViewSet set([&world] { return world.MakeScene(); });
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            set.Build(scene);
            views += Seconds(start);
            state.PauseTiming();
            // Frames, oval shapes, images, texts, arrows and pencils: every
            // object of the document gets a view.
            if (set.GetViews().size() != static_cast<size_t>(count)) {
                std::cerr << "the view set holds " << set.GetViews().size() << " views, not " << count << "\n";
                std::abort();
            }
        }
        state.ResumeTiming();
    }
    state.counters["x_scene"] = views / floor;
    state.counters["ns_per_object"] = views / static_cast<double>(state.iterations()) / count * 1e9;
}

// Fixed thresholds keep the heap between iterations, as a long-running
// viewer does, for the floor and the scene alike (glibc would otherwise
// return large freed blocks and fault the pages in again).
const bool kHeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

BENCHMARK(DocumentRead)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneBuild)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewSetBuild)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavra::viewer
