#include "zdom2/document/DocumentEntryPoints.h"

#include "zdom2/document/ObjectGraph.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/xml/XmlReader.h"
#include "zdom2/xml/XmlWriter.h"

#include <exception>
#include <utility>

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
void CheckReadable(const IZavra& document, const XmlReader::ReadFacts& facts)
{
    if (facts.genericStructures == 0)
        return;
    SessionImpl reader{SessionImpl::ReadingOnly{}};
    MirrorZavra(reader, Time(0), document);
}

} // namespace

Error LoadFromXml(const std::string& text, shared_ptr<IZavra>& document)
{
    shared_ptr<IZavra> loaded;
    try {
        XmlReader::ReadFacts facts;
        LoadedObjectNotes objects;
        loaded = XmlReader::LoadFromString(
            text, facts,
            [&objects](const shared_ptr<XTypeData>& object, bool namedKind) { objects.Add(object, namedKind); },
            [&objects] { objects.Restart(); });
        CheckLoadedObjectGraph(*loaded, objects);
        CheckReadable(*loaded, facts);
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
