// Loading a document: its XML text read into the typed data model, and
// that data mirrored into a session (what opening a document does), beside
// the floor, bare tinyxml2 parsing the same text into its DOM.
//
// Inputs: generated documents of 1,000, 10,000, 50,000 and 200,000 canvas
// objects, in two forms (the second argument). Form 0 is compact, one
// line: frames, shapes, images, texts, lines and strokes with the
// properties real documents carry (ids, transforms, style classes,
// children, asset names, rich text, points), and one path step per ten
// objects. Form 1 is written as an editor writes a document out: indented,
// one element per line, ten kinds of canvas object, rich text of several
// styled runs per text, a style sheet of 70 declarations and four font
// classes, and path steps of which every third fades an object in.
//
// XmlLoad/<n> times the whole load and runs the floor in the same
// iterations, interleaved, so a loaded machine slows both alike (both run
// once untimed first, so that neither pays for faulting in the heap the
// other then reuses, and they take turns at going first):
// "x_floor" is load time / floor time, "data_share" the part of the load
// spent reading (the rest is the mirror), "close_x_floor" the time of
// releasing the session and the data / floor time. Open/<n> does the same
// through the entry points a viewer calls (LoadFromXml, which also checks
// the object graph and reads the document once as a session would, then
// CreateSession); its "cpu_x_floor" is the processor time the process
// spent on the open, on every thread, / floor time. TinyXml2Parse/<n> is
// the floor alone. Mirror/<n> times the mirror alone (a new session over
// data loaded once, untimed), beside the same floor: "cpu_ms" and
// "best_cpu_ms" the mean and the least processor time of the mirroring
// thread per iteration.
//
// PeakMemory/<n> runs the load, and the floor, each in a child process of
// its own and reports their peak resident memory above what the child
// started with (getrusage): "peak_MB" for the load (the parsed XML and the
// data while reading, the data and the session once mirrored), "open_MB"
// for the entry points, "floor_MB" for tinyxml2's DOM of the same text,
// "x_floor" and "open_x_floor" the ratios.
//
// Run: build/bench/zdom2/zdom2_bench [--benchmark_filter=XmlLoad/10000/1]

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/xml/XmlReader.h"

namespace {

std::string Transform(int i)
{
    return "<localToWorld><transform2D x=\"" + std::to_string(i * 13 % 5000) + ".25\" y=\"" +
           std::to_string(i * 7 % 3000) + ".5\" scale=\"0.75\" rotation=\"0.125\"/></localToWorld>";
}

std::string Common(int i)
{
    return "<id><string value=\"obj" + std::to_string(i) + "\"/></id>" + Transform(i) +
           "<styleClasses><array><token value=\"c" + std::to_string(i % 7) + "\"/></array></styleClasses>";
}

std::string Object(int i)
{
    const std::string n = std::to_string(i);
    switch (i % 6) {
    case 0:
        return "<zRectangleFrame>" + Common(i) + "<width><double value=\"400\"/></width><height><double value=\"300\"/></height>"
               "<children><array><ref value=\"obj" + std::to_string(i + 1) + "\"/><ref value=\"obj" + std::to_string(i + 2) +
               "\"/></array></children></zRectangleFrame>";
    case 1:
        return "<zShape>" + Common(i) + "<shapeType><xEnum type=\"shapeType\" value=\"oval\"/></shapeType>"
               "<width><double value=\"80\"/></width><height><double value=\"80\"/></height></zShape>";
    case 2:
        return "<zImage>" + Common(i) + "<offlineAssetId><string value=\"img" + n + "\"/></offlineAssetId>"
               "<width><double value=\"640\"/></width><height><double value=\"480\"/></height>"
               "<mask><nothing/></mask></zImage>";
    case 3:
        return "<zText>" + Common(i) + "<text><text><p align=\"center\"><span size=\"24\" color=\"3355443\">Title " + n +
               "</span></p><p><span>Body text of object " + n + ", a line long enough to wrap.</span></p>"
               "<width>520</width></text></text></zText>";
    case 4:
        return "<zArrow>" + Common(i) + "<connectorHead><connectorEnd><target><ref value=\"obj" + std::to_string(i - 1) +
               "\"/></target></connectorEnd></connectorHead><arcHeight><double value=\"0.2\"/></arcHeight></zArrow>";
    default:
        return "<zPencil>" + Common(i) + "<points><array><point value=\"0 0\"/><point value=\"10 4\"/><point value=\"20 9\"/>"
               "<point value=\"30 15\"/></array></points></zPencil>";
    }
}

std::string Document(int objects)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zavra version=\"2\"><zObjects><array>";
    for (int i = 0; i < objects; ++i)
        text += Object(i);
    text += "</array></zObjects><path><array>";
    for (int i = 0; i < objects; i += 10)
        text += "<flyToObject><target><ref value=\"obj" + std::to_string(i) + "\"/></target></flyToObject>";
    return text + "</array></path></zavra>";
}

