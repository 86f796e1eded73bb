// Feeds arbitrary bytes to the byte forms of shape levels: the tessellation
// job's input (scale and shape) and its result (the level's mesh and batches),
// which travel between the frame thread and the worker. The first byte picks
// the way in:
//   0: the rest is a job input, read with TessellatorJob::ReadInput
//   1: the rest is a job result, read with TessellatorJob::ReadResult
//   2: the rest draws a small shape (commands and 16-bit coordinates), which
//      is tessellated; its input and result are written and read back, so
//      the readers also meet well-formed bytes. With ZAVRA_FUZZ_SAVE_FORMS
//      set to a folder, those forms are saved there as seeds for 0 and 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/MemoryStream.h"
#include "render/shapes/FillStyle.h"
#include "render/shapes/StrokeStyle.h"
#include "render/shapes/TessellatorJob.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using zavra::render::TessellatorJob;

// A cap that keeps one input fast; hostile sizes are the readers' concern.
constexpr size_t kMaxCommands = 48;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    double Coordinate() { return static_cast<int16_t>(Byte() | (Byte() << 8)) / 8.0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

zavra::render::Shape2D DrawShape(Reader& in) {
    zavra::render::Shape2D shape;
    for (size_t i = 0; i < kMaxCommands && !in.Done(); ++i) {
        switch (in.Byte() % 8) {
            case 0: shape.MoveTo(in.Coordinate(), in.Coordinate()); break;
            case 1: shape.LineTo(in.Coordinate(), in.Coordinate()); break;
            case 2: shape.QuadTo(in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()); break;
            case 3:
                shape.CubicTo(in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate(),
                              in.Coordinate());
                break;
            case 4: shape.ClosePath(); break;
            case 5:
                shape.BeginFill(zavra::render::FillStyle(zavra::Color(in.Byte() / 255.0f, 0.5f, 0.5f, 1.0f)));
                break;
            case 6: shape.BeginStroke(zavra::render::StrokeStyle(zavra::Color(0, 0, 0, 1), in.Byte() / 16.0)); break;
            default: shape.AddRectangle(in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()); break;
        }
    }
    return shape;
}

void Save(const char* kind, uint8_t mode, const uint8_t* bytes, size_t size) {
    const char* folder = std::getenv("ZAVRA_FUZZ_SAVE_FORMS");
    if (folder == nullptr) return;
    static int counter = 0;
    std::ofstream file(std::string(folder) + "/" + kind + "-" + std::to_string(counter++), std::ios::binary);
    file.put(static_cast<char>(mode));
    file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void RoundTrip(const uint8_t* data, size_t size) {
    Reader in(data, size);
    TessellatorJob::Input input;
    input.scale = 0.25f + in.Byte() / 16.0f;
    input.shape = DrawShape(in);
    zavra::MemoryStream written(TessellatorJob::GetInputSize(input), 0);
    if (!TessellatorJob::WriteInput(written, input)) std::abort();  // a shape too large for its own form
    const auto length = static_cast<int32_t>(written.Tell());
    Save("input", 0, written.GetData(), static_cast<size_t>(length));
    TessellatorJob::Input readBack;
    if (!TessellatorJob::ReadInput(written.GetData(), length, readBack)) std::abort();  // its own form
    TessellatorJob::Result result = TessellatorJob::Execute(1, std::move(readBack));
    const zavra::MemoryStream* form = result.Serialize();
    if (form == nullptr) return;
    const auto formLength = static_cast<int32_t>(result.SerializedSize());
    Save("result", 1, form->GetData(), static_cast<size_t>(formLength));
    TessellatorJob::ReadResult(form->GetData(), formLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    zavra::fuzz::ModeAndRest input;
    if (!zavra::fuzz::SplitMode(data, size, input)) return 0;
    switch (input.mode % 3) {
        case 0: {
            TessellatorJob::Input job;
            TessellatorJob::ReadInput(input.rest, input.length, job);
            break;
        }
        case 1:
            TessellatorJob::ReadResult(input.rest, input.length);
            break;
        default:
            RoundTrip(input.rest, static_cast<size_t>(input.length));
            break;
    }
    return 0;
}
