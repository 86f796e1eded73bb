/*
 * Connects FreeType's stream callbacks to a FileInterface. OpenFontStream measures the file,
 * checks for the marker and picks the matching read callback, so that stream offsets count from
 * the font's first byte either way. The descriptor it allocates carries the handle to the
 * callbacks; whichever comes first, the stream's close function or the deleter, closes the file
 * and frees the descriptor.
 */
#include "text/FontStream.h"

#include <cstring>

namespace zavra::text {

namespace {

// One per open font stream: the implementation that opened the file (not
// owned) and the file's handle (owned until the stream is closed).
struct FontStreamDescriptor {
    FileInterface* fileInterface;
    FileInterface::Handle* handle;
};

FontStreamDescriptor* DescriptorOf(FT_Stream stream) {
    return static_cast<FontStreamDescriptor*>(stream->descriptor.pointer);
}

unsigned long ReadAt(FT_Stream stream, unsigned long position, unsigned char* buffer, unsigned long count) {
    FontStreamDescriptor* descriptor = DescriptorOf(stream);
    if (descriptor == nullptr) {
        return 0;
    }
    // Seeking before each read makes the position left by the marker check or an earlier read
    // irrelevant.
    descriptor->fileInterface->Seek(descriptor->handle, static_cast<long>(position), 0);
    // FreeType passes a zero count to ask for a seek alone, and takes 0 as success then.
    if (count == 0) {
        return 0;
    }
    return descriptor->fileInterface->Read(descriptor->handle, count, buffer);
}

unsigned long FontStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    return ReadAt(stream, offset, buffer, count);
}

unsigned long MarkedFontStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                                   unsigned long count) {
    return ReadAt(stream, offset + kFontFileMarker.size(), buffer, count);
}

void FontStreamClose(FT_Stream stream) {
    FontStreamDescriptor* descriptor = DescriptorOf(stream);
    if (descriptor != nullptr) {
        descriptor->fileInterface->Close(descriptor->handle);
        delete descriptor;
    }
    // The null pointer marks the stream as closed and keeps FontStreamDeleter from closing the
    // handle a second time.
    stream->descriptor.pointer = nullptr;
    stream->size = 0;
    stream->base = nullptr;
}

}  // namespace

bool HasFontFileMarker(FileInterface& files, FileInterface::Handle* handle) {
    uint8_t head[kFontFileMarker.size()] = {};
    if (files.Read(handle, sizeof(head), head) != sizeof(head)) {
        return false;
    }
    return std::memcmp(head, kFontFileMarker.data(), sizeof(head)) == 0;
}

void FontStreamDeleter::operator()(FT_StreamRec* stream) const {
    if (stream->descriptor.pointer != nullptr) {
        FontStreamClose(stream);
    }
    delete stream;
}

FontStreamPtr OpenFontStream(FileInterface& files, const std::string& path) {
    FileInterface::Handle* handle = files.Open(path);
    if (handle == nullptr) {
        return nullptr;
    }
    files.Seek(handle, 0, 2);
    // Font files are far below 2 GiB; a length that does not fit, or a failed
    // Tell, ends the attempt instead of giving FreeType a bogus size.
    const long length = files.Tell(handle);
    // HasFontFileMarker reads from the current position, so the file must be back at its start.
    files.Seek(handle, 0, 0);
    if (length < 0 || length > INT32_MAX) {
        files.Close(handle);
        return nullptr;
    }

    FontStreamPtr stream(new FT_StreamRec{});
    if (HasFontFileMarker(files, handle)) {
        // A 1016-byte file with the marker gets size 1000, and stream offset 0 reads file byte 16.
        stream->size = static_cast<unsigned long>(length) - kFontFileMarker.size();
        stream->read = MarkedFontStreamRead;
    } else {
        stream->size = static_cast<unsigned long>(length);
        stream->read = FontStreamRead;
    }
    stream->close = FontStreamClose;
    stream->descriptor.pointer = new FontStreamDescriptor{&files, handle};
    return stream;
}

std::unique_ptr<unsigned char[]> ReadFontStream(FT_StreamRec& stream) {
    if (stream.size == 0 || stream.read == nullptr) {
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[stream.size]);
    for (unsigned long done = 0; done < stream.size;) {
        const unsigned long got = stream.read(&stream, done, bytes.get() + done, stream.size - done);
        // Short reads are continued: with 1000 bytes, a first read of 600 is followed by one for
        // 400 at offset 600. A read of 0 would repeat forever and a count above the remainder
        // would carry done past the size, so both give null.
        if (got == 0 || got > stream.size - done) {
            return nullptr;
        }
        done += got;
    }
    return bytes;
}

}  // namespace zavra::text
