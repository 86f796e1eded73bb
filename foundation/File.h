#pragma once
// An open file. FileSystem::Open hands these out; FileStream reads through
// one. FileStd is the C library's buffered file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zavra {

// Open modes of FileSystem::Open and FileStd::Open.
enum FileMode : int32_t {
    kFileRead = 0,    // "rb"
    kFileWrite = 1,   // "w+b": created or truncated
    kFileAppend = 2,  // "a+b"
};

class File {
public:
    virtual ~File() = default;
    // Returns the count read.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Returns the count written.
    virtual int32_t Write(const void* data, int32_t count) = 0;
    // -1 when the size cannot be found.
    virtual int64_t Size() = 0;
    virtual int64_t Tell() = 0;
    // Origins as the C library's: 0 start, 1 current, 2 end plus offset.
    // Returns the new position, or -1 when the seek fails.
    virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
    virtual void Flush() = 0;
};

class FileStd final : public File {
public:
    // Opens an absolute path in one of the FileMode modes; null when the open
    // fails or the mode is unknown. Reading opens only a regular file and
    // never waits (OpenRegularFile); anything else is refused with a log line
    // naming the file and what it is.
    static std::unique_ptr<FileStd> Open(const std::string& path, int32_t mode);

    explicit FileStd(std::FILE* handle);
    ~FileStd() override;
    FileStd(const FileStd&) = delete;
    FileStd& operator=(const FileStd&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* data, int32_t count) override;
    int64_t Size() override;
    int64_t Tell() override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    void Flush() override;

private:
    std::FILE* handle_;
};

}  // namespace zavra
