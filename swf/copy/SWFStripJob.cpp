/*
 * Strips tags from a file in place by walking it with StripTags up to three times. Run first
 * counts the listed tags without an output and stops if there are none. WriteCopy then makes the
 * stripped copy, and CopyIsComplete reopens that copy and checks its size, its inflated length and
 * its tags. Only a positive count that survives all of this leads to the rename. The remaining
 * functions connect Run to the job system and its byte form.
 */
#include "swf/copy/SWFStripJob.h"

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "swf/copy/CoreStreamAdapters.h"
#include "swf/copy/TagCopier.h"
#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/ZStreamReader.h"

#include <cstring>
#include <memory>

namespace zavra::render {

namespace {

using ReaderAdapter = xvg::CoreReaderAdapter<File>;
using WriterAdapter = xvg::CoreWriterAdapter<File>;

constexpr int32_t kFileHeaderSize = 8;

// Inflates the whole body of a compressed copy: complete when the zlib
// stream ends cleanly and holds the length its header gives.
bool BodyIsComplete(File& file) {
    ReaderAdapter reader(&file);
    ::xvg::BufferedStreamReader buffered(&reader);
    ::xvg::swf::SwfFileHeader header;
    // StripTags writes its copies compressed, so any other signature means the copy is damaged.
    if (::xvg::swf::ReadFileHeader(buffered, header) != 0 || header.compression != 'C') return false;
    ::xvg::ZStreamReader inflater(&buffered);
    int64_t inflated = 0;
    for (int32_t got; (got = inflater.Read(nullptr, ::xvg::BufferedStreamReader::kBlockSize)) > 0;) inflated += got;
    // The length field counts the uncompressed file with its 8 header bytes: a body of 1000 bytes
    // needs a length of 1008.
    return inflater.HasEnded() && inflated + kFileHeaderSize == header.length;
}

// Reads the closed copy back: every byte written is on disk, the
// compressed body is whole, and its tags walk to END without a listed one.
bool CopyIsComplete(const Path& tmp, int64_t bytesWritten, std::span<const uint16_t> codes) {
    std::unique_ptr<File> file = GetFileSystem().Open(tmp, kFileRead);
    if (!file || file->Size() != bytesWritten || !BodyIsComplete(*file)) return false;
    // BodyIsComplete has read through the file, and the tag walk must begin at the signature.
    if (file->Seek(0, 0) != 0) return false;
    ReaderAdapter reader(file.get());
    // Without an output StripTags only counts, so 0 means END was reached with no listed tag left;
    // a positive count or an error both fail.
    return ::xvg::swf::StripTags(&reader, nullptr, codes) == 0;
}

// Writes the stripped copy into `tmp`; the copier's count or a failure.
int32_t WriteCopy(File& input, const Path& tmp, std::span<const uint16_t> codes) {
    int64_t bytesWritten = 0;
    int32_t count = 0;
    {
        std::unique_ptr<File> output = GetFileSystem().Open(tmp, kFileWrite);
        if (!output) {
            Log(kLogError, kLogTagCore, StringFormat("Could not open output file %s", tmp.GetString()));
            return kStripCannotOpenOutput;
        }
        ReaderAdapter reader(&input);
        WriterAdapter writer(output.get());
        count = ::xvg::swf::StripTags(&reader, &writer, codes);
        output->Flush();
        // The extent is used rather than the position, because StripTags ends by going back to
        // rewrite the length field, which leaves the position at 8.
        bytesWritten = writer.GetExtent();
    }  // closed here, so that the check below reads what reached the disk
    // Run has already counted at least one listed tag, so 0 here means the two walks disagree and
    // the copy is refused. Negative copier codes pass through.
    if (count <= 0) return count < 0 ? count : kStripIncomplete;
    return CopyIsComplete(tmp, bytesWritten, codes) ? count : kStripIncomplete;
}

}  // namespace

int32_t SWFStripJob::Run(const Path& swf, std::span<const uint16_t> codes) {
    FileSystem& files = GetFileSystem();
    std::unique_ptr<File> input = files.Open(swf, kFileRead);
    if (!input) {
        Log(kLogError, kLogTagCore, StringFormat("Could not open %s", swf.GetString()));
        return kStripCannotOpen;
    }
    ReaderAdapter reader(input.get());
    const int32_t found = ::xvg::swf::StripTags(&reader, nullptr, codes);
    if (found == 0) return 0;
    if (found < 0) {
        Log(kLogError, kLogTagCore, StringFormat("Could not parse %s (code: %d)", swf.GetString(), found));
        return found;
    }
    Log(kLogInfo, kLogTagCore, StringFormat("Stripping tags from swf: %s", swf.GetString()));

    Path tmp = swf;
    tmp.ChangeExtension("tmp");
    // The counting walk moved the input, so it must be rewound before the copy is made from it.
    int32_t result = input->Seek(0, 0) == 0 ? WriteCopy(*input, tmp, codes) : kStripCannotOpen;
    if (result > 0 && !files.Rename(tmp, swf)) result = kStripRenameFailed;
    if (result == kStripCannotOpenOutput) return result;  // logged; no file was made
    if (result <= 0) {
        files.Remove(tmp);
        Log(kLogError, kLogTagCore, StringFormat("Could not strip swf: %s (error: %d)", swf.GetString(), result));
        return result;
    }
    std::unique_ptr<File> saved = files.Open(swf, kFileRead);
    // The size serves the log line only; if the file cannot be reopened it reads -1 and the result
    // stays a success.
    const int64_t size = saved ? saved->Size() : -1;
    Log(kLogInfo, kLogTagCore,
        StringFormat("Saved swf: %s (%d bytes, %d tags stripped)", swf.GetString(), size, result));
    return result;
}

SWFStripJob::Result SWFStripJob::Execute(int32_t, Input input) { return Run(input.swf, kSwfStripTags); }

int32_t SWFStripJob::GetInputSize(const Input& input) {
    return static_cast<int32_t>(2 * sizeof(int32_t) + input.swf.GetString().size());
}

bool SWFStripJob::WriteInput(MemoryStream& stream, const Input& input) {
    const int32_t wrote = stream.WriteInt32(static_cast<int32_t>(input.swf.GetRoot()));
    // WriteString's count includes its 4-byte length, so a 7-byte path must give 11, which is the
    // full size of 15 less the root.
    return wrote == 4 && stream.WriteString(input.swf.GetCString()) == GetInputSize(input) - 4;
}

SWFStripJob::Result SWFStripJob::ReadResult(const void* bytes, int32_t length) {
    if (!bytes || length != static_cast<int32_t>(sizeof(int32_t))) return kStripFailed;
    int32_t result = 0;
    // Copied rather than cast, since the bytes need not be aligned for an int32.
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

}  // namespace zavra::render
