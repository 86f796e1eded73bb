// Opening a document in the viewer application, headless, and the frames
// that follow: the whole road from OpenDocumentFile to loading status 4,
// and the engine's frame (update, draw, render, finished on the GPU) while
// the view rests and while it flies.
//
// Inputs: documents of 1,000, 10,000 and 50,000 canvas objects made with
// the document model's own writer (SaveToXml over data built with the
// model's defaults): a square grid of cells, each a frame holding a square,
// a circle, an oval and a line, and a path of ten steps to frames spread
// over the grid, as a classic document. No assets, so loading is the
// viewer's own work. In the plain documents every cell's shapes are alike
// (only their places differ); the varied ones give each cell's shapes
// sizes of their own.
//
// ViewerOpen/<n>/<warm>/<varied>: each iteration starts a fresh engine and viewer
// application on a headless window (untimed), with warm 1 opens a document
// of one cell first (untimed: the driver's shader compilation on the first
// draws and the other once-per-process costs), then times OpenDocumentFile
// and the frames until the loading status is 4 (with warm 1 that includes
// unloading the small document). The floor, in the same iterations and
// interleaved so a loaded machine slows both alike, is reading the same
// file and parsing it with bare tinyxml2 into its DOM (the load
// benchmark's floor): "x_floor" is the time to status 4 / floor time,
// "first_frame_x_floor" the time to the end of the first frame after the
// call / floor time, "x_xml_load" the time to status 4 / the time of
// loading the same file into the document model (LoadFromXml, which every
// opening pays first), "load_share" the part of the open spent inside
// OpenDocumentFile, "frames" the frames it took to reach status 4;
// "first_frame_x_floor_median" the median of the iterations' own ratios
// (see MedianOf), on the rows of packages as people write them.
// "floor_again_ms" is the same bare parse run again at once, and
// "first_frame_x_floor_again_median" the median ratio against it: the
// first parse of an iteration finds the heap as the last viewer's end
// left it and may fault in fresh pages for its tree and its copy of the
// text (a fault cost 8 to 18 us on the test machine, and a text of 1.6 MB
// alone is 400 pages), the second reuses what the first freed, as the
// opening, made after both, reuses what they freed.
// Before the timed iterations one more, untimed, opens the document the
// same way: the first opening of a size in a process also grows the heap
// to it (fresh pages, faulted in one by one) and brings in code and data
// the process had not touched, which the floor, measured after it, never
// pays; "first_open_ms" keeps that opening's time.
//
// PackageOpen/<n>/<steps>: the same (warm) for packages with assets and
// text: a grid of cells of ten objects each (a frame holding a 32 x 32
// PNG picture of its own, two texts of its own and seven shapes), so a
// tenth of the objects are pictures and a fifth texts, no two texts
// alike, and a path of 50 or 5,000 steps
// that jumps about the grid; "per_unit_us" is the time to status 4 per
// object and path step, level across rows while opening grows linearly.
//
// StyledPackageOpen/<n>/<steps>: the same (warm) for packages as people
// write them (StyledPackageFile): texts in the document's own fonts with
// several styled runs, a style sheet with classes, 128 x 96 pictures and
// two background pictures; the package's assets and fonts are read from
// its folder, as the program opens a package.
// StyledPackageOpenCold/<n>/<steps>: the same packages, each iteration in
// fresh processes (viewer_open_cold, beside this program): one parses the
// file bare (the floor), another starts the engine and opens the package
// at once; see StyledPackageOpenCold for its counters.
//
// EngineStart: the engine and viewer application started on a headless
// window up to its first two frames; its floor is creating and binding
// the headless OpenGL context alone. EngineStartCold: the same, each in a
// fresh process.
//
// Frame/<n>/<view>: one engine frame per iteration with the document open
// and the renderer idle (its jobs done):
// view 0 rests on the first step's frame (zoomed in: a few objects in
// view), view 1 rests on the overview (every object in view), view 2 flies
// between the first two steps (a new flight starts, untimed, whenever one
// ends). "per_object_ns" divides by the object count.
//
// Run: build/bench/viewer/viewer_bench --benchmark_filter='ViewerOpen|PackageOpen|EngineStart|Frame'

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <numeric>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/viewer/OpenBench.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/ZavraData.h"
#include "text/Text.h"

