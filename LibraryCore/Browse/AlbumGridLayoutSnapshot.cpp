/*
 * Converts a record of the album grid's measurements and state to flat text for crash reports and
 * to JSON and back. toJson and toJsonBytes emit the same keys, one as an object and one as bytes
 * written directly, and fromJson reads those keys again. The key names are spelled out in each
 * method, so a new or renamed field has to be changed in all of them together.
 */
#include "LibraryCore/Browse/AlbumGridLayoutSnapshot.h"

#include "LibraryCore/Browse/BrowseSummaryJson.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"

#include <cmath>

namespace kavro {

namespace {

QString snapshotFlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// Gives 2.5 as 3 and -2.5 as -3. NaN and the infinities become 0, since casting them to an integer
// is undefined; a finite value must lie within qint64's range for the same reason.
qint64 AlbumGridLayoutSnapshot::rounded(double value)
{
    return std::isfinite(value) ? qint64(std::round(value)) : 0; // std::round: halves away from zero
}

// Flattens the snapshot into strings, with flags as “true” or “false” and numbers without digit
// grouping whatever the user's locale, so 1200 is “1200”. The capture time is not among the
// details. The hash has no fixed order, so a reader must look entries up by key.
QHash<QString, QString> AlbumGridLayoutSnapshot::crashReportDetails() const
{
    QHash<QString, QString> details{
        {QStringLiteral("viewportWidth"), QString::number(viewportWidth)},
        {QStringLiteral("layoutWidth"), QString::number(layoutWidth)},
        {QStringLiteral("columnCount"), QString::number(columnCount)},
        {QStringLiteral("tileSize"), QString::number(tileSize)},
        {QStringLiteral("horizontalPadding"), QString::number(horizontalPadding)},
        {QStringLiteral("preferredTileSize"), QString::number(preferredTileSize)},
        {QStringLiteral("maxLayoutWidth"), QString::number(maxLayoutWidth)},
        {QStringLiteral("maxColumnCount"), QString::number(maxColumnCount)},
        {QStringLiteral("visibleAlbumCount"), QString::number(visibleAlbumCount)},
        {QStringLiteral("expandedTrackCount"), QString::number(expandedTrackCount)},
        {QStringLiteral("expandedTracksLoading"), snapshotFlagText(expandedTracksLoading)},
        {QStringLiteral("browseArtworkDisabled"), snapshotFlagText(browseArtworkDisabled)},
    };
    // Tests whether a value is held, not what it is: a simulated width of 0 is still reported, as
    // “0”.
    if (simulatedViewportWidth)
        details.insert(QStringLiteral("simulatedViewportWidth"), QString::number(*simulatedViewportWidth));
    // An empty name is left out here just like an absent one, whereas the JSON methods pass the
    // optional on without looking for empty text.
    if (expandedArtist && !expandedArtist->isEmpty())
        details.insert(QStringLiteral("expandedArtist"), *expandedArtist);
    if (expandedAlbum && !expandedAlbum->isEmpty())
        details.insert(QStringLiteral("expandedAlbum"), *expandedAlbum);
    return details;
}

QJsonObject AlbumGridLayoutSnapshot::toJson() const
{
    using BrowseSummaryJson::insertIfPresent;
    QJsonObject object{
        {QStringLiteral("viewportWidth"), viewportWidth},
        {QStringLiteral("layoutWidth"), layoutWidth},
        {QStringLiteral("columnCount"), columnCount},
        {QStringLiteral("tileSize"), tileSize},
        {QStringLiteral("horizontalPadding"), horizontalPadding},
        {QStringLiteral("preferredTileSize"), preferredTileSize},
        {QStringLiteral("maxLayoutWidth"), maxLayoutWidth},
        {QStringLiteral("maxColumnCount"), maxColumnCount},
        {QStringLiteral("visibleAlbumCount"), visibleAlbumCount},
        {QStringLiteral("expandedTrackCount"), expandedTrackCount},
        {QStringLiteral("expandedTracksLoading"), expandedTracksLoading},
        {QStringLiteral("browseArtworkDisabled"), browseArtworkDisabled},
        {QStringLiteral("capturedAt"), DateText::iso8601(capturedAt)},
    };
    // Added after the fixed fields, which does not affect the result: QJsonObject keeps its keys
    // sorted, not in insertion order.
    insertIfPresent(object, u"simulatedViewportWidth", simulatedViewportWidth);
    insertIfPresent(object, u"expandedArtist", expandedArtist);
    insertIfPresent(object, u"expandedAlbum", expandedAlbum);
    return object;
}

QByteArray AlbumGridLayoutSnapshot::toJsonBytes() const
{
    using BrowseSummaryJson::writeIfPresent;
    // Writes the fields in the order of these calls, unlike toJson. The chain is broken wherever
    // an optional field has its place between fixed ones, so moving a call moves the key in the
    // output.
    JsonWriter writer;
    writer.beginObject()
        .key(u"viewportWidth").value(viewportWidth)
        .key(u"layoutWidth").value(layoutWidth);
    writeIfPresent(writer, u"simulatedViewportWidth", simulatedViewportWidth);
    writer.key(u"columnCount").value(columnCount)
        .key(u"tileSize").value(tileSize)
        .key(u"horizontalPadding").value(horizontalPadding)
        .key(u"preferredTileSize").value(preferredTileSize)
        .key(u"maxLayoutWidth").value(maxLayoutWidth)
        .key(u"maxColumnCount").value(maxColumnCount)
        .key(u"visibleAlbumCount").value(visibleAlbumCount);
    writeIfPresent(writer, u"expandedArtist", expandedArtist);
    writeIfPresent(writer, u"expandedAlbum", expandedAlbum);
    writer.key(u"expandedTrackCount").value(expandedTrackCount)
        .key(u"expandedTracksLoading").value(expandedTracksLoading)
        .key(u"browseArtworkDisabled").value(browseArtworkDisabled)
        .key(u"capturedAt").value(DateText::iso8601(capturedAt));
    writer.endObject();
    return writer.take();
}

// Rebuilds a snapshot field by field from the keys that toJson and toJsonBytes write. Numbers,
// flags and the capture time go through required(); the three optional fields are read by helpers
// that allow for a missing key.
AlbumGridLayoutSnapshot AlbumGridLayoutSnapshot::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Both helpers take the key once and hand it to the lookup and to the conversion, so the two
    // cannot name different fields.
    const auto integer = [&](QStringView key) { return asInt64(required(object, key), key); };
    const auto boolean = [&](QStringView key) { return asBool(required(object, key), key); };
    AlbumGridLayoutSnapshot s;
    s.viewportWidth = integer(u"viewportWidth");
    s.layoutWidth = integer(u"layoutWidth");
    // Must stay an optional read, because the key is written through the “if present” helpers and
    // may be missing from valid output.
    s.simulatedViewportWidth = optionalInt64(object, u"simulatedViewportWidth");
    s.columnCount = integer(u"columnCount");
    s.tileSize = integer(u"tileSize");
    s.horizontalPadding = integer(u"horizontalPadding");
    s.preferredTileSize = integer(u"preferredTileSize");
    s.maxLayoutWidth = integer(u"maxLayoutWidth");
    s.maxColumnCount = integer(u"maxColumnCount");
    s.visibleAlbumCount = integer(u"visibleAlbumCount");
    s.expandedArtist = optionalString(object, u"expandedArtist");
    s.expandedAlbum = optionalString(object, u"expandedAlbum");
    s.expandedTrackCount = integer(u"expandedTrackCount");
    s.expandedTracksLoading = boolean(u"expandedTracksLoading");
    s.browseArtworkDisabled = boolean(u"browseArtworkDisabled");
    // Reads back the ISO 8601 text that both writers produce with DateText::iso8601, so the
    // formats have to stay compatible.
    s.capturedAt = asDate(required(object, u"capturedAt"), u"capturedAt");
    return s;
}

AlbumGridLayoutSnapshot AlbumGridLayoutSnapshot::fromJson(QByteArrayView utf8)
{
    // Parses the bytes to an object first, so both overloads share one set of field rules.
    return fromJson(BrowseSummaryJson::objectFromBytes(utf8));
}

} // namespace kavro
