#include "zdom2/document/DocumentEntryPoints.h"

#include "zdom2/document/ObjectGraph.h"
#include "zdom2/mirror/MirrorPathStep.h"
#include "zdom2/mirror/MirrorStyleDeclaration.h"
#include "zdom2/mirror/MirrorZObject.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/runtime/FieldFault.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayStyleDeclarationData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/ZavraData.h"
#include "zdom2/xml/XmlReader.h"
#include "zdom2/xml/XmlWriter.h"

#include "foundation/Log.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace zdom2 {

namespace {

// Reads the document as a session over it will: every field of every part
// through its getter, in the mirror's order, into a session that only
// reads (so nothing is built or released). A part the reader accepted but
// a getter refuses (a record or kind given as a generic value without a
// field its type must have) throws here with the getter's text.
//
// Only generic records and the generic constructors not read as a named
// kind can hold such a part: every other record and kind the reader builds
// holds every field of its type, each checked against it, and every
// generic value of another form has the shape its field's type gives (the
// reader checks it). A document read without any is readable throughout:
// the walk is spent only on documents with one.
void ReadEveryGetter(const IZavra& document)
{
    SessionImpl reader{SessionImpl::ReadingOnly{}};
    MirrorZavra(reader, Time(0), document);
}

// Leaves out of `items` each item a getter refuses, each with the warning
// the reader gives an item it cannot read (without a line: the text is
// gone). Data: the array's data class.
template <typename Data, typename Items, typename Item>
void LeaveOutUnreadable(const shared_ptr<Items>& items, const char* what,
                        shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const Item&),
                        std::string (*name)(const Item&, uint64_t))
{
    auto* data = dynamic_cast<Data*>(items.get());
    if (data == nullptr)
        return;
    std::vector<uint64_t> unreadable;
    for (uint64_t i = 0; i < data->Size(); ++i) {
        const shared_ptr<Item> item = data->Get(i);
        try {
            SessionImpl reader{SessionImpl::ReadingOnly{}};
            mirror(reader, Time(0), *item);
        } catch (const std::runtime_error& error) {
            std::string named;
            try {
                named = name(*item, i);
            } catch (const std::runtime_error&) {
                named = "number " + std::to_string(i);
            }
            std::string message = std::string("LoadFromXml: ") + what + " " + named + " left out: ";
            const std::string field = FieldOf(error);
            if (!field.empty())
                message += "field '" + field + "': ";
            zavra::Log(zavra::kLogWarn, kXmlReaderLogTag, message + error.what());
            unreadable.push_back(i);
        }
    }
    // Out of the document's own array value, which the views share (a
    // data root's views refuse edits).
    auto* values = dynamic_cast<XArrayData*>(data->GetXTypeData().get());
    if (values == nullptr)
        return;
    for (auto i = unreadable.rbegin(); i != unreadable.rend(); ++i)
        values->elements.erase(values->elements.begin() + static_cast<std::ptrdiff_t>(*i));
}

std::string ObjectName(const IZObject& object, uint64_t)
{
    return "'" + object.GetId() + "'";
}

std::string StepName(const IPathStep& step, uint64_t index)
{
    std::string name = std::to_string(index);
    if (const IFlyToObject* fly = step.GetTag() == PathStepTag::FlyToObject ? AsFlyToObject(step) : nullptr)
        name += " (to '" + fly->GetTarget() + "')";
    return name;
}

std::string DeclarationName(const IStyleDeclaration& declaration, uint64_t)
{
    return "'" + declaration.GetStyleSelector().ToString() + "'";
}

// Reads the document as a session over it will (see above). A canvas
// object, style declaration or path step a getter refuses is left out with
// a warning, as the reader leaves out one it cannot read. Outside them no
// getter refuses what the reader let through (a generic record whose type
// has a field without a default can stand only in a connector), so the
// walk after finds nothing; were it to, it refuses the document.
void CheckReadable(ZavraData& document, const XmlReader::ReadFacts& facts)
{
    if (facts.genericStructures == 0)
        return;
    try {
        ReadEveryGetter(document);
        return;
    } catch (const std::runtime_error&) {
        // Found again item by item below; what no item holds is met again
        // by the walk after.
    }
    LeaveOutUnreadable<ArrayZObjectData>(document.GetZObjects(), "canvas object", &MirrorZObject, &ObjectName);
    LeaveOutUnreadable<ArrayStyleDeclarationData>(document.GetDocumentStyle()->GetStyleDeclarations(),
                                                  "style declaration", &MirrorStyleDeclaration, &DeclarationName);
    LeaveOutUnreadable<ArrayPathStepData>(document.GetPath(), "path step", &MirrorPathStep, &StepName);
    ReadEveryGetter(document);
}

} // namespace

Error LoadFromXml(const std::string& text, shared_ptr<IZavra>& document)
{
    shared_ptr<IZavra> loaded;
    try {
        XmlReader::ReadFacts facts;
        LoadedObjectNotes objects;
        const XmlReader::BadItemsLeftOut leaving;
        const shared_ptr<ZavraData> read = XmlReader::LoadFromString(
            text, facts,
            [&objects](const shared_ptr<XTypeData>& object, bool namedKind) { objects.Add(object, namedKind); },
            [&objects] { objects.Restart(); });
        CheckLoadedObjectGraph(*read, objects);
        CheckReadable(*read, facts);
        loaded = read;
    } catch (const std::exception& e) {
        return Error(Error::kXmlLoadError, e.what());
    }
    // The previous document goes with `loaded`, after the caller holds the
    // new one.
    document.swap(loaded);
    return Error(Error::kSuccess);
}

Error SaveToXml(const IZavra& document, std::string& text)
{
    try {
        text = XmlWriter::SaveToString(document);
    } catch (const std::exception& e) {
        return Error(Error::kXmlSaveError, e.what());
    }
    return Error(Error::kSuccess);
}

shared_ptr<Session> CreateSession(const IZavra& document, const std::function<void(Session&)>& listener)
{
    // A failed count allocation deletes the session through its virtual
    // destructor.
    return shared_ptr<Session>(new SessionImpl(document, listener));
}

} // namespace zdom2