namespace zavra::viewer {
namespace {

using namespace bench;

constexpr int kPathSteps = 10;
// Objects per cell: the frame and what it holds.
constexpr int kPerCell = 5;
constexpr double kCellSize = 1000.0;

std::string CellId(int cell) { return "cell" + std::to_string(cell); }

// A classic document of `count` objects written by the model's writer: a
// grid of cells, each a frame holding a square, a circle, an oval and a
// line. With `varied`, no two cells' shapes have the same size (as in a
// real presentation), so that nothing is shared between equal outlines.
std::string WriteDocument(int count, bool varied) {
    using namespace zdom2;
    const int cells = count / kPerCell;
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells)))));
    const auto root = CreateDefaultZavraData();
    root->SetZavraType(ZavraType::ConvertedFromCore());
    const auto objects = CreateEmptyArrayZObjectData();
    for (int cell = 0; cell < cells; ++cell) {
        const double x = (cell % columns) * kCellSize;
        const double y = (cell / columns) * kCellSize;
        const std::string id = CellId(cell);
        const auto frame = CreateDefaultZRectangleFrameData(id);
        frame->SetLocalToWorld(Transform2D(x, y, 1.0, 0.0));
        frame->SetWidth(800);
        frame->SetHeight(450);
        const auto children = CreateEmptyArrayRefData();
        for (const char* part : {"s", "c", "o", "l"}) children->PushBack(id + part);
        frame->SetChildren(children);
        objects->PushBack(frame);
        const auto square = CreateDefaultZSquareData(id + "s");
        square->SetLocalToWorld(Transform2D(x - 250, y, 1.0, 0.0));
        square->SetWidth(varied ? 150 + (cell % 997) * 0.1 : 150);
        objects->PushBack(square);
        const auto circle = CreateDefaultZCircleData(id + "c");
        circle->SetLocalToWorld(Transform2D(x - 50, y, 1.0, 0.0));
        circle->SetRadius(varied ? 75 + (cell % 991) * 0.05 : 75);
        objects->PushBack(circle);
        const auto oval = CreateDefaultZShapeData(id + "o", ShapeType::Oval());
        oval->SetLocalToWorld(Transform2D(x + 150, y, 1.0, 0.0));
        oval->SetWidth(varied ? 160 + (cell % 983) * 0.1 : 160);
        oval->SetHeight(100);
        objects->PushBack(oval);
        const auto line = CreateDefaultZLineData(id + "l");
        line->SetLocalToWorld(Transform2D(x, y + 150, 1.0, 0.0));
        line->SetStartEndDistance(varied ? 600 + (cell % 977) * 0.1 : 600);
        objects->PushBack(line);
    }
    root->SetZObjects(objects);
    const auto path = CreateEmptyArrayPathStepData();
    for (int step = 0; step < kPathSteps; ++step) {
        path->PushBack(CreateDefaultFlyToObjectData(CellId(step * (cells - 1) / (kPathSteps - 1))));
    }
    root->SetPath(path);
    std::string text;
    const Error error = SaveToXml(*root, text);
    if (error.code != 0) {
        std::cerr << "the writer refused the benchmark document: " << error.message << "\n";
        std::abort();
    }
    return text;
}

// The documents, each written once into a folder of its own that lives as
// long as the process; with ZAVRA_BENCH_KEEP_DOCUMENTS naming a folder they
// are written there and kept (to open them with the program or the harness).
const fs::path& DocumentFile(int count, bool varied = false) {
    static const fs::path folder = [] {
        if (const char* keep = std::getenv("ZAVRA_BENCH_KEEP_DOCUMENTS"); keep != nullptr && *keep != '\0') {
            fs::create_directories(keep);
            return fs::path(keep);
        }
        std::string pattern = (fs::temp_directory_path() / "zavra-viewer-open-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static const struct Remover {
            fs::path folder;
            ~Remover() {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        } remover{pattern};
        return fs::path(pattern);
    }();
    static std::map<std::pair<int, bool>, fs::path> files;
    auto found = files.find({count, varied});
    if (found != files.end()) return found->second;
    const fs::path document = folder / (std::to_string(count) + (varied ? "v" : "")) / "zavra.xml";
    fs::create_directories(document.parent_path());
    std::ofstream(document, std::ios::binary) << WriteDocument(count, varied);
    return files.emplace(std::make_pair(count, varied), document).first->second;
}

// A PNG of `width` x `height` RGB pixels whose colours depend on `seed`,
// written with zlib.
std::string PngBytes(int width, int height, int seed) {
    const auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    const auto chunk = [&be32](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    be32(header, static_cast<uint32_t>(width));
    be32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>((x * 8 + seed) & 0xff));
            raw.push_back(static_cast<char>((y * 8 + seed * 7) & 0xff));
            raw.push_back(static_cast<char>((seed * 13) & 0xff));
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 raw.size()) != Z_OK) {
        std::abort();
    }
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// Objects per cell of a package: a frame holding a picture, two texts and
// seven shapes.
constexpr int kPackageCell = 10;
constexpr int kPictureSide = 32;

