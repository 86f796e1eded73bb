// Feeds arbitrary bytes to the document XML reader as a document text. A
// text either fails with the reader's runtime_error (or bad_alloc), or it
// reads, and then the whole document must mirror into a session without a
// fault: every value the reader let through is read there through its
// typed getters, so a value the reader should have refused (a field of the
// wrong kind, a missing mandatory field) ends the run as a crash here
// instead of on the frame thread later.
//
// The reader vouches field by field for everything but generic records and
// the generic constructors it does not read as a named kind; a document
// holding one is walked through its getters by
// LoadFromXml before anything uses it, and so it is here: a refusal there
// is the expected answer. Whatever passes must then mirror without one.

#include "tests/fuzz/FuzzSupport.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/xml/XmlReader.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zavra::fuzz::SilenceLog();
    zdom2::shared_ptr<zdom2::ZavraData> root;
    zdom2::XmlReader::ReadFacts facts;
    try {
        root = zdom2::XmlReader::LoadFromString(std::string(reinterpret_cast<const char*>(data), size), facts);
    } catch (const std::runtime_error&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (facts.genericStructures != 0) {
        try {
            zdom2::SessionImpl reader{zdom2::SessionImpl::ReadingOnly{}};
            zdom2::MirrorZavra(reader, zdom2::Time(0), *root);
        } catch (const std::runtime_error&) {
            return 0;
        }
    }
    zdom2::SessionImpl session;
    zdom2::MirrorZavra(session, zdom2::Time(0), *root);
    return 0;
}
