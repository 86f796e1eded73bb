// Feeds arbitrary bytes to the SWF loader as a whole file: conversion of
// shapes, fonts, texts, sprites and bitmaps (written into a scratch cache
// folder), then the job result's byte form of what it converted, which must
// read back; then every bitmap the movie player keeps of the same bytes,
// decoded in memory as its drawer decodes it. The seeds in
// tests/entities/fuzz/seeds/ are SWF files made by the loader tests
// (SWFLoaderFuzzSeeds_test.cpp).
//
// Built as every fuzz target is (cmake/ZavraFuzz.cmake), run for example as
//   build-fuzz/tests/entities/swf_loader_fuzz -max_total_time=600 -timeout=10 CORPUS_FOLDER tests/entities/fuzz/seeds
#include "entities/xvg/SWFBitmapExport.h"
#include "entities/xvg/SWFLoader.h"
#include "entities/xvg/XVGLoaderJob.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "swf/player/MovieDefinition.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every root of the file system (the cache the loader writes into among
// them) in the process's scratch folder, removed when the process ends:
// nothing is made in the user's own folders.
struct Scratch {
    Scratch() {
        const char* names[] = {"app", "resources", "documents", "appdata", "cache", "temp"};
        zavra::EngineInitParams params;
        for (size_t i = 0; i < 6; ++i) {
            params.rootPaths[i] = (zavra::fuzz::ScratchFolder() / names[i]).string();
            std::filesystem::create_directories(params.rootPaths[i]);
        }
        zavra::GetFileSystem().Init(params);
        zavra::fuzz::SilenceLog();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    zavra::MemoryStream stream(data, static_cast<int32_t>(size));
    zavra::xvg::SWFLoader loader;
    zavra::xvg::XVGLoaderJobResult result;
    result.errorCode = loader.Load(stream);
    if (result.errorCode == zavra::xvg::kSWFLoadConverted) {
        result.unsupported = !zavra::xvg::SWFLoader::LogUnsupported(loader.GetUnsupportedReport());
        zavra::xvg::XVGContent& content = loader.GetOutput();
        result.bounds = zavra::xvg::GetPlacedBounds(content);
        result.shapes = std::move(content.shapes);
        result.fonts = std::move(content.fonts);
        result.texts = std::move(content.texts);
        result.images = std::move(content.images);
        result.placements = std::move(content.placements);
    }
    const uint8_t* bytes = result.Serialize();
    const zavra::xvg::XVGLoaderJobResult copy = zavra::xvg::XVGLoaderJobResult::Deserialize(bytes, result.GetSerializedSize());
    if (copy.errorCode != result.errorCode || copy.placements.size() != result.placements.size()) std::abort();

    xvg::player::MovieDefinition movie("fuzz.swf");
    movie.LoadBytes(std::vector<uint8_t>(data, data + size));
    for (const auto& [id, kept] : movie.GetBitmaps()) {
        xvg::player::BitmapBody body(kept);
        zavra::render::ImageBufferPtr image = zavra::xvg::SWFDecodeBitmap(*kept.tag, body.Window(), movie.GetJpegTables());
        if (image && (image->width <= 0 || image->height <= 0)) std::abort();
    }
    return 0;
}