// A classic package of `count` objects (a tenth pictures, each its own PNG
// file in the package, a fifth texts) and a path of `steps` steps that
// jumps about the grid of cells.
std::string WritePackage(const fs::path& folder, int count, int steps) {
    using namespace zdom2;
    const int cells = std::max(1, count / kPackageCell);
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells)))));
    const auto root = CreateDefaultZavraData();
    root->SetZavraType(ZavraType::ConvertedFromCore());
    const auto objects = CreateEmptyArrayZObjectData();
    fs::create_directories(folder / "images");
    for (int cell = 0; cell < cells; ++cell) {
        const double x = (cell % columns) * kCellSize;
        const double y = (cell / columns) * kCellSize;
        const std::string id = CellId(cell);
        const auto frame = CreateDefaultZRectangleFrameData(id);
        frame->SetLocalToWorld(Transform2D(x, y, 1.0, 0.0));
        frame->SetWidth(800);
        frame->SetHeight(450);
        const auto children = CreateEmptyArrayRefData();
        for (int part = 1; part < kPackageCell; ++part) children->PushBack(id + "p" + std::to_string(part));
        frame->SetChildren(children);
        objects->PushBack(frame);
        const auto place = [&](auto object, double dx, double dy) {
            object->SetLocalToWorld(Transform2D(x + dx, y + dy, 1.0, 0.0));
            objects->PushBack(object);
        };
        const std::string picture = "img" + std::to_string(cell);
        const auto image = CreateDefaultZImageData(id + "p1");
        image->SetWidth(kPictureSide);
        image->SetHeight(kPictureSide);
        image->SetImageScaleX(4);
        image->SetImageScaleY(4);
        image->SetOnlineAssetId(CreateJustMaybeStringData(picture));
        image->SetOnlineAssetUrl(CreateJustMaybeStringData("https://assets.example/" + picture + ".png"));
        place(image, -250, -100);
        std::ofstream(folder / "images" / (picture + ".png"), std::ios::binary) << PngBytes(kPictureSide, kPictureSide, cell);
        for (int t = 0; t < 2; ++t) {
            const auto text = CreateDefaultZTextData(id + "p" + std::to_string(2 + t));
            // Every text is its own, as in a real document: no two cells
            // share a text, so nothing laid out once serves another.
            text->SetText(zavra::Text(t == 0 ? "Station " + std::to_string(cell)
                                             : "What station " + std::to_string(cell) +
                                                   " shows, in a line or two of text\nand a second paragraph of " +
                                                   std::to_string(cell % 13 + 2) + " words",
                                      {}, 300));
            place(text, 100, -150 + t * 80);
        }
        const auto square = CreateDefaultZSquareData(id + "p4");
        square->SetWidth(100 + (cell % 97) * 0.5);
        place(square, -250, 120);
        const auto circle = CreateDefaultZCircleData(id + "p5");
        circle->SetRadius(50 + (cell % 89) * 0.25);
        place(circle, -80, 120);
        const auto oval = CreateDefaultZShapeData(id + "p6", ShapeType::Oval());
        oval->SetWidth(120);
        oval->SetHeight(60);
        place(oval, 80, 120);
        const auto line = CreateDefaultZLineData(id + "p7");
        line->SetStartEndDistance(500);
        place(line, 0, 190);
        const auto triangle = CreateDefaultZTriangleData(id + "p8");
        triangle->SetWidth(80);
        triangle->SetHeight(70);
        place(triangle, 250, 120);
        const auto small = CreateDefaultZSquareData(id + "p9");
        small->SetWidth(40);
        place(small, 300, -150);
    }
    root->SetZObjects(objects);
    const auto path = CreateEmptyArrayPathStepData();
    // A stride prime to the cell count visits the cells all over the grid.
    int stride = std::max(1, cells / 3 + 1);
    while (std::gcd(stride, cells) != 1) ++stride;
    for (int step = 0; step < steps; ++step) {
        path->PushBack(CreateDefaultFlyToObjectData(CellId(static_cast<int>((int64_t(step) * stride) % cells))));
    }
    root->SetPath(path);
    std::string text;
    const Error error = SaveToXml(*root, text);
    if (error.code != 0) {
        std::cerr << "the writer refused the benchmark package: " << error.message << "\n";
        std::abort();
    }
    return text;
}

using PackageWriter = std::string (*)(const fs::path& folder, int count, int steps);

// The packages, each written once by `write` into a folder of its own
// beside the documents', named by `kind`, the count and the steps.
const fs::path& PackageFileOf(const char* kind, PackageWriter write, int count, int steps) {
    static std::map<std::tuple<std::string, int, int>, fs::path> files;
    auto found = files.find({kind, count, steps});
    if (found != files.end()) return found->second;
    const fs::path folder = DocumentFile(kPerCell).parent_path().parent_path() /
                            (std::string(kind) + "-" + std::to_string(count) + "-" + std::to_string(steps));
    fs::create_directories(folder);
    const fs::path document = folder / "zavra.xml";
    std::ofstream(document, std::ios::binary) << write(folder, count, steps);
    return files.emplace(std::make_tuple(std::string(kind), count, steps), document).first->second;
}

const fs::path& PackageFile(int count, int steps) { return PackageFileOf("package", WritePackage, count, steps); }

// ---- Packages as people write them ----
//
// A grid of cells of ten objects each, as PackageOpen's, but as a person
// writes a presentation (and as the sample writer's classic package does):
// a frame holding a 128 x 96 picture, a title in two styled runs and a body
// text of two paragraphs in three styles, set in the document's own fonts
// (Arimo, Tinos and Cousine, regular and bold, stored in the package's
// "fonts" folder), and six shapes, some of them of a style class; a style
// sheet of every kind's look and two classes; two background pictures.

constexpr int kStyledCell = 10;
constexpr int kStyledPictureWidth = 128;
constexpr int kStyledPictureHeight = 96;

