/*
 * Turns a facet key into typed members of the patch and of the full tags, and from one table into
 * the ID3 frame or MP4 atom that stores it. visitFacet makes the step from key to members; text()
 * and entries() render the value it finds. setIn() narrows the table to what a patch sets, and
 * both the field builders and the replaces functions start from it. A facet set to blank therefore
 * marks the file's old field as replaced while adding no new one, which is how a field gets
 * cleared. The only state is constant tables built on first use.
 */
#include "LibraryCore/Tags/TagFacetFields.h"

#include <QFileInfo>

#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::TagFacetFields {

namespace {

// Prefix of the MP4 free-form atoms: with "LABEL" appended it names the atom
// "----:com.apple.iTunes:LABEL".
const QString kFreeform = QStringLiteral("----:com.apple.iTunes:");

// The patch and the tags hold a facet as members of the same name and kind.
template <typename Visit>
void visitFacet(QStringView key, Visit&& visit)
{
// Expands to one comparison per facet, with the member's own name as the key, so at most one visit
// happens. The visitor gets pointers to members and is compiled for every facet type, which is why
// the visitors below branch with if constexpr where types differ.
#define KAVRO_VISIT_FACET(name, jsonKey)                                              \
    if (key == QLatin1String(#name)) {                                               \
        visit(&TrackCanonicalTagPatch::name, &CanonicalTrackTags::name);              \
        return;                                                                      \
    }
    // A key that is not in this list visits nothing, so a facetKey in writable() has to be spelled
    // exactly as its member; otherwise text() finds no value and setIn() leaves the facet out.
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_VISIT_FACET)
#undef KAVRO_VISIT_FACET
}

QString joined(const QStringList& values)
{
    return CanonicalTrackTags::normalizedMultiValueFacet(values);
}

// Keeps "unset" apart from "set to blank": no value gives none, while an empty string gives an
// empty text.
template <typename Value>
std::optional<QString> asText(const std::optional<Value>& value)
{
    if (!value)
        return std::nullopt;
    // The branch is chosen at compile time from the member's type: false gives "0", a number 128
    // gives "128", and a list becomes one joined text.
    if constexpr (std::is_same_v<Value, QString>)
        return *value;
    else if constexpr (std::is_same_v<Value, QStringList>)
        return joined(*value);
    else if constexpr (std::is_same_v<Value, bool>)
        return *value ? QStringLiteral("1") : QStringLiteral("0");
    else
        return QString::number(*value);
}

} // namespace

// The returned reference stays valid for the rest of the program, and the first call may come from
// any thread, since the language guards the building of a local static.
const QList<Field>& writable()
{
    // The ID3 column is parsed by id3Fields() and replacesId3Frame(): "TIPL:" is followed by the
    // role and "TXXX:" by the description, both read from the sixth character on. A new entry must
    // keep that form.
    static const QList<Field> fields{
        {QStringLiteral("albumArtist"), QStringLiteral("TPE2"), QStringLiteral("aART"), Kind::text},
        {QStringLiteral("artists"), QStringLiteral("TXXX:ARTISTS"), kFreeform + QStringLiteral("ARTISTS"), Kind::list},
        {QStringLiteral("genres"), QStringLiteral("TCON"), QStringLiteral("\u00A9gen"), Kind::list},
        {QStringLiteral("performers"), QStringLiteral("TCOM"), QStringLiteral("\u00A9wrt"), Kind::list},
        {QStringLiteral("releaseDate"), QStringLiteral("TDRC"), QStringLiteral("\u00A9day"), Kind::text},
        {QStringLiteral("originalReleaseDate"), QStringLiteral("TDOR"), kFreeform + QStringLiteral("ORIGINALDATE"), Kind::text},
        {QStringLiteral("label"), QStringLiteral("TPUB"), kFreeform + QStringLiteral("LABEL"), Kind::text},
        {QStringLiteral("bpm"), QStringLiteral("TBPM"), QStringLiteral("tmpo"), Kind::number},
        {QStringLiteral("subtitle"), QStringLiteral("TIT3"), kFreeform + QStringLiteral("SUBTITLE"), Kind::text},
        {QStringLiteral("grouping"), QStringLiteral("TIT1"), QStringLiteral("\u00A9grp"), Kind::text},
        {QStringLiteral("comment"), QStringLiteral("COMM"), QStringLiteral("\u00A9cmt"), Kind::text},
        {QStringLiteral("conductor"), QStringLiteral("TPE3"), kFreeform + QStringLiteral("CONDUCTOR"), Kind::text},
        {QStringLiteral("remixer"), QStringLiteral("TPE4"), kFreeform + QStringLiteral("REMIXER"), Kind::text},
        {QStringLiteral("producer"), QStringLiteral("TIPL:producer"), kFreeform + QStringLiteral("PRODUCER"), Kind::text},
        {QStringLiteral("engineer"), QStringLiteral("TIPL:engineer"), kFreeform + QStringLiteral("ENGINEER"), Kind::text},
        {QStringLiteral("mixer"), QStringLiteral("TIPL:mix"), kFreeform + QStringLiteral("MIXER"), Kind::text},
        {QStringLiteral("arranger"), QStringLiteral("TIPL:arranger"), kFreeform + QStringLiteral("ARRANGER"), Kind::text},
        {QStringLiteral("titleSort"), QStringLiteral("TSOT"), QStringLiteral("sonm"), Kind::text},
        {QStringLiteral("artistSort"), QStringLiteral("TSOP"), QStringLiteral("soar"), Kind::text},
        {QStringLiteral("albumSort"), QStringLiteral("TSOA"), QStringLiteral("soal"), Kind::text},
        {QStringLiteral("albumArtistSort"), QStringLiteral("TSO2"), QStringLiteral("soaa"), Kind::text},
        {QStringLiteral("isCompilation"), QStringLiteral("TCMP"), QStringLiteral("cpil"), Kind::flag},
    };
    return fields;
}

