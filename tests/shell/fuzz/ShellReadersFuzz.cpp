#include "tests/shell/fuzz/ShellReadersFuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/ZVPortableZavraMetadata.h"
#include "shell/ZVService.h"
#include "shell/ZVStructuredLogger.h"
#include "shell/ZVTelemetry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace zavra::test {

namespace {

// The readers of files read from a path: the input goes to a private file
// in the process's scratch folder (removed when the process ends).
std::string WriteTemporary(const std::string& bytes) {
    std::string path = (zavra::fuzz::ScratchFolder() / "input-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return std::string();
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    if (!written) std::remove(path.c_str());
    return written ? path : std::string();
}

}  // namespace

void RunShellReaders(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Whatever is kept of a log is a valid list of records.
    const std::string kept = shell::SalvageRecords(bytes);
    if (!kept.empty() && shell::SalvageRecords(kept) != kept) std::abort();

    const shell::ZVServiceTokenReply reply = shell::ParseServiceToken(bytes, 0.0);
    if (reply.token && !shell::IsAllowedServiceUrl(*reply.token->url)) std::abort();

    const std::string path = WriteTemporary(bytes);
    if (path.empty()) return;
    std::string error;
    const auto metadata = shell::LoadMetadataAtPath(path, error);
    const std::string id = shell::PackageIdFor(metadata);
    if (!shell::IsSafePackageId(id)) std::abort();
    shell::ZVTelemetrySettings::Load(path).TokenEndpoint();
    std::remove(path.c_str());
}

}  // namespace zavra::test