std::string XmlValue(const char* element, const std::string& v) {
    return std::string("<") + element + " value=\"" + v + "\"/>";
}
std::string XmlProp(const char* name, const std::string& inner) {
    return std::string("<") + name + ">" + inner + "</" + name + ">";
}
std::string XmlDouble(double v) {
    std::ostringstream out;
    out << v;
    return XmlValue("double", out.str());
}
std::string XmlPlace(double x, double y) {
    std::ostringstream out;
    out << "<transform2D x=\"" << x << "\" y=\"" << y << "\" scale=\"1\" rotation=\"0\"/>";
    return XmlProp("localToWorld", out.str());
}
std::string XmlObject(const char* kind, const std::string& id, const std::string& body, const char* styleClass = nullptr) {
    std::string out = XmlProp("id", XmlValue("string", id));
    if (styleClass != nullptr) out += XmlProp("styleClasses", "<array>" + XmlValue("token", styleClass) + "</array>");
    return std::string("<") + kind + ">" + out + body + "</" + kind + ">";
}

// One styled run: its text and its attributes as written on the span.
struct Run {
    std::string text;
    std::string attributes;
};
// A text of paragraphs of runs, each paragraph with its alignment.
std::string XmlRichText(const std::vector<std::pair<const char*, std::vector<Run>>>& paragraphs, double width) {
    std::string out = "<text>";
    for (const auto& [align, runs] : paragraphs) {
        out += std::string("<p align=\"") + align + "\">";
        for (const Run& run : runs) out += "<span " + run.attributes + "><![CDATA[" + run.text + "]]></span>";
        out += "</p>";
    }
    std::ostringstream w;
    w << width;
    return XmlProp("text", out + "<width>" + w.str() + "</width></text>");
}

std::string XmlStyle(const std::string& selector, const std::vector<std::pair<const char*, std::string>>& fields) {
    std::string block;
    for (const auto& [name, v] : fields) block += XmlProp(name, v);
    return "<styleDeclaration>" + XmlProp("styleSelector", XmlValue("simpleSelector", selector)) +
           XmlProp("styleBlock", "<styleBlock>" + block + "</styleBlock>") + "</styleDeclaration>";
}

// The style sheet: the sample writer's look of every kind, and two classes.
std::string XmlStyleSheet() {
    const auto colour = [](const char* c) { return XmlValue("color", c); };
    const auto fill = [](const char* f) { return XmlValue("fillType", f); };
    const std::string styles[] = {
        XmlStyle("zRectangleFrame", {{"alpha", XmlDouble(1)}, {"borderAlpha", XmlDouble(1)},
                                     {"borderColor", colour("#1F3A5F")}, {"borderThickness", XmlDouble(6)},
                                     {"color", colour("#F4F7FB")}, {"fillType", fill("solid")},
                                     {"radius", XmlDouble(24)}}),
        XmlStyle("zCircle", {{"alpha", XmlDouble(1)}, {"borderThickness", XmlDouble(0)}, {"color", colour("#E53935")},
                             {"fillType", fill("linear")}, {"gradEndAlpha", XmlDouble(1)},
                             {"gradEndColor", colour("#B71C1C")}, {"gradStartAlpha", XmlDouble(1)},
                             {"gradStartColor", colour("#FFCDD2")}, {"thickness", XmlDouble(100)}}),
        XmlStyle("zSquare", {{"alpha", XmlDouble(1)}, {"color", colour("#1E88E5")}, {"fillType", fill("linear")},
                             {"gradEndAlpha", XmlDouble(1)}, {"gradEndColor", colour("#0D47A1")},
                             {"gradStartAlpha", XmlDouble(1)}, {"gradStartColor", colour("#90CAF9")}}),
        XmlStyle("zTriangle", {{"alpha", XmlDouble(1)}, {"borderAlpha", XmlDouble(1)},
                               {"borderColor", colour("#5D4037")}, {"borderThickness", XmlDouble(4)},
                               {"color", colour("#FB8C00")}, {"fillType", fill("solid")}}),
        XmlStyle("zShape", {{"alpha", XmlDouble(1)}, {"color", colour("#00897B")}, {"fillType", fill("solid")}}),
        XmlStyle("zLine", {{"alpha", XmlDouble(1)}, {"color", colour("#37474F")}, {"thickness", XmlDouble(6)}}),
        XmlStyle("zArrow", {{"alpha", XmlDouble(1)}, {"color", colour("#C62828")}, {"fillType", fill("solid")},
                            {"thickness", XmlDouble(10)}}),
        XmlStyle("zSquare.accent", {{"alpha", XmlDouble(1)}, {"color", colour("#8E24AA")}, {"fillType", fill("solid")}}),
        XmlStyle("zCircle.accent", {{"alpha", XmlDouble(1)}, {"color", colour("#43A047")}, {"fillType", fill("solid")}}),
    };
    std::string out;
    for (const std::string& one : styles) out += one;
    return out;
}

constexpr const char* kStyledFamilies[] = {"Arimo", "Cousine", "Tinos"};
constexpr const char* kStyledFontFolder = "/usr/share/fonts/truetype/croscore/";

