#pragma once

// The hand-written half of the document XML reader: the rules every element
// of the document shares (the record algorithm, extension fields, the value
// elements, enumerations, sum types, optional values and arrays, the generic
// extension values and the rich-text markup). The generated half
// (XmlTypeReaders, made from the schema) holds one table and one reader per
// record, kind, sum type, enumeration and container and calls these
// functions; XmlReader puts both behind LoadFromString.
//
// Called on the thread that opens a document; keeps no state but the
// document ReleasingReadElements names and, while a LeavingOutBadItems
// lives, where its read stands. Every fault is a std::runtime_error with a
// fixed text naming the check (std::bad_alloc when memory runs out), a
// FieldFault where it lies inside a field; the first fault in document
// order ends the load and nothing partly built reaches the caller, except
// where LeavingOutBadItems lets a fault cost only the part that holds it.
// Values are built as the model's immutable generic values (XTypeData),
// which the data classes view.
//
// tinyxml2 appears only by name here: the library is linked privately.

#include "zdom2/runtime/BlockPool.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/runtime/XTypeTag.h"
#include "zdom2/types/SimpleSelector.h"

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "text/Text.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}

namespace zdom2 {

// Reads one value element into a new generic value.
using XmlValueReader = shared_ptr<XTypeData> (*)(const tinyxml2::XMLElement& element);

// What a generic value must be to stand where the schema expects a type:
// its kind, the shape of its elements (arrays, optional values) and, for
// records and constructor values, the type name.
struct XmlValueShape {
    XTypeTag tag;
    const XmlValueShape* element;
    const char* typeName;
};

// A schema field as the extension-field checks see it.
struct XmlFieldShape {
    const char* name;
    const XmlValueShape* shape;
    bool mandatory;
};

// One property element of a record or kind: its name, its value reader and
// whether the default-data factory takes it.
struct XmlProperty {
    std::string_view name;
    XmlValueReader read;
    bool mandatory;
};

// A record or kind element: element name, type name in messages, the
// properties in ascending byte order of their names, and every schema field
// with its shape (the phantom ones are what an extension field may set).
struct XmlRecordTable {
    const char* elementName;
    const char* typeName;
    std::vector<XmlProperty> properties;
    std::vector<XmlFieldShape> fields;
};

// What a record element held: one value per property (null when absent) and
// its extension fields (null without an xFields element).
struct XmlRecordContent {
    std::vector<shared_ptr<XTypeData>> values;
    shared_ptr<XFieldsData> xFields;
};

// A sum type: its type name ("zObject"), its name in messages ("ZObject"),
// its kinds' element names with their readers in tag order, and its common
// fields' shapes.
struct XmlSumKind {
    std::string_view elementName;
    XmlValueReader read;
    const XmlRecordTable* table;
};

struct XmlSumTable {
    const char* typeName;
    const char* messageName;
    std::vector<XmlSumKind> kinds;
    std::vector<XmlFieldShape> commonFields;
};

// An enumeration's element name, its name in messages, whether it has the
// named form, and whether a text is one of its names.
struct XmlEnumTable {
    const char* elementName;
    const char* typeName;
    bool namedForm;
    bool (*isName)(const std::string& text);
};

// Adds to `phantom` the defaults of a named kind's phantom fields that the
// present names lack.
using XmlPhantomFiller = void (*)(shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present);

// The log tag of the reader's warnings: oddities it reads past (a value
// repaired, content ignored) without refusing the document.
inline constexpr const char* kXmlReaderLogTag = "zavra_log:zdom2";

namespace detail {
// The pool the reader on this thread cuts its values from (PooledValues).
inline thread_local BlockPool* tReadValuePool = nullptr;
}

class XmlReadEngine {
public:
    // While one lives, the values the reader builds on this thread are cut
    // from one pool of blocks rather than taken from the heap one by one:
    // a document holds hundreds of thousands of small values, and the heap
    // takes a lock for each where the process runs more than one thread.
    // The pool lasts as long as the last of its values; like the values,
    // it is used by one thread at a time. One per thread at a time.
    class PooledValues {
    public:
        PooledValues();
        ~PooledValues();
        PooledValues(const PooledValues&) = delete;
        PooledValues& operator=(const PooledValues&) = delete;

