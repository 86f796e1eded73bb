/*
 * Keeps two tables, class name to face and face to file entry, so that a class leads to a face and
 * the face to a file name. Setters raise a version counter, by which FreetypeFontManager notices
 * that the faces it resolved earlier are stale. Lookups by class or for a file fall back instead
 * of failing, in the end to the default face, whose entry is put back whenever the tables are
 * cleared.
 */
#include "text/FontRegistry.h"

#include "foundation/Log.h"

namespace zavra {

FontRegistry::FontRegistry() { ClearAndRegisterDefault(); }

void FontRegistry::Reset() { ClearAndRegisterDefault(); }

void FontRegistry::InvalidateFontSource(const std::string& /*fileName*/) {}

// The counter goes up and is not set back, so a result cached before a Reset cannot match the
// version after it. The constructor runs this too, so the first version a caller sees is 1.
void FontRegistry::ClearAndRegisterDefault() {
    ++sourcesVersion_;
    sources_.clear();
    classes_.clear();
    sources_[GetDefaultFace()] = {kFallbackFileName, kFallbackFileName};
}

FontFaceId FontRegistry::GetDefaultFace() { return FontFaceId(kDefaultFamily, 0); }

bool FontRegistry::IsPlainFileName(const std::string& fileName) {
    // The search for ".." is by substring, so "a..b.ttf" is refused as well. A NUL is refused
    // because a C string would end there and name another file.
    return !fileName.empty() && fileName.find('/') == std::string::npos &&
           fileName.find("..") == std::string::npos && fileName.find('\0') == std::string::npos;
}

void FontRegistry::SetFontClass(const std::string& className, const FontFaceId& face) {
    ++sourcesVersion_;
    classes_[className] = face;
    Log(kLogInfo, kLogTagCore,
        StringFormat("FontRegistry::SetFontClass '%s' to '%s'", className, face.ToString()));
}

FontFaceId FontRegistry::GetFontClass(const std::string& className) const {
    auto it = classes_.find(className);
    return it == classes_.end() ? GetDefaultFace() : it->second;
}

void FontRegistry::SetFontSource(const std::string& fileName, const FontFaceId& face,
                                 const std::string& sourceName) {
    if (!IsPlainFileName(fileName)) {
        Log(kLogError, kLogTagCore,
            StringFormat("FontRegistry::SetFontSource refused file name '%s' for '%s'", fileName, face.ToString()));
        // A refusal leaves the version and the face's earlier entry as they were.
        return;
    }
    ++sourcesVersion_;
    // Creates the entry or finds the present one, so registering a face again replaces both names.
    FontSourceEntry& entry = sources_[face];
    entry.sourceName = sourceName.empty() ? fileName : sourceName;
    entry.fileName = fileName;
    Log(kLogInfo, kLogTagCore,
        StringFormat("FontRegistry::SetFontSource '%s' to '%s' (%s)", face.ToString(), entry.sourceName,
                     entry.fileName));
}

const FontSourceEntry* FontRegistry::FindOwnEntry(const FontFaceId& face) const {
    auto it = sources_.find(face);
    return it == sources_.end() ? nullptr : &it->second;
}

bool FontRegistry::HasFontSource(const FontFaceId& face) const { return FindOwnEntry(face) != nullptr; }

const std::string& FontRegistry::ResolveFontFile(const FontFaceId& face) const {
    if (const FontSourceEntry* entry = FindOwnEntry(face)) {
        return entry->fileName;
    }
    const int flags = face.GetFlags();
    const bool italic = (flags & FontFaceId::kItalicFlag) != 0;
    const bool bold = (flags & FontFaceId::kBoldFlag) != 0;
    if (italic || bold) {
        // Plainer styles are tried in order, with the family and other flag bits kept. For a bold
        // italic face they are bold, italic, then neither; for a bold face, just the one without
        // bold.
        int candidates[3];
        int count = 0;
        if (italic) {
            candidates[count++] = flags & ~FontFaceId::kItalicFlag;
        }
        if (bold) {
            candidates[count++] = flags & ~FontFaceId::kBoldFlag;
        }
        if (italic && bold) {
            candidates[count++] = flags & ~(FontFaceId::kItalicFlag | FontFaceId::kBoldFlag);
        }
        FontFaceId relative = face;
        for (int i = 0; i < count; ++i) {
            relative.SetFlags(candidates[i]);
            if (const FontSourceEntry* entry = FindOwnEntry(relative)) {
                return entry->fileName;
            }
        }
    }
    // Every construction and Reset registers the default face.
    return sources_.at(GetDefaultFace()).fileName;
}

std::set<std::string> FontRegistry::GetFontSources() const {
    std::set<std::string> names;
    for (const auto& [face, entry] : sources_) {
        // The test is on the file name, so another face registered with the fallback file adds
        // nothing either.
        if (entry.fileName != kFallbackFileName) {
            names.insert(entry.fileName);
        }
    }
    return names;
}

std::vector<FontFaceId> FontRegistry::GetFacesForSource(const std::string& fileName) const {
    std::vector<FontFaceId> faces;
    for (const auto& [face, entry] : sources_) {
        if (entry.fileName == fileName) {
            faces.push_back(face);
        }
    }
    return faces;
}

std::vector<FontFaceId> FontRegistry::GetFacesForFamily(const std::string& family) const {
    std::vector<FontFaceId> faces;
    for (const auto& [face, entry] : sources_) {
        if (face.GetFamily() == family) {
            faces.push_back(face);
        }
    }
    return faces;
}

bool FontRegistry::HasLegacyMetrics(const FontFaceId& face) const {
    const FontSourceEntry* entry = FindOwnEntry(face);
    // The key is the source name, not the file name. No plainer style is tried, so a bold face
    // without its own entry gives false even where ResolveFontFile finds a regular one.
    return entry != nullptr && LegacyFontMetricsTable::Get().Find(entry->sourceName) != nullptr;
}

LegacyFontMetrics FontRegistry::GetLegacyMetrics(const FontFaceId& face) const {
    const FontSourceEntry* entry = FindOwnEntry(face);
    if (entry == nullptr) {
        return {};
    }
    const LegacyFontMetrics* row = LegacyFontMetricsTable::Get().Find(entry->sourceName);
    return row == nullptr ? LegacyFontMetrics{} : *row;
}

void FontRegistry::SetFontDirectory(const std::string& directory) {
    ++sourcesVersion_;
    directory_ = directory;
    // An empty folder stays empty, so a joined path is then the bare file name; "assets" becomes
    // "assets/".
    if (!directory_.empty() && directory_.back() != '/') {
        directory_ += '/';
    }
}

}  // namespace zavra
