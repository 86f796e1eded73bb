#pragma once

// The document XML reader: the text of "zavra.xml" in, the typed root data
// out. Reached from the document entry point that opens a document (on the
// frame thread); one call keeps nothing between calls and owns its parsed
// XML only while it runs. A large text takes helper threads for the work
// that touches nothing of the model (the check for characters to repair,
// the parse of the canvas list's pieces), each ended before the call
// returns; the values are built on the caller's thread alone.
//
// Failures: every fault of the text (a parse error, an element where
// another belongs, a duplicate, unknown or missing property, a malformed
// value) is a std::runtime_error whose text names it, and only the first
// fault in document order is reported; std::bad_alloc when memory runs out.
// Nothing is returned on failure.
//
// What it reads past is logged as a warning (XmlReadEngine::Warn): bytes
// that are not characters XML allows (read as U+FFFD), a second root
// element, the attributes and content of a "nothing" element, and, while a
// BadItemsLeftOut lives, what each fault cost (an item left out, a field at
// its default, text skipped). A text the parser refuses is refused with its
// number and logged with the parser's own name for the fault and its line.
//
// The per-type readers (LoadFontClass, LoadZObject, ...) and the value and
// generic readers, LoadZavra (the root element) among them, come from
// XmlTypeReaders and XmlReadEngine; callers other than tests use
// LoadFromString only.

#include "zdom2/xml/XmlTypeReaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zdom2 {

class XmlReader : public XmlTypeReaders {
public:
    // The whole document text, UTF-8; it ends at its first NUL character.
    // Parse errors read "XML parse error: <n>" with the numbering of the
    // tinyxml2 2.x series (see the table in the source). A tag with more
    // than 256 attributes is refused before parsing ("XML element with more
    // than 256 attributes"): the parser's duplicate check would take the
    // square of their number.
    static shared_ptr<ZavraData> LoadFromString(const std::string& text);

    // What a read met, for the checks that follow it.
    struct ReadFacts {
        // The generic records read, and the generic constructors not read
        // as a named kind: the only values a typed getter may still refuse
        // (see XmlReadEngine::GenericStructureCount).
        uint64_t genericStructures = 0;
        // Whether the canvas object list was read in pieces (see PieceSize).
        bool readInPieces = false;
    };
    // The same read; facts are set only when it succeeds.
    static shared_ptr<ZavraData> LoadFromString(const std::string& text, ReadFacts& facts);
    // The same again, handing each canvas object value to objectBuilt as
    // soon as it is built, in reading order, and calling restarted when the
    // read starts over (see XmlReadEngine::ConstructorWatch).
    static shared_ptr<ZavraData> LoadFromString(const std::string& text, ReadFacts& facts,
                                                const ConstructorWatch::Built& objectBuilt,
                                                const std::function<void()>& restarted = nullptr);

    // While one lives, a fault costs reads on this thread only the smallest
    // part that holds it (XmlReadEngine::LeavingOutBadItems), each with one
    // warning naming the part, its line, the field and the fault: a canvas
    // object, style declaration, path step, path action, background layer,
    // font class, font family or font face that cannot be read is left out
    // of its list, and so is an entry of a list of references (a
    // container's children) wherever it stands; outside them a field that
    // cannot be read takes its default and an array's element is left
    // out; text among array elements is skipped. Only a root that cannot
    // be read (or a text that does not parse) still ends the read. Without
    // one, every fault ends it. The document entry point reads so.
    class BadItemsLeftOut : public LeavingOutBadItems {
    public:
        BadItemsLeftOut();
    };

    // A document's canvas object list is parsed and read a piece of about
    // 64 KiB of its text at a time, the next pieces parsed on helper threads
    // while the caller reads this one; the result, the warnings and the faults are those
    // of reading the whole text at once (which the reader falls back on
    // wherever the two could differ). While one of these lives, reads on
    // this thread cut pieces of `bytes` instead (0: the whole text at
    // once), so that tests can set the two ways side by side.
    class PieceSize {
    public:
        explicit PieceSize(size_t bytes);
        ~PieceSize();
        PieceSize(const PieceSize&) = delete;
        PieceSize& operator=(const PieceSize&) = delete;

    private:
        const size_t previous_;
    };
};

} // namespace zdom2
