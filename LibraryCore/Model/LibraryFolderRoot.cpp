/*
 * Decides whether a folder is the managed one and converts folders to and from JSON. Every field
 * is required when reading, so the member defaults never stand in for a missing key.
 */
#include "LibraryCore/Model/LibraryFolderRoot.h"

#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

bool LibraryFolderRoot::isKavroLibraryManaged() const
{
    return isKavroLibraryManaged(SettingsStore::standard());
}

bool LibraryFolderRoot::isKavroLibraryManaged(SettingsStore& settings) const
{
    // The label alone decides, before settings are consulted: a folder with exactly this name
    // counts as managed wherever its path lies.
    if (label == QStringView(MediaFolderLocation::kavroLibraryFolderName))
        return true;
    return MediaFolderLocation::pathIsInsideOrEqualKavroLibraryMusicRoot(pathPrefix, settings);
}

QJsonObject LibraryFolderRoot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("pathPrefix"), pathPrefix},
        {QStringLiteral("label"), label},
        {QStringLiteral("isVisible"), isVisible},
        {QStringLiteral("sortOrder"), sortOrder},
    };
}

LibraryFolderRoot LibraryFolderRoot::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Filled field by field and returned only at the end, so a throwing reader leaves no half-read
    // folder with the caller.
    LibraryFolderRoot folder;
    folder.id = asInt64(required(object, u"id"), u"id");
    folder.pathPrefix = asString(required(object, u"pathPrefix"), u"pathPrefix");
    folder.label = asString(required(object, u"label"), u"label");
    folder.isVisible = asBool(required(object, u"isVisible"), u"isVisible");
    folder.sortOrder = asInt(required(object, u"sortOrder"), u"sortOrder");
    return folder;
}

size_t qHash(const LibraryFolderRoot& folder, size_t seed) noexcept
{
    // Covers the same five fields as the defaulted equality, so equal folders hash alike; changing
    // any of them in a stored key would break its lookup.
    return qHashMulti(seed, folder.id, folder.pathPrefix, folder.label, folder.isVisible, folder.sortOrder);
}

} // namespace kavro