// Exact, case-sensitive match. None means the table has no such facet, which holds for "title" or
// "trackTotal" as well as for an unknown key.
std::optional<Field> field(QStringView facetKey)
{
    for (const Field& each : writable()) {
        if (each.facetKey == facetKey)
            return each;
    }
    return std::nullopt;
}

// An unset facet gives none and a blank one an empty text; setIn() relies on that difference.
std::optional<QString> text(const TrackCanonicalTagPatch& facets, const Field& field)
{
    std::optional<QString> out;
    visitFacet(field.facetKey, [&](auto patchMember, auto) { out = asText(facets.*patchMember); });
    return out;
}

// Values come out trimmed and without blanks: a list of " A ", "" and "B" gives "A" and "B". An
// empty result can mean unset or set to blank, so callers that must tell the two apart go through
// setIn().
QStringList entries(const TrackCanonicalTagPatch& facets, const Field& field)
{
    QStringList out;
    visitFacet(field.facetKey, [&](auto patchMember, auto) {
        const auto& value = facets.*patchMember;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<QStringList>>) {
            if (value)
                for (const QString& entry : *value)
                    if (const QString trimmed = Text::trimmed(entry); !trimmed.isEmpty())
                        out.append(trimmed);
        } else if (const std::optional<QString> shown = asText(value); shown && !Text::isBlank(*shown)) {
            // A flag set to false arrives here as "0", which is not blank, so it becomes an entry;
            // the field builders test for that themselves.
            out.append(Text::trimmed(*shown));
        }
    });
    return out;
}

// Tests whether a value is present, not whether it has content: a facet set to an empty text or an
// empty list is included. Results keep the table's order.
QList<Field> setIn(const TrackCanonicalTagPatch& facets)
{
    QList<Field> out;
    for (const Field& each : writable()) {
        if (text(facets, each))
            out.append(each);
    }
    return out;
}

std::optional<QString> text(const CanonicalTrackTags& tags, const Field& field)
{
    std::optional<QString> out;
    visitFacet(field.facetKey, [&](auto, auto tagsMember) {
        const auto& value = tags.*tagsMember;
        // Lists in the full tags are not optional, so an empty one stands for "no value" and gives
        // none. In a patch an empty list is a set value and gives an empty text.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QStringList>) {
            if (const QString shown = joined(value); !shown.isEmpty())
                out = shown;
        } else {
            out = asText(value);
        }
    });
    return out;
}

void copy(const CanonicalTrackTags& tags, const Field& field, TrackCanonicalTagPatch& into)
{
    // Where the tags hold no value, this also unsets the patch's member, so the file's field is
    // left alone. A list is set even when empty and therefore clears the field.
    visitFacet(field.facetKey, [&](auto patchMember, auto tagsMember) { into.*patchMember = tags.*tagsMember; });
}