// The document's fonts: each family's regular and bold face, copied into
// the package from Debian's croscore fonts.
std::string XmlFontFamilies(const fs::path& folder) {
    fs::create_directories(folder / "fonts");
    std::string out;
    for (const char* family : kStyledFamilies) {
        std::string faces;
        for (const char* weight : {"normal", "bold"}) {
            const std::string file = std::string(family) + (weight[0] == 'b' ? "-Bold.ttf" : "-Regular.ttf");
            std::error_code error;
            fs::copy_file(fs::path(kStyledFontFolder) / file, folder / "fonts" / file,
                          fs::copy_options::overwrite_existing, error);
            if (error) {
                std::cerr << "the benchmark needs Debian's croscore fonts (fonts-croscore): " << error.message() << "\n";
                std::abort();
            }
            faces += "<fontFace>" + XmlProp("fontSrc", XmlValue("string", file)) +
                     XmlProp("fontWeight", XmlValue("fontWeight", weight)) +
                     XmlProp("fontStyle", XmlValue("fontStyle", "normal")) + "</fontFace>";
        }
        out += "<fontFamily>" + XmlProp("name", XmlValue("string", family)) +
               XmlProp("fontFaces", "<array>" + faces + "</array>") + "</fontFamily>";
    }
    return out;
}

std::string XmlMedia(const std::string& id, const std::string& file) {
    return XmlProp("onlineAssetId", XmlValue("string", id)) +
           XmlProp("onlineAssetUrl", XmlValue("string", "https://assets.invalid/bench/images/" + file));
}

// A package of `count` objects as people write them and a path of `steps`
// steps that jumps about the grid of cells.
std::string WriteStyledPackage(const fs::path& folder, int count, int steps) {
    const int cells = std::max(1, count / kStyledCell);
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells)))));
    fs::create_directories(folder / "images");
    std::string layers;
    for (const auto& [id, depth, fade] : {std::tuple<const char*, double, double>{"5001", 1000, 0.002},
                                          {"5002", 400, 0.01}}) {
        const std::string file = std::string(id) + ".png";
        std::ofstream(folder / "images" / file, std::ios::binary) << PngBytes(1600, 900, depth == 400 ? 7 : 3);
        layers += "<backgroundImage>" + XmlProp("depth", XmlDouble(depth)) + XmlProp("fadeScale", XmlDouble(fade)) +
                  XmlProp("width", XmlDouble(1600)) + XmlProp("height", XmlDouble(900)) + XmlPlace(0, 0) +
                  XmlMedia(id, file) + "</backgroundImage>";
    }
    std::string objects;
    for (int cell = 0; cell < cells; ++cell) {
        const double x = (cell % columns) * kCellSize;
        const double y = (cell / columns) * kCellSize;
        const std::string id = CellId(cell);
        const std::string n = std::to_string(cell);
        const auto part = [&id](int p) { return id + "p" + std::to_string(p); };
        std::string children;
        for (int p = 1; p < kStyledCell; ++p) children += XmlValue("ref", part(p));
        objects += XmlObject("zRectangleFrame", id,
                             XmlPlace(x, y) + XmlProp("width", XmlDouble(800)) + XmlProp("height", XmlDouble(450)) +
                                 XmlProp("children", "<array>" + children + "</array>"));
        const std::string picture = std::to_string(100000 + cell);
        std::ofstream(folder / "images" / (picture + ".png"), std::ios::binary)
            << PngBytes(kStyledPictureWidth, kStyledPictureHeight, cell);
        objects += XmlObject("zImage", part(1),
                             XmlPlace(x - 220, y - 60) + XmlProp("width", XmlDouble(2 * kStyledPictureWidth)) +
                                 XmlProp("height", XmlDouble(2 * kStyledPictureHeight)) +
                                 XmlMedia(picture, picture + ".png"));
        // Every text is its own, as in a real document.
        objects += XmlObject(
            "zText", part(2),
            XmlPlace(x + 60, y - 170) +
                XmlRichText({{"center",
                              {{"Station " + n, "font=\"Arimo\" size=\"48\" weight=\"bold\" color=\"2046559\""},
                               {" of the tour", "font=\"Arimo\" size=\"48\" color=\"12986408\""}}}},
                            600));
        objects += XmlObject(
            "zText", part(3),
            XmlPlace(x + 120, y - 40) +
                XmlRichText({{"left",
                              {{"What station " + n + " shows, ", "font=\"Tinos\" size=\"28\""},
                               {"in a line or two of text", "font=\"Tinos\" size=\"28\" style=\"italic\" color=\"12986408\""},
                               {" that wraps at the text's width.", "font=\"Tinos\" size=\"28\""}}},
                             {"left",
                              {{"And a second paragraph of " + std::to_string(cell % 13 + 2) + " words",
                                "font=\"Cousine\" size=\"20\" underline=\"1\""}}}},
                            420));
        objects += XmlObject("zSquare", part(4),
                             XmlPlace(x - 280, y + 150) + XmlProp("width", XmlDouble(100 + (cell % 97) * 0.5)) +
                                 XmlProp("height", XmlDouble(100 + (cell % 97) * 0.5)),
                             cell % 2 == 0 ? "accent" : nullptr);
        objects += XmlObject("zCircle", part(5),
                             XmlPlace(x - 110, y + 150) + XmlProp("radius", XmlDouble(50 + (cell % 89) * 0.25)),
                             cell % 2 == 1 ? "accent" : nullptr);
        objects += XmlObject("zTriangle", part(6),
                             XmlPlace(x + 40, y + 150) + XmlProp("width", XmlDouble(100)) +
                                 XmlProp("height", XmlDouble(90)));
        objects += XmlObject("zShape", part(7),
                             XmlPlace(x + 190, y + 150) +
                                 XmlProp("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>") +
                                 XmlProp("width", XmlDouble(140)) + XmlProp("height", XmlDouble(80)));
        objects += XmlObject("zLine", part(8),
                             XmlPlace(x, y + 205) + XmlProp("startEndDistance", XmlDouble(600)) +
                                 XmlProp("arcHeight", XmlDouble(0)));
        objects += XmlObject("zArrow", part(9),
                             XmlPlace(x + 300, y + 60) + XmlProp("startEndDistance", XmlDouble(160)) +
                                 XmlProp("arcHeight", XmlDouble(0.25)));
    }
    std::string path;
    int stride = std::max(1, cells / 3 + 1);
    while (std::gcd(stride, cells) != 1) ++stride;
    for (int step = 0; step < steps; ++step) {
        path += "<flyToObject>" +
                XmlProp("target", XmlValue("ref", CellId(static_cast<int>((int64_t(step) * stride) % cells)))) +
                "</flyToObject>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zavra version=\"2\">\n" +
           XmlProp("xFields", "<xField name=\"zavraType\"><xEnum type=\"ZavraType\" value=\"converted-from-core\"/></xField>") +
           "\n" + XmlProp("aspectRatio", XmlValue("aspectRatio", "16:9")) + "\n" +
           XmlProp("background", "<background>" + XmlProp("layerType", XmlValue("backgroundLayerType", "opaque")) +
                                     XmlProp("layers", "<array>" + layers + "</array>") + "</background>") +
           "\n" +
           XmlProp("documentStyle",
                   "<documentStyle>" + XmlProp("fontFamilies", "<array>" + XmlFontFamilies(folder) + "</array>") +
                       XmlProp("styleDeclarations", "<array>" + XmlStyleSheet() + "</array>") + "</documentStyle>") +
           "\n" + XmlProp("path", "<array>" + path + "</array>") + "\n" +
           XmlProp("zObjects", "<array>" + objects + "</array>") + "\n</zavra>\n";
}