// A document as an editor writes one out: indented two spaces a level,
// one element per line, ten kinds of canvas object with rich text of
// several styled runs, and a style sheet of declarations and font classes
// that the objects' style classes select.
class WrittenDocument {
public:
    explicit WrittenDocument(int objects)
    {
        Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        Open(0, "zavra version=\"2\"");
        Style();
        Open(1, "zObjects");
        Open(2, "array");
        for (int i = 0; i < objects; ++i)
            Object(i);
        Close(2, "array");
        Close(1, "zObjects");
        Open(1, "path");
        Open(2, "array");
        for (int i = 0; i < objects; i += 10) {
            Open(3, "flyToObject");
            Line(4, "<target><ref value=\"obj" + std::to_string(i) + "\"/></target>");
            if (i % 30 == 0) {
                Open(4, "actions");
                Open(5, "array");
                Open(6, "fadeInObject");
                Line(7, "<target><ref value=\"obj" + std::to_string(i + 1) + "\"/></target>");
                Close(6, "fadeInObject");
                Close(5, "array");
                Close(4, "actions");
            }
            Close(3, "flyToObject");
        }
        Close(2, "array");
        Close(1, "path");
        Close(0, "zavra");
    }
    const std::string& Text() const { return text_; }

private:
    void Line(int depth, const std::string& line)
    {
        text_.append(static_cast<size_t>(depth) * 2, ' ');
        text_ += line;
        text_ += '\n';
    }
    void Open(int depth, const std::string& tag) { Line(depth, "<" + tag + ">"); }
    void Close(int depth, const std::string& tag) { Line(depth, "</" + tag + ">"); }
    void Value(int depth, const std::string& field, const std::string& value)
    {
        Line(depth, "<" + field + ">" + value + "</" + field + ">");
    }
    void Double(int depth, const std::string& field, double value)
    {
        char number[32];
        std::snprintf(number, sizeof number, "%g", value);
        Value(depth, field, std::string("<double value=\"") + number + "\"/>");
    }

    void Style()
    {
        static const char* const kinds[] = {"zRectangleFrame", "zCircleFrame", "zShape", "zCircle", "zImage",
                                            "zText", "zArrow", "zLine", "zPencil", "zVideo"};
        Open(1, "documentStyle");
        Open(2, "documentStyle");
        Open(3, "fontClasses");
        Open(4, "array");
        for (int c = 0; c < 4; ++c) {
            Open(5, "fontClass");
            Value(6, "name", "<string value=\"font" + std::to_string(c) + "\"/>");
            Value(6, "fontFamily", "<string value=\"Family" + std::to_string(c) + "\"/>");
            Value(6, "fontWeight", c % 2 ? "<fontWeight value=\"bold\"/>" : "<fontWeight value=\"normal\"/>");
            Close(5, "fontClass");
        }
        Close(4, "array");
        Close(3, "fontClasses");
        Open(3, "styleDeclarations");
        Open(4, "array");
        for (const char* kind : kinds) {
            for (int c = 0; c < 7; ++c) {
                Open(5, "styleDeclaration");
                Value(6, "styleSelector",
                      std::string("<simpleSelector value=\"") + kind + ".c" + std::to_string(c) + "\"/>");
                Open(6, "styleBlock");
                Open(7, "styleBlock");
                Double(8, "alpha", 0.5 + c * 0.05);
                Value(8, "color", "<color value=\"#" + std::string(c % 2 ? "FF8000" : "2060C0") + "\"/>");
                Value(8, "fillType", c % 3 ? "<fillType value=\"solid\"/>" : "<fillType value=\"radial\"/>");
                Double(8, "thickness", 1 + c);
                Close(7, "styleBlock");
                Close(6, "styleBlock");
                Close(5, "styleDeclaration");
            }
        }
        Close(4, "array");
        Close(3, "styleDeclarations");
        Close(2, "documentStyle");
        Close(1, "documentStyle");
    }

