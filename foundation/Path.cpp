/*
 * Cleans path strings and edits them as plain text, without touching the file system. Construction
 * and string assignment go through Normalize, so the editing and query methods can search for "/"
 * alone. Edits change the string in place and keep the root. StaysInside takes a raw string
 * instead and therefore accepts both separators itself.
 */
#include "foundation/Path.h"

#include "foundation/StringUtils.h"

#include <string_view>

namespace zavra {

namespace {

// Position of the last "." that no "/" follows, or npos.
size_t ExtensionDot(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return std::string::npos;
    }
    // In "a.b/c" the last dot belongs to a folder, so there is no extension; in ".cfg" the dot at
    // 0 counts and the whole name is one.
    return path.find('/', dot) == std::string::npos ? dot : std::string::npos;
}

}  // namespace

std::string Path::Normalize(const std::string& path) {
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (IsPathSeparator(c)) {
            if (result.empty() || result.back() != '/') {
                result += '/';
            }
        } else {
            result += c;
        }
    }
    // A lone "/" is the file system's root and stays; it is not the empty
    // path, which names the root of the path's own root folder.
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    // Runs after the slashes are gone, so a slash uncovered here stays: "a/./" becomes "a/." and
    // then "a/".
    while (!result.empty() && result.back() == '.') {
        result.pop_back();
    }
    return result;
}

bool Path::StaysInside(const std::string& path) {
    int64_t depth = 0;
    size_t begin = path.empty() || !IsPathSeparator(path[0]) ? 0 : 1;
    while (begin <= path.size()) {
        size_t end = begin;
        while (end < path.size() && !IsPathSeparator(path[end])) {
            ++end;
        }
        const std::string_view part(path.data() + begin, end - begin);
        if (part == "..") {
            // Checked at every step, not at the end: "a/../../b" goes 1, 0, -1 and fails, although
            // the final "b" would bring the depth back to 0.
            if (--depth < 0) {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        begin = end + 1;
    }
    return true;
}

// A null pointer gives the empty path.
Path::Path(const char* path) : path_(Normalize(path != nullptr ? path : "")) {}

Path::Path(const std::string& path) : path_(Normalize(path)) {}

Path::Path(PathRoot root, const std::string& path) : root_(root), path_(Normalize(path)) {}

Path::Path(const Path& base, const std::string& component) : Path(base) { Append(component); }

Path& Path::operator=(const std::string& path) {
    // Only the text is replaced; the root stays as it was.
    path_ = Normalize(path);
    return *this;
}

void Path::Append(const std::string& component) {
    if (component.empty()) {
        return;
    }
    // The root "/" already ends in a separator and must not get a second one.
    if (!path_.empty() && path_.back() != '/') {
        path_ += '/';
    }
    path_.append(component, component[0] == '/' ? 1 : 0, std::string::npos);
}

void Path::RemoveExtension() {
    const size_t dot = ExtensionDot(path_);
    if (dot != std::string::npos) {
        path_.erase(dot);
    }
}

void Path::ChangeExtension(const std::string& extension) {
    // Done first, so an argument without usable text still removes the old extension.
    RemoveExtension();
    const size_t begin = extension.find_first_not_of('.');
    if (begin == std::string::npos) {
        return;
    }
    const size_t end = extension.find_first_of("/\\", begin);
    // For "..png/x" begin is 2 and end is 5, which leaves "png"; for "./x" both are 1 and the text
    // is empty.
    const std::string text = extension.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (text.empty()) {
        return;
    }
    path_ += '.';
    path_ += text;
    // Keeps the rule that a path does not end in a dot: "tmp." is added as ".tmp".
    while (!path_.empty() && path_.back() == '.') {
        path_.pop_back();
    }
}

std::string Path::GetExtension() const {
    const size_t dot = ExtensionDot(path_);
    return dot == std::string::npos ? std::string() : path_.substr(dot + 1);
}

std::string Path::GetFileName() const {
    const size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string Path::GetBaseName() const {
    std::string name = GetFileName();
    // The name holds no "/", so the last dot is enough: "a.tar.gz" gives "a.tar".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

Path Path::GetParent() const {
    Path parent;
    parent.root_ = root_;
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos) {
        // A slash at 0 is kept, so the parent of "/a" is "/", and "/" is its own parent.
        parent.path_ = path_.substr(0, slash == 0 ? 1 : slash);
    }
    return parent;
}

void Path::RemoveLastComponent() {
    const size_t slash = path_.rfind('/');
    // The same cut as GetParent, made in place.
    path_.erase(slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash));
}

}  // namespace zavra
