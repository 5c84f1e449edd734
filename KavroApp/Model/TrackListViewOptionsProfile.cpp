/*
 * Turns the view options of the track tables into settings bytes and back, repairing them on the
 * way. Saving runs normalized, then encode, then writes; loading reads, runs decode, swaps a
 * legacy default column list for the current one and normalizes the result. Decoding is all or
 * nothing: one unknown column or mode, or one wrong type, rejects the bytes, and loading falls
 * back to the defaults. encode and decode share the key names and the flat width pairs, so a
 * change to one needs the same change in the other.
 */
#include "KavroApp/Model/TrackListViewOptionsProfile.h"

#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

using C = TrackListColumnID;

QList<TrackListColumnID> TrackListViewOptionsProfile::defaultVisibleColumns()
{
    return {C::trackNumber, C::title, C::kavroLibrary, C::artist, C::album, C::rating, C::favourite, C::plays, C::duration};
}

QList<QList<TrackListColumnID>> TrackListViewOptionsProfile::legacyDefaultColumnSets()
{
    // load compares these as whole ordered lists, so one moved column is enough to count as the
    // user's own choice. The last list is the current default without kavroLibrary.
    return {
        {C::title, C::artist, C::album, C::favourite, C::rating, C::plays, C::duration},
        {C::trackNumber, C::title, C::artist, C::album, C::favourite, C::rating, C::plays, C::duration},
        {C::trackNumber, C::title, C::artist, C::album, C::rating, C::favourite, C::plays, C::duration},
    };
}

TrackListViewOptionsProfile TrackListViewOptionsProfile::defaultProfile()
{
    TrackListViewOptionsProfile profile;
    profile.visibleColumns = defaultVisibleColumns();
    return profile;
}

TrackListViewOptionsProfile TrackListViewOptionsProfile::normalized() const
{
    // Columns are typed, so every entry already names a known column; repeats stay.
    TrackListViewOptionsProfile copy = *this;
    // An empty list ends up as title alone; a title already shown keeps its place.
    if (!copy.visibleColumns.contains(C::title))
        copy.visibleColumns.prepend(C::title);
    if (!TrackListColumns::isSortable(copy.sortColumn))
        copy.sortColumn = C::title;
    // erase returns the next entry, so the iterator moves on exactly once per turn either way.
    for (auto it = copy.columnWidths.begin(); it != copy.columnWidths.end();)
        it = TrackListColumns::fixedWidth(it.key()) ? copy.columnWidths.erase(it) : std::next(it);
    return copy;
}

double TrackListViewOptionsProfile::width(TrackListColumnID column) const
{
    if (const auto fixed = TrackListColumns::fixedWidth(column))
        return *fixed;
    return columnWidths.value(column, TrackListColumns::defaultWidth(column));
}

QByteArray TrackListViewOptionsProfile::encode() const
{
    JsonWriter out;
    out.beginObject().key(u"visibleColumns").beginArray();
    for (const C column : visibleColumns)
        out.value(TrackListColumns::rawValue(column));
    out.endArray().key(u"columnWidths").beginArray();
    // Declaration order keeps the bytes stable; the order carries no meaning.
    for (const C column : TrackListColumns::allColumns()) {
        const auto it = columnWidths.constFind(column);
        if (it == columnWidths.cend())
            continue;
        // JSON has no NaN or infinity. The half-written text is dropped, and save takes the empty
        // result as nothing to write.
        if (!std::isfinite(*it))
            return {};
        out.value(TrackListColumns::rawValue(column)).value(*it);
    }
    out.endArray()
        .key(u"sortColumn").value(TrackListColumns::rawValue(sortColumn))
        .key(u"sortAscending").value(sortAscending)
        .key(u"artworkMode").value(TrackListColumns::rawValue(artworkMode))
        .endObject();
    return out.take();
}

std::optional<TrackListViewOptionsProfile> TrackListViewOptionsProfile::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue columns = object.value(u"visibleColumns");
    const QJsonValue widths = object.value(u"columnWidths");
    const QJsonValue sortColumn = object.value(u"sortColumn");
    const QJsonValue sortAscending = object.value(u"sortAscending");
    const QJsonValue artworkMode = object.value(u"artworkMode");
    // A missing key reads as an undefined value and fails these tests just as a wrong type does.
    if (!columns.isArray() || !widths.isArray() || !sortColumn.isString() || !sortAscending.isBool() || !artworkMode.isString())
        return std::nullopt;

    const auto column = [](const QJsonValue& value) {
        return value.isString() ? TrackListColumns::fromRawValue(value.toString()) : std::nullopt;
    };
    TrackListViewOptionsProfile profile;
    for (const QJsonValue value : columns.toArray()) {
        const auto id = column(value);
        if (!id)
            return std::nullopt;
        profile.visibleColumns.append(*id);
    }
    const QJsonArray pairs = widths.toArray();
    // The loop below reads i and i + 1, so an odd count would run past the end: 4 entries are two
    // pairs, 5 are refused.
    if (pairs.size() % 2 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        const auto id = column(pairs.at(i));
        if (!id || !pairs.at(i + 1).isDouble())
            return std::nullopt;
        // A column listed twice keeps its last width.
        profile.columnWidths.insert(*id, pairs.at(i + 1).toDouble());
    }
    const auto sort = column(sortColumn);
    const auto mode = TrackListColumns::artworkModeFromRawValue(artworkMode.toString());
    if (!sort || !mode)
        return std::nullopt;
    profile.sortColumn = *sort;
    profile.sortAscending = sortAscending.toBool();
    profile.artworkMode = *mode;
    return profile;
}

void TrackListViewOptionsProfile::save(SettingsStore& defaults) const
{
    // Normalizing first also drops the widths of fixed-width columns, so a non-finite one there
    // can't block the save.
    const QByteArray bytes = normalized().encode();
    if (!bytes.isEmpty())
        defaults.setBytes(settingsKey, bytes);
}

TrackListViewOptionsProfile TrackListViewOptionsProfile::load(const SettingsStore& defaults)
{
    const auto bytes = defaults.bytesValue(settingsKey);
    if (!bytes)
        return defaultProfile().normalized();
    auto profile = decode(*bytes);
    if (!profile)
        return defaultProfile().normalized();
    // Only the column list is swapped; the stored widths, sort and artwork mode stay.
    if (legacyDefaultColumnSets().contains(profile->visibleColumns))
        profile->visibleColumns = defaultVisibleColumns();
    return profile->normalized();
}

} // namespace kavro