const fs::path& StyledPackageFile(int count, int steps) {
    return PackageFileOf("styled", WriteStyledPackage, count, steps);
}

// The file read and its XML loaded into the document model (LoadFromXml),
// which every opening pays first: a second reference beside the floor.
double LoadXmlSeconds(const fs::path& file) {
    const auto start = BenchClock::now();
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(ReadText(file), data);
    if (error.code != 0) {
        std::cerr << "benchmark document refused: " << error.message << "\n";
        std::abort();
    }
    const double seconds = SecondsSince(start);
    benchmark::DoNotOptimize(data);
    return seconds;
}

// The median of the iterations' own ratios: each iteration measures its
// floor beside its opening, so an iteration that the machine slowed as a
// whole reads as the others do, where the ratio of the sums reads it at
// its full weight.
double MedianOf(std::vector<double> ratios) {
    if (ratios.empty()) return 0;
    std::sort(ratios.begin(), ratios.end());
    const size_t half = ratios.size() / 2;
    return ratios.size() % 2 != 0 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
}

// What one opening measured.
struct OpenTimes {
    double floor = 0;      // the bare parse
    double floorAgain = 0; // the bare parse at once again
    double xmlLoad = 0;    // LoadFromXml
    double call = 0;       // inside OpenDocumentFile
    double firstFrame = 0; // to the end of the first frame
    double loaded = 0;     // to loading status 4
    int frames = 0;

    void Add(const OpenTimes& o) {
        floor += o.floor;
        floorAgain += o.floorAgain;
        xmlLoad += o.xmlLoad;
        call += o.call;
        firstFrame += o.firstFrame;
        loaded += o.loaded;
        frames = o.frames;
    }
};

// One opening of `file` on a fresh engine that first opened a one-cell
// document (the driver's shader compilation on the first draws and the
// other once-per-process costs), beside the floor and the XML load of the
// same file. With `timing` the benchmark's clock runs only over the open;
// false when a document never reached status 4.
bool OpenOnce(benchmark::State& state, const fs::path& file, bool warm, bool timing, bool packageAssets,
              OpenTimes& times) {
    if (timing) state.PauseTiming();
    times.floor = ParseXmlSeconds(file);
    times.floorAgain = ParseXmlSeconds(file);
    times.xmlLoad = LoadXmlSeconds(file);
    {
        HeadlessViewer viewer;
        if (warm) {
            double ignored = 0;
            int warmFrames = 0;
            if (!viewer.Open(DocumentFile(kPerCell), ignored, warmFrames)) {
                state.SkipWithError("the warm-up document never reached loading status 4");
                return false;
            }
            viewer.Settle();
        }
        if (timing) state.ResumeTiming();
        const auto start = BenchClock::now();
        if (!viewer.Open(file, times.call, times.frames, &times.firstFrame, packageAssets)) {
            state.SkipWithError("the document never reached loading status 4");
            return false;
        }
        times.loaded = SecondsSince(start);
        if (timing) state.PauseTiming();
    }
    if (timing) state.ResumeTiming();
    return true;
}

