#pragma once
// The name service of the fonts: which font face a font class of the document
// stands for, and which font file (relative to the font folder) holds a face.
// The process's one font manager is at the same time its registry.
//
// Frame thread only; no locks.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/FontFaceId.h"
#include "text/LegacyFontMetrics.h"

namespace zavra {

struct FontSourceEntry {
    std::string sourceName;  // as the document gives it; the legacy-metrics key
    std::string fileName;    // relative to the font folder
};

class FontRegistry {
public:
    // The family of the default face, and the file behind it.
    static constexpr const char* kDefaultFamily = "default";
    static constexpr const char* kFallbackFileName = "Arimo-Regular.ttf";
    static constexpr const char* kInitialDirectory = "fonts/";

    // Empty but for the default face; the font folder is "fonts/".
    FontRegistry();
    virtual ~FontRegistry() = default;

    // Forgets every class and source, then registers the default face again.
    // The font folder stays.
    virtual void Reset();
    // Called after the file of that name changed; nothing to do here.
    virtual void InvalidateFontSource(const std::string& fileName);
    // Starts reading the registered files ahead of their first use, on
    // another thread, where the manager can; nothing to do here.
    virtual void ReadSourcesAhead() {}

    void SetFontClass(const std::string& className, const FontFaceId& face);
    // The registered face, or the default face.
    FontFaceId GetFontClass(const std::string& className) const;

    // Registers the file that holds `face`; an empty source name stands for the
    // file name. A file name that is not a plain name inside the font folder
    // (empty, absolute, or holding "/" or "..") is refused and logged: file
    // names come from documents and are joined into paths.
    void SetFontSource(const std::string& fileName, const FontFaceId& face, const std::string& sourceName);
    // True when the face itself (same family and flags) has an entry.
    bool HasFontSource(const FontFaceId& face) const;
    // The file of the face, else of the face without italic, without bold,
    // without both, else of the default face. The reference stays valid until
    // the sources change.
    const std::string& ResolveFontFile(const FontFaceId& face) const;
    // Every distinct registered file name but the fallback file, sorted.
    std::set<std::string> GetFontSources() const;
    // The faces registered with exactly this file name, in no defined order.
    std::vector<FontFaceId> GetFacesForSource(const std::string& fileName) const;
    std::vector<FontFaceId> GetFacesForFamily(const std::string& family) const;

    // Whether the face's own entry names a row of the legacy SWF-font metrics
    // table, and that row (zeros when there is none).
    bool HasLegacyMetrics(const FontFaceId& face) const;
    LegacyFontMetrics GetLegacyMetrics(const FontFaceId& face) const;

    // A folder that is not empty gets a trailing "/".
    void SetFontDirectory(const std::string& directory);
    const std::string& GetFontDirectory() const { return directory_; }

    static FontFaceId GetDefaultFace();
    // Changes whenever the classes, the sources or the font folder change (a
    // registration, Reset) or a manager drops a face to read its file again:
    // what a caller worked out from the fonts before is stale then.
    uint64_t GetSourcesVersion() const { return sourcesVersion_; }
    // A name that stays inside the folder it is joined to.
    static bool IsPlainFileName(const std::string& fileName);

protected:
    void NoteSourcesChanged() { ++sourcesVersion_; }

private:
    void ClearAndRegisterDefault();
    const FontSourceEntry* FindOwnEntry(const FontFaceId& face) const;

    std::unordered_map<FontFaceId, FontSourceEntry> sources_;
    std::unordered_map<std::string, FontFaceId> classes_;
    std::string directory_ = kInitialDirectory;
    uint64_t sourcesVersion_ = 0;
};

}  // namespace zavra