// Starts with the same assignment as copy(), then fills an unset text with an empty string and an
// unset flag with false, so that setIn() reports them. Lists need no such step because the
// assignment always sets them; a number without a value stays unset.
void copyOrBlank(const CanonicalTrackTags& tags, const Field& field, TrackCanonicalTagPatch& into)
{
    visitFacet(field.facetKey, [&](auto patchMember, auto tagsMember) {
        into.*patchMember = tags.*tagsMember;
        auto& value = into.*patchMember;
        using Value = typename std::decay_t<decltype(value)>::value_type;
        if constexpr (std::is_same_v<Value, QString>) {
            if (!value)
                value = QString();
        } else if constexpr (std::is_same_v<Value, bool>) {
            if (!value)
                value = false;
        }
    });
}

// Fields follow the table's order, except that the people roles are collected on the way and added
// as a single TIPL at the end.
QList<WrittenField> id3Fields(const TrackCanonicalTagPatch& facets)
{
    QList<WrittenField> out;
    QStringList people;
    for (const Field& each : setIn(facets)) {
        const QStringList values = entries(facets, each);
        // TIPL is one frame of alternating role and name: a mixer "X" and an arranger "Y" give
        // "mix", "X", "arranger", "Y". A blank role adds no pair, so the two halves always stay in
        // step.
        if (each.id3.startsWith(u"TIPL:")) {
            if (!values.isEmpty())
                people << each.id3.mid(5) << values.first();
            continue;
        }
        // A compilation flag is written only as "1"; when it is "0" the field is absent from the
        // result, and replacesId3Frame() still reports the old frame as replaced.
        if (values.isEmpty() || (each.kind == Kind::flag && values.first() != u"1"))
            continue;
        out.append(WrittenField{each.id3, values, each.kind});
    }
    if (!people.isEmpty())
        out.append(WrittenField{QStringLiteral("TIPL"), people, Kind::list});
    return out;
}

// The same selection as id3Fields(), but each role has an atom of its own, so nothing needs
// collecting. A list such as the artists keeps its separate values, while the genres "Rock" and
// "Jazz" become the single value "Rock; Jazz".
QList<WrittenField> mp4Fields(const TrackCanonicalTagPatch& facets)
{
    QList<WrittenField> out;
    for (const Field& each : setIn(facets)) {
        QStringList values = entries(facets, each);
        if (values.isEmpty() || (each.kind == Kind::flag && values.first() != u"1"))
            continue;
        // MP4 readers take one genre or composer text: the list written out.
        if (each.mp4 == u"\u00A9gen" || each.mp4 == u"\u00A9wrt")
            values = QStringList{joined(values)};
        out.append(WrittenField{each.mp4, values, each.kind});
    }
    return out;
}

// Has to be asked with the same patch that id3Fields() gets. As one role replaces the whole TIPL,
// a patch that should keep the other roles must carry them too.
bool replacesId3Frame(const TrackCanonicalTagPatch& facets, QStringView frameId, QStringView description)
{
    // The conditions form a chain in which the entry's prefix decides first: a TIPL or TXXX entry
    // is compared by its own rule, and only the remaining entries by frame identifier. TXXX
    // descriptions ignore case, so "TXXX:ARTISTS" also replaces one described as "Artists".
    for (const Field& each : setIn(facets)) {
        // A comment with a description is another program's (iTunSMPB, iTunNORM): never the user's.
        if (each.id3.startsWith(u"TIPL:") ? frameId == u"TIPL"
            : each.id3.startsWith(u"TXXX:") ? frameId == u"TXXX" && description.compare(QStringView(each.id3).mid(5), Qt::CaseInsensitive) == 0
            : frameId == u"COMM"            ? each.id3 == u"COMM" && description.isEmpty()
                                            : frameId == each.id3)
            return true;
        // TYER is the year frame of ID3v2.3, whose place TDRC takes in v2.4; if it stayed, the
        // file would carry an old year beside the new release date.
        if (each.facetKey == u"releaseDate" && frameId == u"TYER")
            return true;
    }
    return false;
}

bool replacesMp4Atom(const TrackCanonicalTagPatch& facets, QStringView atom)
{
    for (const Field& each : setIn(facets)) {
        // Free-form names may differ in case between writers, so case is ignored. "gnre" holds the
        // genre as a number and goes together with the text atom, or the old genre would remain
        // beside the new one.
        if (atom.compare(each.mp4, Qt::CaseInsensitive) == 0 || (each.mp4 == u"\u00A9gen" && atom == u"gnre"))
            return true;
    }
    return false;
}