    private:
        BlockPool* const outer_;
        BlockPoolOwner pool_;
    };

    // A new value: from the thread's pool while a PooledValues lives, else
    // from the heap.
    template <typename T, typename... Args>
    static shared_ptr<T> NewValue(Args&&... args)
    {
        if (BlockPool* const pool = detail::tReadValuePool)
            return zdom2::make_shared_in<T>(*pool, std::forward<Args>(args)...);
        return zdom2::make_shared<T>(std::forward<Args>(args)...);
    }

    // While one lives, the array reader on this thread hands each element
    // of `document` back to it once the element is read, so that its nodes
    // are freed while the reader has them in the cache rather than in a
    // walk of the whole tree when the document goes. The document is the
    // owner's own and is read once, front to back.
    class ReleasingReadElements {
    public:
        explicit ReleasingReadElements(tinyxml2::XMLDocument& document);
        ~ReleasingReadElements();
        ReleasingReadElements(const ReleasingReadElements&) = delete;
        ReleasingReadElements& operator=(const ReleasingReadElements&) = delete;

    private:
        tinyxml2::XMLDocument* const previous_;
    };

    // While one lives, the array reader on this thread reads the children
    // of one list element (named by SetList) from pieces of text instead of
    // from the element, which the document holds empty: each piece, from
    // one cut to the next, is parsed on its own and read into values at
    // once, while its tree is still in the cache, mostly ahead of the
    // reader on helper threads (a piece's tree is its reader's alone, and
    // its values are cut from that thread's own pool); the reader takes the
    // pieces' values up in order. Such a read must come out as reading the
    // whole text at once would, or not at all: a warning (which names a
    // line of the whole text), a fault in a piece, a piece the parser
    // refuses, a list read by another reader than the one the helpers read
    // it with, or a second read of the list abandons it (ReadAbandoned,
    // thrown through the reader); the generic-structure count is then put
    // back, and the thread's ConstructorWatch, which was handed each
    // constructor as the reader took it up, is told that the read starts
    // over.
    class PieceRead {
    public:
        // Thrown where a read in pieces cannot go on; the caller reads the
        // whole text instead.
        struct ReadAbandoned {};

        // cuts: where each piece begins, then where the last one ends. The
        // pieces are parsed and read by `read` (as the array reader reads
        // an element's children, refusing other nodes with `refusal`) from
        // now on, while the reader reads what comes before the list, under
        // the reader's rules of this thread (the bad items it leaves out,
        // the constructors it watches).
        PieceRead(std::vector<const char*> cuts, XmlValueReader read, const char* refusal);
        ~PieceRead();
        PieceRead(const PieceRead&) = delete;
        PieceRead& operator=(const PieceRead&) = delete;

        void SetList(const tinyxml2::XMLElement& list) { list_ = &list; }
        bool IsList(const tinyxml2::XMLElement& element) const { return list_ == &element; }
        // The list's children from the pieces, as the array reader reads an
        // element's children.
        shared_ptr<XTypeData> ReadList(XmlValueReader read, const char* refusal);
        // Whether the list was read from its pieces.
        bool ListRead() const { return listRead_; }
        // The read stands: the count and what the watch was handed stay.
        void Commit() { committed_ = true; }

    private:
        class Readers;

        PieceRead* const outer_;
        const std::vector<const char*> cuts_;
        const XmlValueReader read_;
        const char* const refusal_;
        std::unique_ptr<Readers> readers_;
        const tinyxml2::XMLElement* list_ = nullptr;
        bool listRead_ = false;
        bool committed_ = false;
        uint64_t countBefore_ = 0;
    };

