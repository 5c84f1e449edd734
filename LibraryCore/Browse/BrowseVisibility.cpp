/*
 * Builds SQL conditions, as text, for the tracks browse shows: those in a visible folder and those
 * that came from a device. The second predicate embeds the first with the same alias.
 */
#include "LibraryCore/Browse/BrowseVisibility.h"

#include "LibraryCore/Database/SqlIdentifier.h"

namespace kavro::BrowseVisibility {

namespace {

// Path prefix of tracks a companion device placed in the library.
constexpr QStringView kDeviceLibraryTrackPathPrefix = u"kavro-device-library://track/";

QString sqlStringLiteralBody(QStringView text)
{
    QString body = text.toString();
    // Doubling the quote keeps it inside the SQL literal.
    body.replace(u'\'', QStringLiteral("''"));
    return body;
}

} // namespace

QString deviceLibraryTrackPathPredicate(const std::optional<QString>& tableAlias)
{
    const QString path = SqlIdentifier::qualifierPrefix(tableAlias) + QStringLiteral("path");
    // Matches the prefix at the start of the path, or the media folder anywhere within it.
    return QStringLiteral("(") + path + QStringLiteral(" LIKE '") + sqlStringLiteralBody(kDeviceLibraryTrackPathPrefix)
        + QStringLiteral("%' OR ") + path + QStringLiteral(" LIKE '%/DeviceLibraryMedia/audio/%')");
}

QString browseVisibleTracksPredicate(const std::optional<QString>& tableAlias)
{
    const QString folder = SqlIdentifier::qualifierPrefix(tableAlias) + QStringLiteral("library_folder_id");
    // Device tracks pass whatever their folder: even with a null library_folder_id, the true right
    // side of the OR decides.
    return QStringLiteral("(\n    ") + folder
        + QStringLiteral(" IN (SELECT id FROM library_folders WHERE is_visible = 1)\n    OR ")
        + deviceLibraryTrackPathPredicate(tableAlias) + QStringLiteral("\n)");
}

} // namespace kavro::BrowseVisibility