// Expects the extension without its dot, in any case: "MP3" gives "id3", "flac" gives none.
std::optional<QString> tagFormat(QStringView fileExtension)
{
    const QString ext = Text::lowercased(fileExtension);
    if (ext == u"mp3" || ext == u"wav" || ext == u"aif" || ext == u"aiff")
        return QStringLiteral("id3");
    if (ext == u"m4a" || ext == u"m4b" || ext == u"mp4")
        return QStringLiteral("mp4");
    return std::nullopt;
}

// The table also names facets that writable() lacks, such as "compiledBy", because
// unwritableFieldNames() has to show those. An unknown key is returned as it is.
QString displayName(QStringView facetKey)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("albumArtist"), QStringLiteral("Album artist")}, {QStringLiteral("artists"), QStringLiteral("Artists")},
        {QStringLiteral("genres"), QStringLiteral("Genres")}, {QStringLiteral("performers"), QStringLiteral("Performers")},
        {QStringLiteral("releaseDate"), QStringLiteral("Release date")},
        {QStringLiteral("originalReleaseDate"), QStringLiteral("Original release date")}, {QStringLiteral("label"), QStringLiteral("Label")},
        {QStringLiteral("bpm"), QStringLiteral("BPM")}, {QStringLiteral("subtitle"), QStringLiteral("Subtitle")},
        {QStringLiteral("grouping"), QStringLiteral("Grouping")}, {QStringLiteral("comment"), QStringLiteral("Comment")},
        {QStringLiteral("conductor"), QStringLiteral("Conductor")}, {QStringLiteral("remixer"), QStringLiteral("Remixer")},
        {QStringLiteral("producer"), QStringLiteral("Producer")}, {QStringLiteral("engineer"), QStringLiteral("Engineer")},
        {QStringLiteral("mixer"), QStringLiteral("Mixer")}, {QStringLiteral("arranger"), QStringLiteral("Arranger")},
        {QStringLiteral("titleSort"), QStringLiteral("Title sort")}, {QStringLiteral("artistSort"), QStringLiteral("Artist sort")},
        {QStringLiteral("albumSort"), QStringLiteral("Album sort")}, {QStringLiteral("albumArtistSort"), QStringLiteral("Album artist sort")},
        {QStringLiteral("isCompilation"), QStringLiteral("Compilation")}, {QStringLiteral("compiledBy"), QStringLiteral("Compiled by")},
        {QStringLiteral("trackTotal"), QStringLiteral("Track total")}, {QStringLiteral("discTotal"), QStringLiteral("Disc total")},
        {QStringLiteral("title"), QStringLiteral("Title")}, {QStringLiteral("artist"), QStringLiteral("Artist")},
        {QStringLiteral("album"), QStringLiteral("Album")}, {QStringLiteral("track"), QStringLiteral("Track #")},
        {QStringLiteral("disc"), QStringLiteral("Disc #")}, {QStringLiteral("year"), QStringLiteral("Year")},
        {QStringLiteral("genre"), QStringLiteral("Genre")}, {QStringLiteral("composer"), QStringLiteral("Composer")},
    };
    return names.value(facetKey.toString(), facetKey.toString());
}

// Works on the path's text alone, without opening the file. Names follow the order of the keys
// given, duplicates included.
QStringList unwritableFieldNames(const QString& filePath, const QStringList& facetKeys)
{
    const bool writes = tagFormat(QFileInfo(filePath).suffix()).has_value();
    QStringList names;
    for (const QString& key : facetKeys) {
        // The narrow fields, the totals and the artwork have their own route; the artwork path is the library's own.
        static const QStringList alwaysWritten{QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
                                               QStringLiteral("track"), QStringLiteral("disc"), QStringLiteral("year"),
                                               QStringLiteral("genre"), QStringLiteral("composer"), QStringLiteral("trackTotal"),
                                               QStringLiteral("discTotal")};
        if (key == u"artworkPath")
            continue;
        // For an MP3, "title" and "label" are skipped but "compiledBy" is reported as "Compiled
        // by"; for a FLAC file all three are reported.
        if (writes && (alwaysWritten.contains(key) || field(key)))
            continue;
        names.append(displayName(key));
    }
    return names;
}

} // namespace kavro::TagFacetFields