    // While one lives, reads on this thread let a fault cost only the
    // smallest part that holds it, each with one warning "XmlReader: <part>
    // on line <n> <what it cost>: field '<field>': <fault>" (the field, a
    // FieldFault's path inside the part, only where there is one):
    // - an element of an array of the given item kinds (canvas objects,
    //   style declarations, path steps, ...) whose read fails (a field of
    //   the wrong kind, a number that is not finite, an unknown kind, ...)
    //   is left out ("canvas object 'a' ... left out"); an item is read
    //   whole, so a fault anywhere inside it costs all of it, but an item
    //   of a listed kind inside it costs only itself, and so does an entry
    //   of a list of references ("entry 1 of field 'children' of canvas
    //   object 'g' ... left out");
    // - outside every item, a record is read field by field: a field that
    //   cannot be read takes its default ("field 'background.layerType' ...
    //   takes its default"), a second value of a field, an element of no
    //   field and an extension field the record refuses are left out (an
    //   extension field that sets a schema field takes its default), and a
    //   mandatory field that cannot be read or is missing fails the record,
    //   costing the field that holds it; an element of an array there that
    //   cannot be read is left out ("entry 1 of field
    //   'overview.smartStructure.children' ... left out"); generic values
    //   are read whole;
    // - text or other markup among array elements or extension fields is
    //   skipped ("text on line 3 skipped: Unexpected non-element node in
    //   array").
    // What the root element itself cannot be is still a fault that ends
    // the read. One per thread at a time.
    struct ItemKind {
        // The reader the array's elements are read by.
        XmlValueReader read;
        // The item's kind in the warning ("canvas object").
        const char* what;
        // The item's name in the warning, from its element and its place
        // in the array ("'a'", "2 (to 'a')").
        std::string (*name)(const tinyxml2::XMLElement& element, size_t index);
    };
    class LeavingOutBadItems {
    public:
        explicit LeavingOutBadItems(std::vector<ItemKind> kinds);
        ~LeavingOutBadItems();
        LeavingOutBadItems(const LeavingOutBadItems&) = delete;
        LeavingOutBadItems& operator=(const LeavingOutBadItems&) = delete;

        // The kind read by `read`, or null.
        const ItemKind* Find(XmlValueReader read) const;
        const std::vector<ItemKind>& Kinds() const { return kinds_; }

    private:
        LeavingOutBadItems* const outer_;
        const std::vector<ItemKind> kinds_;
    };
    // The text a record or kind element states for a text field ("id",
    // "target"), as its property element or as an extension field: the
    // value attribute of the field's first child element; null when it
    // states none. For naming an item that may be bad.
    static const char* StatedText(const tinyxml2::XMLElement& element, std::string_view field);

    // --- nodes
    // Whether a child node is content: everything but comments and
    // processing instructions, which are passed over wherever they stand.
    static bool IsContent(const tinyxml2::XMLNode& node);
    static bool HasContent(const tinyxml2::XMLElement& element);
    // Logs a warning (WARN, kXmlReaderLogTag).
    static void Warn(const std::string& message);

    // --- elements and attributes
    // The first child element; "Expected a child element of <name>".
    static const tinyxml2::XMLElement& GetChildElement(const tinyxml2::XMLElement& element);
    // The required attribute's text; "Expected '<name>' attribute".
    static std::string GetAttribute(const tinyxml2::XMLElement& element, const char* name);
    // "Expected '<expected>' element name, got '<name>'".
    static void CheckElementName(const char* expected, const tinyxml2::XMLElement& element);
    // "Couldn't get '<attribute>' as double".
    static double GetDoubleAttribute(const tinyxml2::XMLElement& element, const char* name);

