#pragma once
// The package's metadata, read from "zavra.json" in the package folder at
// start-up: who exported it and under which ids, its title, and whether it
// has voice-over and background music. Start-up names the package's folders
// after its export id; the window controller reads the title and the two
// flags; telemetry reads the ids. Immutable once made; any thread.
//
// The export id becomes a folder name under the user's data, cache and
// temporary folders, so only an id that names exactly one plain folder is
// taken as the package id (IsSafePackageId); any other id, like a missing or
// unreadable file, gives a fresh random id.

#include <optional>
#include <string>

namespace zavra::shell {

struct ZVPortableZavraMetadata {
    // Absent keys stay absent (null in telemetry).
    std::optional<std::string> exporter;
    std::optional<std::string> exportID;
    std::optional<std::string> localID;
    std::optional<std::string> oid;
    std::optional<std::string> title;
    bool hasVoiceOver = false;
    bool hasBackgroundMusic = false;
};

inline constexpr const char* kMetadataFileName = "zavra.json";

// Reads the metadata file. Empty when the file is missing (`error` left
// empty), is not a regular file of at most 1 MiB (read without blocking;
// `error` says what it is) or is not a JSON object (`error` says why). Text keys that hold
// something else than a text are taken as absent; the flags are true for
// JSON true or a nonzero number.
std::optional<ZVPortableZavraMetadata> LoadMetadataAtPath(const std::string& path, std::string& error);

// True for an id usable as one folder name: not empty, at most 255 bytes,
// not "." or "..", and without "/", "\\" or control characters (NUL among
// them).
bool IsSafePackageId(const std::string& id);

// A new random (version 4) UUID in its canonical upper-case text form.
std::string NewUuidString();

// The package id: the metadata's export id when it is usable, else a fresh
// UUID. Logs why the export id was not taken.
std::string PackageIdFor(const std::optional<ZVPortableZavraMetadata>& metadata);

}  // namespace zavra::shell
