#pragma once
// Converts the first frame of one SWF file into XVGContent: vector shapes by
// character id, fonts with their glyph outlines, static texts, exported
// bitmap files and the placements of the first frame, sprites flattened. It
// also reports every tag kind and tag feature it met (SWFUnsupportedReport);
// the converted-SWF entity draws the content only when LogUnsupported finds
// nothing unsupported, and plays the file as a movie otherwise.
//
// One loader converts one file: construct, Load once, read the report and
// move the content out, destroy. It runs inside the converted-SWF job on the
// job system's worker thread and touches nothing shared but the file system
// (the SWF read, bitmap files written under the cache root). It never throws;
// Load returns a SWFLoadResult. Work is bounded whatever the file holds:
// sprites that place themselves, placements that multiply through nested
// sprites, and shapes of huge edge counts are cut at fixed limits and
// reported as unsupported features.

#include "entities/xvg/SWFUnsupportedReport.h"
#include "entities/xvg/XVGContent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace xvg {
class IStreamReader;
class Stream;
namespace swf {
class Tag;
}
}  // namespace xvg

namespace zavra {
class Stream;
}

namespace zavra::xvg {

enum SWFLoadResult : int32_t {
    kSWFLoadConverted = 0,     // the first END or SHOWFRAME tag was reached
    kSWFLoadFailed = 1,        // the file could not be opened, or a bitmap could not be exported
    kSWFLoadTruncated = 2,     // the data ended before any END or SHOWFRAME tag
    kSWFLoadNotASWF = 3,       // neither "FWS" nor "CWS" ("ZWS" bodies are not decompressed)
};

// Placements a file may expand to, sprites included.
inline constexpr int64_t kMaxSWFPlacements = 1 << 18;
// Drawing commands of the stroked copies the loader bakes for placements
// that do not scale uniformly; past it, placements keep the shared shape.
inline constexpr int64_t kMaxSWFBakedCommands = 1 << 22;

class AbstractSWFLoader {
public:
    class Impl {
    public:
        virtual ~Impl() = default;
        // 0 when the tag was handled or ignored, 1 when the load must stop,
        // 3 when a sprite stopped at a tag it cannot convert.
        virtual int LoadTag(std::unique_ptr<::xvg::swf::Tag> tag, std::unique_ptr<::xvg::Stream> body) = 0;
        // The cache name of the SWF (SWFCacheName): names its bitmap folder
        // and its converted fonts.
        std::string name;
    };

    virtual ~AbstractSWFLoader() = default;

protected:
    explicit AbstractSWFLoader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::unique_ptr<Impl> impl_;
};

class SWFLoaderImpl;

class SWFLoader final : public AbstractSWFLoader {
public:
    SWFLoader();
    ~SWFLoader() override;

    // Opens the file through the file system (logged and kSWFLoadFailed when
    // it cannot be opened) and converts it.
    int32_t Load(const Path& path);
    // Converts from an open stream; the cache name stays as it is.
    int32_t Load(Stream& stream);
    int32_t LoadTags(::xvg::IStreamReader& source);

    const SWFUnsupportedReport& GetUnsupportedReport() const;
    XVGContent& GetOutput();
    const XVGContent& GetOutput() const;

    // Logs the unsupported tags and features of a report at info level;
    // true when there are none (the file is fully supported).
    static bool LogUnsupported(const SWFUnsupportedReport& report);

private:
    SWFLoaderImpl& Get() const;
};

}  // namespace zavra::xvg