    void Common(int i)
    {
        Value(4, "id", "<string value=\"obj" + std::to_string(i) + "\"/>");
        Value(4, "localToWorld", "<transform2D x=\"" + std::to_string(i * 13 % 5000) + ".25\" y=\"" +
                                     std::to_string(i * 7 % 3000) + ".5\" scale=\"0.75\" rotation=\"0.125\"/>");
        Open(4, "styleClasses");
        Open(5, "array");
        Line(6, "<token value=\"c" + std::to_string(i % 7) + "\"/>");
        Close(5, "array");
        Close(4, "styleClasses");
    }

    void Points(int i)
    {
        Open(4, "points");
        Open(5, "array");
        for (int p = 0; p < 6; ++p)
            Line(6, "<point value=\"" + std::to_string(p * 10) + " " + std::to_string((p * p + i) % 40) + "\"/>");
        Close(5, "array");
        Close(4, "points");
    }

    void Connector(int i, const char* end)
    {
        Open(4, end);
        Open(5, "connectorEnd");
        Line(6, "<target><ref value=\"obj" + std::to_string(i > 0 ? i - 1 : 1) + "\"/></target>");
        Close(5, "connectorEnd");
        Close(4, end);
    }

    void Object(int i)
    {
        const std::string n = std::to_string(i);
        switch (i % 10) {
        case 0:
            Open(3, "zRectangleFrame");
            Common(i);
            Double(4, "width", 400);
            Double(4, "height", 300);
            Open(4, "children");
            Open(5, "array");
            Line(6, "<ref value=\"obj" + std::to_string(i + 1) + "\"/>");
            Line(6, "<ref value=\"obj" + std::to_string(i + 2) + "\"/>");
            Close(5, "array");
            Close(4, "children");
            Close(3, "zRectangleFrame");
            break;
        case 1:
            Open(3, "zCircleFrame");
            Common(i);
            Double(4, "width", 320);
            Close(3, "zCircleFrame");
            break;
        case 2:
            Open(3, "zShape");
            Common(i);
            Value(4, "shapeType", "<xEnum type=\"shapeType\" value=\"triangle\"/>");
            Double(4, "width", 80);
            Double(4, "height", 60);
            Close(3, "zShape");
            break;
        case 3:
            Open(3, "zCircle");
            Common(i);
            Double(4, "radius", 35.5);
            Close(3, "zCircle");
            break;
        case 4:
            Open(3, "zImage");
            Common(i);
            Value(4, "offlineAssetId", "<string value=\"img" + n + "\"/>");
            Value(4, "assetSourceFilename", "<string value=\"photo" + n + ".jpg\"/>");
            Double(4, "width", 640);
            Double(4, "height", 480);
            Value(4, "mask", "<rectangle x=\"0\" y=\"0\" w=\"640\" h=\"480\"/>");
            Close(3, "zImage");
            break;
        case 5:
            Open(3, "zText");
            Common(i);
            Open(4, "text");
            Open(5, "text");
            Line(6, "<p align=\"center\"><span size=\"32\" color=\"3355443\" weight=\"bold\">Title " + n +
                        "</span></p>");
            Line(6, "<p><span size=\"16\">Body text of object " + n +
                        ", </span><span size=\"16\" style=\"italic\">a phrase in italics</span>"
                        "<span size=\"16\"> and a line long enough to wrap.</span></p>");
            Line(6, "<p listType=\"bullet\" indent=\"1\"><span size=\"14\" underline=\"1\">A point &amp; its "
                    "detail</span></p>");
            Line(6, "<width>520</width>");
            Close(5, "text");
            Close(4, "text");
            Close(3, "zText");
            break;
        case 6:
            Open(3, "zArrow");
            Common(i);
            Connector(i, "connectorHead");
            Connector(i + 2, "connectorTail");
            Double(4, "arcHeight", 0.2);
            Close(3, "zArrow");
            break;
        case 7:
            Open(3, "zLine");
            Common(i);
            Connector(i, "connectorTail");
            Double(4, "startEndDistance", 120);
            Close(3, "zLine");
            break;
        case 8:
            Open(3, "zPencil");
            Common(i);
            Points(i);
            Close(3, "zPencil");
            break;
        default:
            Open(3, "zVideo");
            Common(i);
            Value(4, "offlineAssetId", "<string value=\"vid" + n + "\"/>");
            Value(4, "assetSourceFilename", "<string value=\"clip" + n + ".mp4\"/>");
            Value(4, "videoType", "<string value=\"mp4\"/>");
            Close(3, "zVideo");
            break;
        }
    }

