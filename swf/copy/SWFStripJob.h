#pragma once

// The background job that removes a SWF file's script tags before the file
// is played as a movie: DoAction, DoInitAction, SymbolClass and DoABC. It
// runs on the job system's worker thread (queue 1) and touches only the SWF
// file, its temporary copy and the log.
//
// The original is never put at risk: the stripped copy goes to a temporary
// file beside it ("<name>.tmp"), is read back and checked complete (every
// write reached the disk, the compressed stream finished, the tags walk to
// END), and only then renamed over the original. On any failure the
// original stays as it was, the temporary file is removed, and the result
// is negative. The completion receives the result: the number of tags
// stripped, 0 when there was nothing to strip, or a negative StripResult.
// A cancel after the job started does not stop the file operations; it only
// suppresses the completion. The same file must not be stripped by two jobs
// at once.

#include "foundation/JobSystem.h"
#include "foundation/Path.h"

#include <array>
#include <cstdint>
#include <span>

namespace zavra {
class MemoryStream;
}

namespace zavra::render {

// The tags the strip job removes, in this order: DoAction, DoInitAction,
// SymbolClass, DoABC.
inline constexpr std::array<uint16_t, 4> kSwfStripTags = {12, 59, 76, 82};

// The job kind other job systems use to find the strip job's type.
inline constexpr int32_t kSwfStripJobKind = 7;

// Failures of the strip job besides the copier's codes (-1 not a SWF,
// -2 truncated, -3 LZMA, -4 the copy could not be written).
enum StripResult : int32_t {
    kStripCannotOpen = -5,        // the SWF file could not be opened
    kStripCannotOpenOutput = -6,  // the temporary file could not be created
    kStripIncomplete = -7,        // the copy read back short or damaged
    kStripRenameFailed = -8,      // the copy could not replace the file
    kStripFailed = -9,            // the job stopped on an unexpected error
};

struct SWFStripJob {
    using Input = SWFStripJob;
    using Result = int32_t;

    Path swf;

    // Strips `codes` from the file at `swf` in place; see the file comment.
    static int32_t Run(const Path& swf, std::span<const uint16_t> codes);

    // The job system's side: Run with kSwfStripTags.
    static Result Execute(int32_t id, Input input);
    static Result Failure() { return kStripFailed; }
    // Byte form of the input: int32 root, then the path as an int32 length
    // and its bytes. The result's is one int32.
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    static Result ReadResult(const void* bytes, int32_t length);
};

}  // namespace zavra::render