// Runs the openings (one untimed first, see the top) and reports the
// ratios; returns the sums over the timed ones.
OpenTimes RunOpenings(benchmark::State& state, const fs::path& file, bool warm, bool packageAssets = false) {
    OpenTimes first, sum;
    std::vector<double> firstFrameRatios, againRatios;
    if (!OpenOnce(state, file, warm, false, packageAssets, first)) return sum;
    for (auto _ : state) {
        OpenTimes times;
        if (!OpenOnce(state, file, warm, true, packageAssets, times)) return sum;
        sum.Add(times);
        firstFrameRatios.push_back(times.firstFrame / times.floor);
        againRatios.push_back(times.firstFrame / times.floorAgain);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_open_ms"] = first.loaded * 1e3;
    state.counters["x_floor"] = sum.loaded / sum.floor;
    state.counters["first_frame_x_floor"] = sum.firstFrame / sum.floor;
    state.counters["first_frame_x_floor_median"] = MedianOf(firstFrameRatios);
    state.counters["first_frame_x_floor_again_median"] = MedianOf(againRatios);
    state.counters["x_xml_load"] = sum.loaded / sum.xmlLoad;
    state.counters["load_share"] = sum.call / sum.loaded;
    state.counters["frames"] = sum.frames;
    state.counters["open_ms"] = sum.loaded / n * 1e3;
    state.counters["first_frame_ms"] = sum.firstFrame / n * 1e3;
    state.counters["floor_ms"] = sum.floor / n * 1e3;
    state.counters["floor_again_ms"] = sum.floorAgain / n * 1e3;
    return sum;
}

void ViewerOpen(benchmark::State& state) {
    RunOpenings(state, DocumentFile(static_cast<int>(state.range(0)), state.range(2) != 0), state.range(1) != 0);
}

void PackageOpen(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    const int steps = static_cast<int>(state.range(1));
    const OpenTimes sum = RunOpenings(state, PackageFile(objects, steps), true);
    // Per object and path step: linear growth keeps it level across rows.
    state.counters["per_unit_us"] =
        sum.loaded / static_cast<double>(state.iterations()) / static_cast<double>(objects + steps) * 1e6;
}

// Packages as people write them, opened as PackageOpen opens its packages
// (warm: the engine up, a small document opened first, the same package
// opened once untimed before).
void StyledPackageOpen(benchmark::State& state) {
    RunOpenings(state, StyledPackageFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), true,
                true);
}

// ---- Openings in a fresh process ----

// Runs viewer_open_cold (beside this program) with `arguments` and returns
// the numbers of its report after the mode's name; `spawned` is the moment
// before the process was made.
std::vector<long long> RunOpener(const std::vector<std::string>& arguments, BenchClock::time_point& spawned) {
    static const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "viewer_open_cold").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe(report) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    pid_t child = 0;
    spawned = BenchClock::now();
    const int spawnError = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawnError != 0) {
        std::cerr << "cannot start " << program << ": " << std::strerror(spawnError) << "\n";
        std::abort();
    }
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream words(line);
    std::string mode;
    words >> mode;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || mode != arguments.front()) {
        std::cerr << program << " " << arguments.front() << " failed: \"" << line << "\"\n";
        std::abort();
    }
    std::vector<long long> numbers;
    if (mode == "parse") {
        double seconds = 0;
        words >> seconds;
        numbers.push_back(static_cast<long long>(seconds * 1e9));
    } else {
        for (long long n; words >> n;) numbers.push_back(n);
    }
    return numbers;
}

double NanosSince(BenchClock::time_point start, long long reading) {
    return static_cast<double>(reading - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             start.time_since_epoch()).count());
}

