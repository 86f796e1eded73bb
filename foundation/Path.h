#pragma once
// A file path relative to one of the file system's named roots. The string
// uses "/" as separator and is normalised on every construction and string
// assignment: runs of "/" and "\" become one "/", then trailing "/" and then
// trailing "." are removed ("a\\b//c/" -> "a/b/c", "a/b/." -> "a/b/"); a lone
// "/" stays "/". Later edits (Append, extension changes) do not normalise
// again. ".." is kept as text: whether a path may climb is the file system's
// question (StaysInside), asked where a rooted path is resolved.

#include <cstdint>
#include <string>

namespace zavra {

enum class PathRoot : int32_t {
    None = 0,  // the path is used as given, usually absolute
    Current = 1,
    AppRoot = 2,
    Resources = 3,
    Documents = 4,
    AppData = 5,
    Cache = 6,
    Temporary = 7,
};

inline constexpr int32_t kPathRootCount = 8;

class Path {
public:
    Path() = default;
    Path(const char* path);  // NOLINT: a string converts to a path under None
    Path(const std::string& path);  // NOLINT
    Path(PathRoot root, const std::string& path);
    // A copy of base with Append(component).
    Path(const Path& base, const std::string& component);

    Path(const Path&) = default;
    Path& operator=(const Path&) = default;
    Path& operator=(const std::string& path);

    bool operator==(const Path& other) const = default;

    // Adds "/" (unless empty) and the component without one leading "/";
    // an empty component changes nothing.
    void Append(const std::string& component);
    // Removes the text from the last "." when no "/" follows it.
    void RemoveExtension();
    // Replaces the extension; leading dots of the argument and anything from
    // its first slash or backslash on are ignored ("..tmp" -> ".tmp",
    // "png/x" -> ".png", "..." removes the extension).
    void ChangeExtension(const std::string& extension);
    // The text after the last "." when no "/" follows it, else empty.
    std::string GetExtension() const;
    // The text after the last "/", or the whole string.
    std::string GetFileName() const;
    // The file name without its extension.
    std::string GetBaseName() const;
    // Same root, the text before the last "/" (empty when there is none).
    Path GetParent() const;
    // Cuts at the last "/"; a path without "/" becomes empty.
    void RemoveLastComponent();

    PathRoot GetRoot() const { return root_; }
    void SetRoot(PathRoot root) { root_ = root; }
    const std::string& GetString() const { return path_; }
    const char* GetCString() const { return path_.c_str(); }
    bool IsEmpty() const { return path_.empty(); }

    // The normalisation applied on construction, exposed for callers that
    // build strings themselves.
    static std::string Normalize(const std::string& path);
    // True when no ".." of the path climbs above where the path starts
    // ("a/../b" stays, "a/../../b" and "./../x" do not); "/" and "\\" both
    // separate, "." and empty components stay in place.
    static bool StaysInside(const std::string& path);

private:
    PathRoot root_ = PathRoot::None;
    std::string path_;
};

}  // namespace zavra
