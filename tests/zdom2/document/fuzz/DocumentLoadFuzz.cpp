// Feeds arbitrary bytes to the entry point that opens a document: the text
// is read as "zavra.xml" is and checked, and a document that loads gets a
// session as the viewer opens one, whose object graph is then checked in
// full (Sync). Refusals are errors or exceptions with texts; anything else
// is a finding.

#include "tests/fuzz/FuzzSupport.h"
#include "zdom2/document/DocumentEntryPoints.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zavra::fuzz::SilenceLog();
    zdom2::shared_ptr<zdom2::IZavra> document;
    const zdom2::Error error = zdom2::LoadFromXml(std::string(reinterpret_cast<const char*>(data), size), document);
    if (error.code != 0)
        return 0;
    try {
        const zdom2::shared_ptr<zdom2::Session> session = zdom2::CreateSession(*document, [](zdom2::Session&) {});
        session->Sync();
        session->HasUnknownElements();
    } catch (const std::exception&) {
    }
    return 0;
}