// A package as people write them opened cold: every iteration parses it
// bare in one fresh process (the floor) and opens it in another, which
// starts the engine and opens the package at once. "first_frame_x_floor"
// is the time from the open call to the end of the first frame / floor
// time, "from_start_x_floor" the time from the process's spawning to the
// end of the first frame / floor time, "x_floor" the time from the call to
// loading status 4 / floor time; "engine_start_ms" the engine's start in
// that process, "exec_ms" from the spawning to the opener's main. The
// benchmark's own time is from the spawning to the end of the first frame.
void StyledPackageOpenCold(benchmark::State& state) {
    const fs::path& file = StyledPackageFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double floor = 0, firstFrame = 0, fromStart = 0, loaded = 0, engine = 0, exec = 0;
    std::vector<double> firstFrameRatios;
    for (auto _ : state) {
        BenchClock::time_point spawned;
        const double bare = static_cast<double>(RunOpener({"parse", file.string()}, spawned).at(0));
        floor += bare;
        const std::vector<long long> t = RunOpener({"open", file.string()}, spawned);
        if (t.size() != 5) std::abort();
        firstFrameRatios.push_back(static_cast<double>(t[3] - t[2]) / bare);
        exec += NanosSince(spawned, t[0]);
        engine += static_cast<double>(t[1] - t[0]);
        firstFrame += static_cast<double>(t[3] - t[2]);
        fromStart += NanosSince(spawned, t[3]);
        loaded += static_cast<double>(t[4] - t[2]);
        state.SetIterationTime(NanosSince(spawned, t[3]) * 1e-9);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_frame_x_floor"] = firstFrame / floor;
    state.counters["first_frame_x_floor_median"] = MedianOf(firstFrameRatios);
    state.counters["from_start_x_floor"] = fromStart / floor;
    state.counters["x_floor"] = loaded / floor;
    state.counters["floor_ms"] = floor / n * 1e-6;
    state.counters["first_frame_ms"] = firstFrame / n * 1e-6;
    state.counters["from_start_ms"] = fromStart / n * 1e-6;
    state.counters["engine_start_ms"] = engine / n * 1e-6;
    state.counters["exec_ms"] = exec / n * 1e-6;
}

// The engine's start in a fresh process, up to its first two frames, beside
// the floor of making a headless OpenGL context current in another fresh
// process; both counted from the opener's main.
void EngineStartCold(benchmark::State& state) {
    double floor = 0, start = 0;
    for (auto _ : state) {
        BenchClock::time_point spawned;
        const std::vector<long long> context = RunOpener({"context"}, spawned);
        const std::vector<long long> started = RunOpener({"start"}, spawned);
        if (context.size() != 2 || started.size() != 2) std::abort();
        floor += static_cast<double>(context[1] - context[0]);
        start += static_cast<double>(started[1] - started[0]);
        state.SetIterationTime(static_cast<double>(started[1] - started[0]) * 1e-9);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["start_ms"] = start / n * 1e-6;
    state.counters["floor_ms"] = floor / n * 1e-6;
    state.counters["x_floor"] = start / floor;
}

// The engine's start: the engine and viewer application on a headless
// window, up to its first two frames, beside the floor of creating the
// headless OpenGL context alone.
void EngineStart(benchmark::State& state) {
    platform::RegisterLinuxPlatform();
    double floor = 0, start = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const auto t0 = BenchClock::now();
            auto window = platform::HeadlessWindow::Create(kWindowWidth, kWindowHeight);
            if (!window || !window->MakeCurrent()) std::abort();
            glFinish();
            floor += SecondsSince(t0);
            window->ReleaseCurrent();
        }
        // The window's own events go with it.
        platform::Event left{};
        while (platform::PollEvent(left)) {
        }
        state.ResumeTiming();
        const auto t0 = BenchClock::now();
        {
            HeadlessViewer viewer;
            start += SecondsSince(t0);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["start_ms"] = start / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["x_floor"] = start / floor;
}

void Frame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int view = static_cast<int>(state.range(1));
    HeadlessViewer viewer;
    double openCall = 0;
    int frames = 0;
    if (!viewer.Open(DocumentFile(count), openCall, frames)) {
        state.SkipWithError("the document never reached loading status 4");
        return;
    }
    if (view == 1) viewer.Navigator()->GoToOverview();
    viewer.Settle();
    bool forward = true;
    double frameSeconds = 0;
    for (auto _ : state) {
        if (view == 2 && !viewer.Navigation()->GetInFlightObservable().Get()) {
            state.PauseTiming();
            if (forward) {
                viewer.Navigator()->Next();
            } else {
                viewer.Navigator()->Previous();
            }
            forward = !forward;
            // The navigator runs a call in the second update after it.
            while (!viewer.Navigation()->GetInFlightObservable().Get()) viewer.Frame();
            state.ResumeTiming();
        }
        const auto start = BenchClock::now();
        viewer.Frame();
        frameSeconds += SecondsSince(start);
    }
    state.counters["frame_ms"] = frameSeconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["per_object_ns"] = frameSeconds / static_cast<double>(state.iterations()) / count * 1e9;
}

// The machine's speed wanders over seconds: the smaller documents, quick to
// open, take more turns, so that their ratio averages over it too.
const bool kViewerOpenRegistered = [] {
    for (const auto& [objects, turns] : {std::pair<int64_t, int64_t>{1000, 20}, {10000, 8}, {50000, 3}}) {
        benchmark::RegisterBenchmark("ViewerOpen", ViewerOpen)
            ->ArgsProduct({{objects}, {0, 1}, {0, 1}})
            ->ArgNames({"objects", "warm", "varied"})
            ->Iterations(turns)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

// Registers `run` as `name`/<objects>/<steps> over 50 and 5,000 steps, for
// each size with its number of turns, timed by the wall clock or by the
// benchmark itself.
void RegisterPackageRows(const char* name, void (*run)(benchmark::State&),
                         std::initializer_list<std::pair<int64_t, int64_t>> sizes, bool manualTime) {
    for (const auto& [objects, turns] : sizes) {
        auto* row = benchmark::RegisterBenchmark(name, run)
                        ->ArgsProduct({{objects}, {50, 5000}})
                        ->ArgNames({"objects", "steps"})
                        ->Iterations(turns)
                        ->Unit(benchmark::kMillisecond);
        if (manualTime) {
            row->UseManualTime();
        } else {
            row->UseRealTime();
        }
    }
}

// Packages with assets and text, so that growth in objects and in path
// steps shows; packages as people write them, warm and in a fresh process.
const bool kPackageOpenRegistered = [] {
    RegisterPackageRows("PackageOpen", PackageOpen, {{5000, 6}, {20000, 3}, {50000, 2}}, false);
    RegisterPackageRows("StyledPackageOpen", StyledPackageOpen, {{5000, 7}, {50000, 3}}, false);
    RegisterPackageRows("StyledPackageOpenCold", StyledPackageOpenCold, {{5000, 7}, {50000, 5}}, true);
    return true;
}();

BENCHMARK(EngineStartCold)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK(EngineStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(Frame)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1, 2}})
    ->ArgNames({"objects", "view"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zavra::viewer
