/*
 * Parses a body in two stages: rootOf turns the bytes into a Node, and the Node accessors then
 * read typed values and throw MusicBrainzDecodingError with the full key path on a mismatch. Each
 * parser reads the fields it needs before it decides whether a record is kept, so a malformed
 * field is reported even when its record would have been dropped. The search parser builds hits
 * through recordingHit, which calls releaseHint per release, while the two lookup parsers read one
 * root object each. Tag ordering, artist credit and relation matching are shared helpers. Nothing
 * is kept between calls.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzPayload.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/MusicBrainz/MusicBrainzErrors.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {
namespace {

// A JSON object with its place in the body, so that errors name the key ("recordings[1].title").
class Node {
public:
    // The path is empty for the root and otherwise ends without a dot, for example
    // "recordings[1].releases[0]"; name() adds the separator.
    Node(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

    // Missing and null both give nothing; an empty string is a value and comes back as one.
    std::optional<QString> text(const char* key) const
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isString())
            wrongType(key, "a text");
        return value.toString();
    }

    // Missing and null throw here instead of giving nothing. An empty string passes, so a caller
    // that can't use one has to test for it.
    QString requiredText(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            throw MusicBrainzDecodingError(QStringLiteral("%1 is missing").arg(name(key)));
        if (!value.isString())
            wrongType(key, "a text");
        return value.toString();
    }

    // JSON numbers arrive as doubles, so 3.0 reads as 3 while 2.5 throws.
    std::optional<qint64> integer(const char* key) const
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        const double number = value.toDouble();
        if (!value.isDouble() || number != std::trunc(number) || std::abs(number) > 9.0e15)
            wrongType(key, "an integer");
        return qint64(number);
    }

    // The child carries the extended path, so an error deep inside still names the whole way from
    // the root.
    std::optional<Node> object(const char* key) const
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isObject())
            wrongType(key, "an object");
        return Node(value.toObject(), name(key));
    }

    // Absent and null read as an empty list.
    QList<Node> objects(const char* key) const
    {
        // One entry that is no object, a null included, fails the whole list; entries are not
        // skipped. The index in the path counts from 0.
        QList<Node> nodes;
        const QJsonArray array = list(key);
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array[i].isObject())
                throw MusicBrainzDecodingError(QStringLiteral("%1[%2] is not an object").arg(name(key)).arg(i));
            nodes.append(Node(array[i].toObject(), QStringLiteral("%1[%2]").arg(name(key)).arg(i)));
        }
        return nodes;
    }

    // As with objects(), a single entry of another type throws, and an absent list gives an empty
    // one.
    QStringList texts(const char* key) const
    {
        QStringList values;
        const QJsonArray array = list(key);
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array[i].isString())
                throw MusicBrainzDecodingError(QStringLiteral("%1[%2] is not a text").arg(name(key)).arg(i));
            values.append(array[i].toString());
        }
        return values;
    }

    // A null value counts as absent, but an empty list or text counts as there. releaseHint relies
    // on this to tell "media": [] from no media at all.
    bool has(const char* key) const { return !present(key).isUndefined(); }

private:
    // Folds null into Undefined, the value QJsonObject also gives for a missing key, so that the
    // optional accessors need one test for both.
    QJsonValue present(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
    }

    // Shared by objects() and texts(), which check the entries; this checks just that the value
    // itself is an array.
    QJsonArray list(const char* key) const
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            wrongType(key, "a list");
        return value.toArray();
    }

    // At the root the key stands alone ("recordings"); below it the path comes first
    // ("recordings[1]" and "title" give "recordings[1].title").
    QString name(const char* key) const
    {
        return m_path.isEmpty() ? QString::fromLatin1(key) : m_path + u'.' + QLatin1String(key);
    }

    // Never returns, so the accessors can go straight on to the conversion after calling it.
    [[noreturn]] void wrongType(const char* key, const char* expected) const
    {
        throw MusicBrainzDecodingError(QStringLiteral("%1 is not %2").arg(name(key), QLatin1String(expected)));
    }

    // Held by value, so a Node stays usable after the document or the parent Node it came from is
    // gone.
    QJsonObject m_object;
    QString m_path;
};

// Tells bytes that don't parse, reported with the byte offset, from valid JSON whose top level is
// something else, such as an array. The returned Node has an empty path, so the keys below it are
// named without a prefix.
Node rootOf(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw MusicBrainzDecodingError(QStringLiteral("the body is not valid JSON (%1 at byte %2)")
                                           .arg(error.errorString())
                                           .arg(error.offset));
    if (!document.isObject())
        throw MusicBrainzDecodingError(QStringLiteral("the body is not a JSON object"));
    return Node(document.object(), {});
}

// Used for optional texts, so that a blank value ends up as no value rather than as an empty
// string.
std::optional<QString> normalised(const std::optional<QString>& text)
{
    return Text::trimmedNonEmpty(text);
}

// The first entry's name when it is not blank, else its artist's name (even when empty).
std::optional<QString> creditedName(const QList<Node>& credits)
{
    if (credits.isEmpty())
        return std::nullopt;
    // Later credits are not joined in: a recording credited to two artists gives the first one's
    // name.
    const Node& first = credits.first();
    if (const std::optional<QString> name = first.text("name"); name && !Text::isBlank(*name))
        return Text::trimmed(*name);
    if (const std::optional<Node> artist = first.object("artist"))
        if (const std::optional<QString> name = artist->text("name"))
            return Text::trimmed(*name);
    return std::nullopt;
}

// By count, highest first, a missing count as 0; stable.
QList<Node> inTagOrder(QList<Node> tags)
{
    // The list is taken by value, so the caller's order is untouched. Stability keeps equal counts
    // in body order: counts 2, 5, 5 give the first 5, the second 5, then the 2.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const Node& a, const Node& b) { return a.integer("count").value_or(0) > b.integer("count").value_or(0); });
    return tags;
}

// Looks at the top tag alone; when that one has no name the result is empty, and the next tag is
// not tried.
std::optional<QString> firstTagName(const QList<Node>& tags)
{
    const QList<Node> ordered = inTagOrder(tags);
    return ordered.isEmpty() ? std::nullopt : ordered.first().text("name");
}

// Lowercased so that the comparisons with lowercase literals ignore case. A missing type becomes
// an empty text, which matches none of them.
QString relationType(const Node& relation)
{
    return Text::lowercased(relation.text("type").value_or(QString()));
}

// Untrimmed and possibly empty. The parsers also call it and ignore the result, because reading
// the field is what checks its type.
std::optional<QString> relationArtistName(const Node& relation)
{
    const std::optional<Node> artist = relation.object("artist");
    return artist ? artist->text("name") : std::nullopt;
}

bool isPerformerType(const QString& type)
{
    return type == QLatin1String("performer") || type == QLatin1String("vocal") || type == QLatin1String("instrument");
}

// The trimmed artist names of the relations that qualify, in relation order.
QStringList relationNames(const QList<Node>& relations, const std::function<bool(const Node&)>& qualifies)
{
    QStringList names;
    for (const Node& relation : relations) {
        // The type is tested before the predicate runs, so a relation without one never qualifies.
        // A qualifying relation whose artist has no name is passed over.
        if (!relation.has("type") || !qualifies(relation))
            continue;
        // A blank name is added as an empty text, so callers that collect the list filter it.
        if (const std::optional<QString> name = relationArtistName(relation))
            names.append(Text::trimmed(*name));
    }
    return names;
}

// Judges the first name alone: when it is blank the result is empty even if a usable name follows.
std::optional<QString> firstNormalised(const QStringList& names)
{
    return names.isEmpty() ? std::nullopt : normalised(names.first());
}

// Gives nothing for a release without a usable title. Medium and track numbers come from the first
// medium and its first track, the label from the first label entry.
std::optional<MusicBrainzReleaseHint> releaseHint(const Node& release)
{
    const std::optional<QString> title = release.text("title");
    // Read every field first so a wrong type fails the body even when the release is dropped.
    const std::optional<QString> date = release.text("date");
    const std::optional<QString> status = release.text("status");
    const std::optional<QString> id = release.text("id");
    const QList<Node> media = release.objects("media");
    // Kept apart from the list because objects() returns the same empty list for a missing key and
    // for an empty array.
    const bool hasMedia = release.has("media");
    const QList<Node> credits = release.objects("artist-credit");
    const QList<Node> labels = release.objects("label-info");
    const std::optional<Node> group = release.object("release-group");
    std::optional<QString> primaryType;
    QStringList secondaryTypes;
    if (group) {
        primaryType = group->text("primary-type");
        secondaryTypes = group->texts("secondary-types");
    }
    std::optional<QString> label;
    if (!labels.isEmpty())
        if (const std::optional<Node> labelNode = labels.first().object("label"))
            label = normalised(labelNode->text("name"));
    // The names are read and thrown away: this checks the types of the entries after the first,
    // which the lookup above doesn't touch.
    for (const Node& labelInfo : labels)
        if (const std::optional<Node> labelNode = labelInfo.object("label"))
            labelNode->text("name");
    const std::optional<QString> albumArtist = creditedName(credits);

    MusicBrainzReleaseHint hint;
    // An empty media array gives a total of 0; without the key the total stays unset.
    if (hasMedia)
        hint.discTotal = media.size();
    if (!media.isEmpty()) {
        const Node& medium = media.first();
        hint.discNumber = medium.integer("position");
        hint.trackTotal = medium.integer("track-count");
        // Search bodies list a medium's tracks under "track"; lookups under "tracks".
        const QList<Node> tracks = medium.has("track") ? medium.objects("track") : medium.objects("tracks");
        if (!tracks.isEmpty()) {
            const std::optional<QString> number = tracks.first().text("number");
            const std::optional<qint64> position = tracks.first().integer("position");
            const std::optional<qint64> parsed = number ? Text::decimalInt64(*number) : std::nullopt;
            // The printed number wins when it parses as a decimal, so "7" gives 7. When it is
            // absent or doesn't parse, the position is used, which may itself be missing.
            hint.trackNumber = parsed ? parsed : position;
        }
    }
    // Tested after all the reads above. Moving it up would let a wrongly typed field in an
    // untitled release go unnoticed.
    if (!title || Text::isBlank(*title))
        return std::nullopt;
    hint.title = Text::trimmed(*title);
    // Takes the raw date, while releaseDate below is trimmed: "1999-05-01" gives the year 1999 and
    // keeps the full date as text.
    hint.year = MusicBrainzRecordingSearchPayload::year(date);
    hint.releaseDate = normalised(date);
    hint.albumArtist = albumArtist;
    hint.label = label;
    hint.status = normalised(status);
    hint.primaryType = normalised(primaryType);
    for (const QString& type : secondaryTypes)
        if (!Text::isBlank(type))
            hint.secondaryTypes.append(Text::trimmed(type));
    hint.releaseMBID = normalised(id);
    return hint;
}

// Throws for a missing id or title, but gives nothing for an empty one or for a recording without
// a credited artist; parse() then leaves that recording out and keeps the others.
std::optional<MusicBrainzRecordingHit> recordingHit(const Node& recording)
{
    const QString id = recording.requiredText("id");
    const QString title = recording.requiredText("title");
    const std::optional<qint64> score = recording.integer("score");
    const std::optional<qint64> length = recording.integer("length");
    const QList<Node> credits = recording.objects("artist-credit");
    const QList<Node> releases = recording.objects("releases");
    const QList<Node> tags = recording.objects("tags");
    const QList<Node> relations = recording.objects("relations");
    const QStringList isrcs = recording.texts("isrcs");
    QList<MusicBrainzReleaseHint> hints;
    // Releases without a title fall out here; the rest keep their order from the body.
    for (const Node& release : releases)
        if (std::optional<MusicBrainzReleaseHint> hint = releaseHint(release))
            hints.append(std::move(*hint));
    // This loop and the next read for the type check alone. The genre needs just one tag name, so
    // the others would otherwise go unchecked.
    for (const Node& relation : relations)
        relationArtistName(relation);
    for (const Node& tag : tags)
        tag.text("name");

    const std::optional<QString> artist = creditedName(credits);
    if (id.isEmpty() || title.isEmpty() || !artist || artist->isEmpty())
        return std::nullopt;
    MusicBrainzRecordingHit hit;
    hit.recordingMBID = id;
    hit.recordingTitle = title;
    hit.artistName = *artist;
    // A missing score counts as 0, whereas a missing length stays unset.
    hit.score = score.value_or(0);
    hit.lengthMilliseconds = length;
    hit.releases = hints;
    hit.genre = normalised(firstTagName(tags));
    // The composer needs an exact type, while the remixer accepts any type containing "remix",
    // such as "remixer".
    hit.composer = firstNormalised(relationNames(relations, [](const Node& r) { return relationType(r) == QLatin1String("composer"); }));
    hit.remixer = firstNormalised(relationNames(relations, [](const Node& r) { return relationType(r).contains(QLatin1String("remix")); }));
    // Empty names are dropped, but a performer listed under two relations appears twice;
    // parseRecordingDetail removes such repeats.
    for (const QString& name : relationNames(relations, [](const Node& r) { return isPerformerType(relationType(r)); }))
        if (!name.isEmpty())
            hit.performers.append(name);
    hit.isrc = isrcs.isEmpty() ? std::nullopt : normalised(isrcs.first());
    return hit;
}

} // namespace

namespace MusicBrainzRecordingSearchPayload {

// All or nothing on errors: an exception from any recording leaves the function and the hits
// gathered so far are lost. An absent "recordings" list gives an empty result.
QList<MusicBrainzRecordingHit> parse(const QByteArray& body)
{
    const Node root = rootOf(body);
    QList<MusicBrainzRecordingHit> hits;
    for (const Node& recording : root.objects("recordings"))
        if (std::optional<MusicBrainzRecordingHit> hit = recordingHit(recording))
            hits.append(std::move(*hit));
    return hits;
}

std::optional<qint64> year(const std::optional<QString>& date)
{
    // The length test comes first because QStringView::first(4) requires at least four characters.
    if (!date || date->size() < 4)
        return std::nullopt;
    const std::optional<qint64> value = Text::decimalInt64(QStringView(*date).first(4));
    if (!value || *value < 1800 || *value > 2100)
        return std::nullopt;
    return value;
}

} // namespace MusicBrainzRecordingSearchPayload

namespace MusicBrainzLookupPayload {

// Reads a single recording, which sits at the root of the body. Genres take precedence over tags,
// and the credits come from the artist relations.
MusicBrainzRecordingDetail parseRecordingDetail(const QByteArray& body)
{
    const Node root = rootOf(body);
    const QList<Node> relations = root.objects("relations");
    const QList<Node> tags = root.objects("tags");
    const QList<Node> genres = root.objects("genres");
    const QStringList isrcs = root.texts("isrcs");
    // Checks all relations up front, since the searches below stop at their first match and would
    // leave later ones unread.
    for (const Node& relation : relations) {
        relation.text("type");
        relationArtistName(relation);
    }
    for (const Node& tag : tags + genres)
        tag.text("name");

    MusicBrainzRecordingDetail detail;
    // The genre list is used when its highest-counted entry has a name; with no genres, or a top
    // genre without a name, the top tag decides.
    const QList<Node> orderedGenres = inTagOrder(genres);
    if (!orderedGenres.isEmpty() && orderedGenres.first().text("name"))
        detail.genre = normalised(orderedGenres.first().text("name"));
    else
        detail.genre = normalised(firstTagName(tags));

    // The order of the relations decides, not the order of the types: a "writer" listed before a
    // "composer" becomes the composer. Blank names are skipped and the search goes on.
    const auto artistForTypes = [&](std::initializer_list<const char*> types) -> std::optional<QString> {
        for (const Node& relation : relations) {
            const QString type = relationType(relation);
            const bool listed = std::any_of(types.begin(), types.end(), [&](const char* t) { return type == QLatin1String(t); });
            const std::optional<QString> name = relationArtistName(relation);
            if (listed && name && !Text::isBlank(*name))
                return Text::trimmed(*name);
        }
        return std::nullopt;
    };
    detail.composer = artistForTypes({"composer", "writer"});
    detail.producer = artistForTypes({"producer"});
    detail.engineer = artistForTypes({"engineer", "recording", "audio engineer"});
    detail.mixer = artistForTypes({"mix", "mixer"});
    const QStringList remixers = relationNames(relations, [](const Node& r) { return relationType(r).contains(QLatin1String("remix")); });
    if (!remixers.isEmpty())
        detail.remixer = remixers.first();
    // Keeps the first occurrence of each name, so one artist with both a vocal and an instrument
    // relation is listed once. The comparison is exact, including case.
    for (const QString& name : relationNames(relations, [](const Node& r) { return isPerformerType(relationType(r)); }))
        if (!name.isEmpty() && !detail.performers.contains(name))
            detail.performers.append(name);
    detail.isrc = isrcs.isEmpty() ? std::nullopt : normalised(isrcs.first());
    return detail;
}

// Label and catalogue number come from the same label entry, the first whose label has a non-empty
// name, so the two belong together.
MusicBrainzReleaseDetail parseReleaseDetail(const QByteArray& body)
{
    const Node root = rootOf(body);
    const std::optional<QString> date = root.text("date");
    const std::optional<QString> barcode = root.text("barcode");
    const QList<Node> labels = root.objects("label-info");
    MusicBrainzReleaseDetail detail;
    bool chosen = false;
    // Runs on after a label is chosen, so that the remaining entries still have their types
    // checked. If the first entry has just a catalogue number and the second has both, both values
    // come from the second.
    for (const Node& labelInfo : labels) {
        const std::optional<Node> label = labelInfo.object("label");
        const std::optional<QString> name = label ? label->text("name") : std::nullopt;
        const std::optional<QString> catalogue = labelInfo.text("catalog-number");
        if (!chosen && name && !name->isEmpty()) {
            detail.label = normalised(name);
            detail.catalogNumber = normalised(catalogue);
            chosen = true;
        }
    }
    detail.barcode = normalised(barcode);
    detail.date = normalised(date);
    return detail;
}

} // namespace MusicBrainzLookupPayload

} // namespace kavro
