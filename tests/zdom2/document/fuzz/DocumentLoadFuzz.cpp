// Feeds arbitrary bytes to the entry point that opens a document: the text
// is read as "zavra.xml" is, its object graph checked, and a document that
// loads is mirrored whole into session records (every getter of every
// part read, as opening a session does) and checked in full. Refusals are
// exceptions with texts; anything else is a finding.

#include "tests/fuzz/FuzzSupport.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/session/SessionImpl.h"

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
        zdom2::SessionImpl session;
        zdom2::MakeTimeline<zdom2::IZavra>(session, zdom2::MirrorFunction<zdom2::IZavra>(&zdom2::MirrorZavra),
                                           zdom2::Time(0), *document);
    } catch (const std::exception&) {
    }
    try {
        zdom2::Validate(document);
    } catch (const std::exception&) {
    }
    return 0;
}
