// Feeds arbitrary bytes to the entry point that opens a document: the text
// is read as "zavra.xml" is and checked (the loop check must say what a
// walk of the text read on its own says), and a document that loads gets a
// session as the viewer opens one, whose object graph is then checked in
// full (Sync). A document that loads is also saved: the text must load
// again into a deeply equal document, which saves to the same text, and the
// session's live root must save to a text that loads. Refusals are errors or
// exceptions with texts; anything else is a finding.

#include "tests/fuzz/FuzzSupport.h"
#include "zdom2/compare/DeepEqual.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/xml/XmlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

// The text of the document as saved; a document that loaded must save.
std::string Saved(const zdom2::IZavra& document)
{
    std::string text;
    const zdom2::Error error = zdom2::SaveToXml(document, text);
    if (error.code != 0)
        Finding("a loaded document does not save", error.message);
    return text;
}

void CheckSaveAndReload(const zdom2::IZavra& document)
{
    const std::string saved = Saved(document);
    zdom2::shared_ptr<zdom2::IZavra> again;
    const zdom2::Error error = zdom2::LoadFromXml(saved, again);
    if (error.code != 0)
        Finding("a saved document does not load", error.message + "\n" + saved);
    if (!zdom2::DeepEqual(document, *again))
        Finding("a saved document loads different", saved);
    if (Saved(*again) != saved)
        Finding("a reloaded document saves different", saved);
}

bool IsLoopCheckText(const std::string& message)
{
    return message.find("contains itself as a descendant") != std::string::npos ||
           message.find("nested objects") != std::string::npos;
}

// Opening takes the loop check's graph as the reader builds the objects:
// a walk of the same text read on its own must say the same.
void CheckLoopCheckAgrees(const std::string& text, const zdom2::Error& opened)
{
    std::string walked;
    try {
        const zdom2::shared_ptr<zdom2::ZavraData> read = zdom2::XmlReader::LoadFromString(text);
        try {
            zdom2::CheckLoadedObjectGraph(*read);
        } catch (const std::exception& e) {
            walked = e.what();
        }
    } catch (const std::exception&) {
        return;
    }
    if (walked.empty() ? IsLoopCheckText(opened.message) : opened.message != walked)
        Finding("opening and a walk of the read document disagree on its object graph",
                "opening: " + opened.message + "\nwalk: " + walked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zavra::fuzz::SilenceLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    zdom2::shared_ptr<zdom2::IZavra> document;
    const zdom2::Error error = zdom2::LoadFromXml(text, document);
    CheckLoopCheckAgrees(text, error);
    if (error.code != 0)
        return 0;
    CheckSaveAndReload(*document);
    try {
        const zdom2::shared_ptr<zdom2::Session> session = zdom2::CreateSession(*document, [](zdom2::Session&) {});
        session->Sync();
        // Opening records the objects with unknown content without a walk
        // when the mirror met none: a walk must find the same.
        const bool recorded = session->HasUnknownElements();
        try {
            session->Reindex();
        } catch (const std::exception& e) {
            Finding("a walk for unknown content fails on a document that opened", e.what());
        }
        if (session->HasUnknownElements() != recorded)
            Finding("opening and a walk disagree on unknown content", "");
        // A session may hold a field under other generic names than the
        // text gave (an enumeration's type name), so its text need only
        // load.
        const std::string fromLive = Saved(*session->GetRoot());
        zdom2::shared_ptr<zdom2::IZavra> reloaded;
        const zdom2::Error reload = zdom2::LoadFromXml(fromLive, reloaded);
        if (reload.code != 0)
            Finding("a live root's text does not load", reload.message + "\n" + fromLive);
    } catch (const std::exception&) {
    }
    return 0;
}