    // --- typed primitive values, by the element name they expect
    static std::string LoadStringValue(const char* name, const tinyxml2::XMLElement& element);
    static bool LoadBoolValue(const char* name, const tinyxml2::XMLElement& element);
    static double LoadDoubleValue(const char* name, const tinyxml2::XMLElement& element);
    static int LoadIntValue(const char* name, const tinyxml2::XMLElement& element);
    static zavra::Color LoadColorValue(const char* name, const tinyxml2::XMLElement& element);
    static zavra::Rectangle LoadRectangleValue(const char* name, const tinyxml2::XMLElement& element);
    static zavra::Transform2D LoadTransform2DValue(const char* name, const tinyxml2::XMLElement& element);
    static glm::dvec2 LoadPointValue(const char* name, const tinyxml2::XMLElement& element);
    static SimpleSelector LoadSimpleSelectorValue(const char* name, const tinyxml2::XMLElement& element);
    static zavra::Text LoadTextValue(const char* name, const tinyxml2::XMLElement& element);

    // The same as generic values, for property tables.
    static shared_ptr<XTypeData> ReadString(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadRef(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadToken(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadBool(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadDouble(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadInt(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadColor(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadRectangle(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadTransform2D(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadPoint(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadSimpleSelector(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> ReadText(const tinyxml2::XMLElement& element);

    // --- rich text: the markup inside a text or xText element.
    static shared_ptr<zavra::Text> LoadStyledString(const tinyxml2::XMLElement& element);

    // --- containers: "nothing" (whose attributes and content are ignored
    // with a warning) or the element's value; a wrapper whose element
    // children are values (comments and processing instructions passed
    // over, other children that are not elements refused with "Unexpected
    // non-element node in array", or skipped with a warning while a
    // LeavingOutBadItems lives).
    template <XmlValueReader Read>
    static shared_ptr<XTypeData> ReadMaybe(const tinyxml2::XMLElement& element)
    {
        return ReadMaybeWith(element, Read);
    }
    template <XmlValueReader Read>
    static shared_ptr<XTypeData> ReadArray(const tinyxml2::XMLElement& element)
    {
        return ReadArrayWith(element, Read);
    }
    static shared_ptr<XTypeData> ReadMaybeWith(const tinyxml2::XMLElement& element, XmlValueReader read);
    static shared_ptr<XTypeData> ReadArrayWith(const tinyxml2::XMLElement& element, XmlValueReader read);
    // What the array reader refuses a node that is no element with.
    static constexpr const char* kArrayRefusal = "Unexpected non-element node in array";

    // --- enumerations: the value's text, by the named or the xEnum form.
    static std::string ReadEnumText(const XmlEnumTable& table, const tinyxml2::XMLElement& element);
    // The xEnum form's value text after checking its type.
    static std::string LoadXEnumValue(const char* elementName, const tinyxml2::XMLElement& element);

    // --- records: the element walk (name check, properties, xFields,
    // duplicate, unknown and missing properties), then, once the caller
    // made the default data, the merge of the extension fields and the
    // present optional properties into that value.
    static XmlRecordContent ReadRecord(const XmlRecordTable& table, const tinyxml2::XMLElement& element);
    static void ApplyRecord(const XmlRecordTable& table, const XmlRecordContent& content,
                            const shared_ptr<XTypeData>& value);

    // --- named kinds, built straight from what their element held: each
    // field stored once, in ascending byte order of the names (so each
    // lands at the end of its map), then the extension fields.
    using XFieldMap = FieldMap<shared_ptr<XTypeData>>;
    static void AddField(XFieldMap& fields, const char* name, shared_ptr<XTypeData>&& value)
    {
        fields.emplace_hint(fields.end(), name, std::move(value));
    }
    // Whether the element's extension fields set the name.
    static bool Extends(const XmlRecordContent& content, const char* name);
    // The kind's value: its present fields with the extension fields
    // stored over them, and its phantom fields.
    static shared_ptr<XTypeData> MakeConstructor(const char* typeName, const char* constructorName,
                                                 XFieldMap&& present, XFieldMap&& phantom,
                                                 const XmlRecordContent& content);

    // --- sum types: a kind element by its reader, or an xConstructor of
    // the sum's type (always the generic kind); "Invalid child element for
    // <Sum>: <name>".
    static shared_ptr<XTypeData> ReadSum(const XmlSumTable& table, const tinyxml2::XMLElement& element);

    // --- generic values
    // Generic records ("xRecord") and the generic constructors that are not
    // read as a named kind (an "xConstructor" named like no kind of its
    // type, or lacking one of the kind's fields) are the only values whose
    // fields the reader does not all check against the schema (a typed
    // getter may still find one missing): a constructor that holds every
    // field of its kind has each checked as the kind's element would. Each
    // such value read on this thread adds one to the count while a
    // GenericStructureCount lives, which the read that opens a document
    // keeps for the checks after it. One count per thread at a time.
    class GenericStructureCount {
    public:
        GenericStructureCount();
        ~GenericStructureCount();
        GenericStructureCount(const GenericStructureCount&) = delete;
        GenericStructureCount& operator=(const GenericStructureCount&) = delete;
        uint64_t Read() const { return read_; }

    private:
        friend class XmlReadEngine;
        GenericStructureCount* outer_;
        uint64_t read_ = 0;
    };
    // While a ConstructorWatch lives, each value of its type that the reader
    // builds on this thread, a named kind or a generic "xConstructor", is
    // handed to it as soon as it is built (its parts still in cache), in
    // reading order, with whether it was read as a named kind (one that
    // holds every field of its kind, each checked). A value handed over
    // may still be dropped if the read fails later; when a read starts over
    // (see PieceRead), `restarted` is called and the values come again from
    // the first. One watch per thread at a time; neither call may throw.
    class ConstructorWatch {
    public:
        using Built = std::function<void(const shared_ptr<XTypeData>& value, bool namedKind)>;
        ConstructorWatch(const char* typeName, Built built, std::function<void()> restarted = nullptr);
        ~ConstructorWatch();
        ConstructorWatch(const ConstructorWatch&) = delete;
        ConstructorWatch& operator=(const ConstructorWatch&) = delete;

    private:
        friend class XmlReadEngine;
        ConstructorWatch* outer_;
        const char* typeName_;
        Built built_;
        std::function<void()> restarted_;
    };

    static shared_ptr<XTypeData> LoadXType(const tinyxml2::XMLElement& element);
    static shared_ptr<XFieldsData> LoadXFields(const tinyxml2::XMLElement& element);
    static shared_ptr<XTypeData> LoadXConstructor(const tinyxml2::XMLElement& element);

    // --- the values a default-data factory takes
    static std::string TextOf(const shared_ptr<XTypeData>& value);
    static std::string EnumTextOf(const shared_ptr<XTypeData>& value);
    static SimpleSelector SelectorOf(const shared_ptr<XTypeData>& value);

protected:
    static void CountGenericStructure();
    // Hands a constructor just built to the thread's ConstructorWatch of its
    // type, if any.
    static void NoteConstructor(std::string_view typeName, const shared_ptr<XTypeData>& value, bool namedKind);

    // Hooks the generated half fills: the phantom fillers of generic
    // constructor values by (type, constructor name), and the tables by
    // which values of a sum type are checked.
    static XmlPhantomFiller FindPhantomFiller(const std::string& typeName, const std::string& constructorName);
    static const XmlSumTable* FindSumTable(const std::string& typeName);

public:
    // What is wrong with a value for the shape the schema gives its field,
    // as the end of a refusal that begins with the field's place (" holds a
    // string value where a ref value belongs"); "" for a value of the
    // shape, so that a caller puts the message together only on a fault.
    static std::string ShapeFault(const XmlValueShape& shape, const XTypeData& value);
    // Refuses a constructor value of a known sum type whose fields do not
    // match the schema: a common field without a default missing, or a
    // field of the wrong kind (every field of a known kind when the value
    // holds them all and so is read as that kind; the common ones when it
    // stays generic). The messages begin "Constructor '<name>' of <type>".
    // True when it checked the value as a named kind.
    static bool CheckConstructorFields(const XConstructorData& value);
};

} // namespace zdom2