    std::string text_;
};

// Kinds of input: 0 the compact generated document, 1 the written one.
const std::string& DocumentOf(int objects, int kind = 0)
{
    static std::map<std::pair<int, int>, std::string> documents;
    auto found = documents.find({objects, kind});
    if (found == documents.end())
        found = documents.emplace(std::make_pair(objects, kind), kind == 0 ? Document(objects) : WrittenDocument(objects).Text())
                    .first;
    return found->second;
}

double Seconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Processor time of the whole process so far, every thread's.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ParseOnce(const std::string& text)
{
    const auto start = std::chrono::steady_clock::now();
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        std::abort();
    benchmark::DoNotOptimize(document.RootElement());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TinyXml2Parse(benchmark::State& state)
{
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        ParseOnce(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Runs the floor untimed before the work of an iteration on every other
// iteration and after it on the others, adding its time to floor.
class AlternatingFloor {
public:
    AlternatingFloor(benchmark::State& state, const std::string& text, double& floor)
        : state_(state), text_(text), floor_(floor)
    {
    }
    void Before() { Run(iteration_ % 2 == 0); }
    void After() { Run(iteration_++ % 2 == 1); }

private:
    void Run(bool now)
    {
        if (!now)
            return;
        state_.PauseTiming();
        floor_ += ParseOnce(text_);
        state_.ResumeTiming();
    }
    benchmark::State& state_;
    const std::string& text_;
    double& floor_;
    uint64_t iteration_ = 0;
};

void LoadAndClose(const std::string& text)
{
    auto root = zdom2::XmlReader::LoadFromString(text);
    zdom2::SessionImpl session;
    benchmark::DoNotOptimize(zdom2::MirrorZavra(session, zdom2::Time(0), *root));
}

void OpenAndClose(const std::string& text)
{
    zdom2::shared_ptr<zdom2::IZavra> document;
    if (zdom2::LoadFromXml(text, document).code != 0)
        std::abort();
    benchmark::DoNotOptimize(zdom2::CreateSession(*document, [](zdom2::Session&) {}));
}

void XmlLoad(benchmark::State& state)
{
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    LoadAndClose(text);
    ParseOnce(text);
    double load = 0, read = 0, close = 0, floor = 0;
    AlternatingFloor floorRun(state, text, floor);
    for (auto _ : state) {
        floorRun.Before();
        const auto start = std::chrono::steady_clock::now();
        auto root = zdom2::XmlReader::LoadFromString(text);
        const auto readEnd = std::chrono::steady_clock::now();
        auto session = std::make_unique<zdom2::SessionImpl>();
        zdom2::shared_ptr<zdom2::XTypeRecord> mirrored = zdom2::MirrorZavra(*session, zdom2::Time(0), *root);
        benchmark::DoNotOptimize(mirrored);
        const auto end = std::chrono::steady_clock::now();
        mirrored.reset();
        session.reset();
        root.reset();
        const auto closed = std::chrono::steady_clock::now();
        load += Seconds(start, end);
        read += Seconds(start, readEnd);
        close += Seconds(end, closed);
        floorRun.After();
    }
    state.counters["x_floor"] = load / floor;
    state.counters["read_x_floor"] = read / floor;
    state.counters["data_share"] = read / load;
    state.counters["close_x_floor"] = close / floor;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Open(benchmark::State& state)
{
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OpenAndClose(text);
    ParseOnce(text);
    double open = 0, cpu = 0, close = 0, floor = 0;
    AlternatingFloor floorRun(state, text, floor);
    for (auto _ : state) {
        floorRun.Before();
        const double cpuStart = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        zdom2::shared_ptr<zdom2::IZavra> document;
        if (zdom2::LoadFromXml(text, document).code != 0)
            std::abort();
        zdom2::shared_ptr<zdom2::Session> session = zdom2::CreateSession(*document, [](zdom2::Session&) {});
        const auto end = std::chrono::steady_clock::now();
        cpu += ProcessSeconds() - cpuStart;
        session.reset();
        document.reset();
        const auto closed = std::chrono::steady_clock::now();
        open += Seconds(start, end);
        close += Seconds(end, closed);
        floorRun.After();
    }
    state.counters["x_floor"] = open / floor;
    state.counters["cpu_x_floor"] = cpu / floor;
    state.counters["close_x_floor"] = close / floor;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Mirror(benchmark::State& state)
{
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto root = zdom2::XmlReader::LoadFromString(text);
    LoadAndClose(text);
    ParseOnce(text);
    double mirror = 0, cpu = 0, best = 1e9, floor = 0;
    AlternatingFloor floorRun(state, text, floor);
    for (auto _ : state) {
        floorRun.Before();
        auto session = std::make_unique<zdom2::SessionImpl>();
        const double cpuStart = ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        zdom2::shared_ptr<zdom2::XTypeRecord> mirrored = zdom2::MirrorZavra(*session, zdom2::Time(0), *root);
        benchmark::DoNotOptimize(mirrored);
        const auto end = std::chrono::steady_clock::now();
        const double used = ThreadSeconds() - cpuStart;
        state.PauseTiming();
        mirrored.reset();
        session.reset();
        state.ResumeTiming();
        cpu += used;
        best = std::min(best, used);
        mirror += Seconds(start, end);
        floorRun.After();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_floor"] = mirror / floor;
    state.counters["cpu_ms"] = cpu / n * 1e3;
    state.counters["best_cpu_ms"] = best * 1e3;
}

// A line "<key>: <n> kB" of /proc/self/status, in bytes (-1 without it).
double StatusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        double kilobytes = 0;
        if (name == key + ":" && status >> kilobytes)
            return kilobytes * 1024.0;
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

// Runs work in a child process; its peak resident memory above what it
// held when it started, in bytes (-1 when the child failed). The child
// first hands the free memory of the parent's heap back to the system, so
// that the work cannot reuse pages already counted, and restarts the
// kernel's peak count from there.
template <typename Work>
double ChildPeakBytes(const Work& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = StatusBytes("VmRSS");
        work();
        const double peak = StatusBytes("VmHWM") - before;
        const bool written = write(channel[1], &peak, sizeof peak) == static_cast<ssize_t>(sizeof peak);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    double peak = -1;
    if (child < 0 || read(channel[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak))
        peak = -1;
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return peak;
}

void PeakMemory(benchmark::State& state)
{
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double load = 0, open = 0, floor = 0;
    for (auto _ : state) {
        load = ChildPeakBytes([&text] { LoadAndClose(text); });
        open = ChildPeakBytes([&text] { OpenAndClose(text); });
        floor = ChildPeakBytes([&text] { ParseOnce(text); });
    }
    state.counters["peak_MB"] = load / 1e6;
    state.counters["open_MB"] = open / 1e6;
    state.counters["floor_MB"] = floor / 1e6;
    state.counters["x_floor"] = load / floor;
    state.counters["open_x_floor"] = open / floor;
}

// glibc returns large freed blocks to the kernel after each iteration by
// thresholds that move with the first frees, and the pages then fault in
// again one by one (slowly, on a virtual machine) in the next: fixed
// thresholds keep the heap, as a long-running viewer does, for the floor
// and the load alike.
const bool kHeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

BENCHMARK(TinyXml2Parse)->ArgsProduct({{1000, 10000, 50000, 200000}, {0, 1}})->Unit(benchmark::kMillisecond);
// A ratio of two timings that a busy machine stretches by bursts: each
// runs for seconds, and the large documents, which take seconds each, an
// even number of iterations, so that the floor goes first as often as
// second.
BENCHMARK(XmlLoad)->ArgsProduct({{1000, 10000}, {0, 1}})->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlLoad)->ArgsProduct({{50000}, {0, 1}})->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlLoad)->ArgsProduct({{200000}, {0, 1}})->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(Open)->ArgsProduct({{1000, 10000}, {0, 1}})->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(Open)->ArgsProduct({{50000}, {0, 1}})->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(Open)->ArgsProduct({{200000}, {0, 1}})->Iterations(4)->Unit(benchmark::kMillisecond);
// Each iteration forks two children; one is enough.
BENCHMARK(Mirror)->ArgsProduct({{10000}, {0, 1}})->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakMemory)->ArgsProduct({{1000, 10000, 50000, 200000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
