/*
 * Takes a document's XML through parsing, a type check and session creation in that order,
 * returning a refusal at the first that fails and filling the caller's DocumentText only after the
 * last.
 */
#include "viewer/DocumentText.h"

#include <exception>

#include "foundation/StringFormat.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/session/Session.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {

std::optional<PackageProblem> ReadDocumentText(const std::string& xml, DocumentText& document) {
    const auto refused = [](std::string words) {
        return std::optional<PackageProblem>(PackageProblem{kPackageRefused, std::move(words)});
    };
    // Cleared first, so a refusal leaves null pointers here, not the results of an earlier read.
    document = DocumentText{};
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(xml, data);
    // The null check also protects the dereferences of data below.
    if (error.code != 0 || !data) return refused(StringFormat("Zavra could not loaded : %s", error.message));
    const zdom2::ZavraType type = data->GetZavraType();
    const bool classic = type.GetCode() == zdom2::ZavraType::ConvertedFromCore().GetCode();
    const bool topics = type.GetCode() == zdom2::ZavraType::Kolvo().GetCode();
    if (!classic && !topics) return refused(StringFormat("Unsupported zavra type %s", type.ToString()));
    zdom2::shared_ptr<zdom2::Session> session;
    try {
        session = zdom2::CreateSession(*data, [](zdom2::Session&) {});
    } catch (const std::exception& e) {
        return refused(StringFormat("Zavra could not loaded : %s", e.what()));
    }
    // A session without a root is refused even though nothing was thrown.
    if (!session || !session->GetRoot()) return refused("Zavra could not loaded : the document has no root");
    document.data = std::move(data);
    document.session = std::move(session);
    // One flag is enough, since the type check let only two types through: Kolvo arrives here as
    // false.
    document.classic = classic;
    return std::nullopt;
}

}  // namespace zavra::viewer
