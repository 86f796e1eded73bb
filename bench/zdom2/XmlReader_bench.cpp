// Loading a document: its XML text read into the typed data model, and
// that data mirrored into a session (what opening a document does), beside
// the floor, bare tinyxml2 parsing the same text into its DOM.
//
// Inputs: generated documents of 1,000, 10,000 and 50,000 canvas objects,
// cycling through frames, shapes, images, texts, lines and strokes with
// the properties real documents carry (ids, transforms, style classes,
// children, asset names, rich text, points), and one path step per ten
// objects.
//
// XmlLoad/<n> times the whole load and runs the floor in the same
// iterations, interleaved, so a loaded machine slows both alike:
// "x_floor" is load time / floor time, "data_share" the part of the load
// spent reading (the rest is the mirror). TinyXml2Parse/<n> is the floor
// alone.
//
// Run: build/bench/zdom2/zdom2_bench [--benchmark_filter=XmlLoad/10000]

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tinyxml2.h>

#include <chrono>
#include <string>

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

const std::string& DocumentOf(int objects)
{
    static std::string one = Document(1000), ten = Document(10000), fifty = Document(50000);
    return objects == 1000 ? one : objects == 10000 ? ten : fifty;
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
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        ParseOnce(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void XmlLoad(benchmark::State& state)
{
    const std::string& text = DocumentOf(static_cast<int>(state.range(0)));
    double load = 0, read = 0, floor = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto root = zdom2::XmlReader::LoadFromString(text);
        const auto readEnd = std::chrono::steady_clock::now();
        zdom2::SessionImpl session;
        benchmark::DoNotOptimize(zdom2::MirrorZavra(session, zdom2::Time(0), *root));
        const auto end = std::chrono::steady_clock::now();
        load += std::chrono::duration<double>(end - start).count();
        read += std::chrono::duration<double>(readEnd - start).count();
        state.PauseTiming();
        floor += ParseOnce(text);
        state.ResumeTiming();
    }
    state.counters["x_floor"] = load / floor;
    state.counters["read_x_floor"] = read / floor;
    state.counters["data_share"] = read / load;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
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

BENCHMARK(TinyXml2Parse)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlLoad)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
