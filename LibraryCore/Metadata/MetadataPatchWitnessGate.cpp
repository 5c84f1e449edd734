#include "LibraryCore/Metadata/MetadataPatchWitnessGate.h"

#include <algorithm>
#include <array>
#include <QSet>

#include "LibraryCore/Metadata/Analysis/AlbumTitleAnnotationChecks.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Support/TrimmedList.h"

namespace kavro {

namespace {

using Field = MetadataPatchField;
using Witness = MetadataPatchWitness;

constexpr std::array kJudgedFields{Field::title,      Field::album,     Field::albumArtist, Field::artist,
                                   Field::artists,    Field::track,     Field::trackTotal,  Field::disc,
                                   Field::discTotal,  Field::titleSort, Field::artistSort,  Field::albumSort,
                                   Field::albumArtistSort, Field::year, Field::genre};

// ---- Words ----

// A word of a name or title: a run of letters, digits and marks (an apostrophe inside a word
// belongs to it), folded for comparison, with the credit words spelled one way ("ft." as "feat").
struct Word {
    QString folded;
    qsizetype start = 0;
    qsizetype end = 0;
    bool strongMarker = false; // feat., ft., featuring: the name after it is a guest's
    bool weakMarker = false;   // vs., with, and, x: as often part of a name ("Velvet vs. Saint") as a joiner
};

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

QString canonicalWord(const QString& folded)
{
    if (folded == u"ft" || folded == u"feat" || folded == u"featuring")
        return QStringLiteral("feat");
    if (folded == u"vs" || folded == u"versus")
        return QStringLiteral("vs");
    if (folded == u"rmx" || folded == u"rmix")
        return QStringLiteral("remix");
    return folded;
}

QList<Word> wordsOf(QStringView text)
{
    QList<Word> words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWordCharacter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size()
               && (isWordCharacter(text[i])
                   || ((text[i] == u'\'' || text[i] == u'\u2019') && i + 1 < text.size() && isWordCharacter(text[i + 1])
                       && i > start)))
            ++i;
        Word word;
        word.start = start;
        word.end = i;
        word.folded = canonicalWord(Text::lowercased(Text::foldDiacritics(text.mid(start, i - start))));
        word.strongMarker = word.folded == u"feat";
        word.weakMarker = word.folded == u"vs" || word.folded == u"with" || word.folded == u"and" || word.folded == u"x";
        words.append(std::move(word));
    }
    return words;
}

QStringList foldedWords(const QList<Word>& words, bool withMarkers)
{
    QStringList out;
    for (const Word& word : words) {
        if (withMarkers || (!word.strongMarker && !word.weakMarker))
            out.append(word.folded);
    }
    return out;
}

QStringList foldedWords(QStringView text)
{
    return foldedWords(wordsOf(text), false);
}

// The text as a cleanup may leave it: spacing collapsed, brackets dropped, credit words spelled
// one way; letters, case and every other mark kept.
QString skeleton(QStringView text)
{
    QString out;
    const QList<Word> words = wordsOf(text);
    qsizetype at = 0;
    const auto gap = [&](QStringView between) {
        bool space = false;
        for (const QChar c : between) {
            if (c.isSpace() || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'{' || c == u'}') {
                space = true;
                continue;
            }
            if (space && !out.isEmpty())
                out += u' ';
            space = false;
            out += c;
        }
        if (space && !out.isEmpty())
            out += u' ';
    };
    bool afterMarker = false;
    for (const Word& word : words) {
        QStringView between = text.mid(at, word.start - at);
        // The dot of "ft." or "vs." is the word's spelling, not a mark of its own.
        if (afterMarker && between.startsWith(u'.'))
            between = between.mid(1);
        gap(between);
        const QStringView raw = text.mid(word.start, word.end - word.start);
        const bool creditWord = word.strongMarker || word.folded == u"vs";
        out += (creditWord || word.folded == u"remix") ? word.folded : raw.toString();
        afterMarker = creditWord;
        at = word.end;
    }
    if (afterMarker && text.mid(at).startsWith(u'.'))
        ++at;
    gap(text.mid(at));
    return Text::trimmed(out);
}

// The skeleton without the marks around its first and last word.
QString core(QStringView text)
{
    QString out = skeleton(text);
    qsizetype from = 0;
    qsizetype to = out.size();
    while (from < to && !isWordCharacter(out[from]))
        ++from;
    while (to > from && !isWordCharacter(out[to - 1]))
        --to;
    return out.mid(from, to - from);
}

// The side of a kept run is set apart from it by a mark ("-", ":", a bracket, "&") or a credit word.
// before: the side stands before the kept run (its end meets it), otherwise after it.
bool setApart(QStringView side, bool before)
{
    static const QString marks = QStringLiteral("-\u2013\u2014:/|()[]{},;&+");
    const QList<Word> words = wordsOf(side);
    qsizetype from = 0;
    qsizetype to = side.size();
    if (before) {
        for (qsizetype i = words.size() - 1; i >= 0; --i) {
            if (words[i].strongMarker || words[i].weakMarker)
                return true;
            from = words[i].end;
            break;
        }
    } else {
        for (const Word& word : words) {
            if (word.strongMarker || word.weakMarker)
                return true;
            to = word.start;
            break;
        }
    }
    const QStringView gap = side.mid(from, to - from);
    return std::any_of(gap.cbegin(), gap.cend(), [&](QChar c) { return marks.contains(c); });
}

// The text without joining marks at either end.
QString edgeTrimmed(const QString& text)
{
    static const QString debris = QStringLiteral(" -\u2013\u2014,;:/&+.");
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && debris.contains(text[from]))
        ++from;
    while (to > from && debris.contains(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The letters and digits alone, folded: "pale cedar" and "Pale-Cedar" are one variant.
QString variantKey(QStringView text)
{
    return foldedWords(wordsOf(text), true).join(QString());
}

bool isPlaceholderText(const QString& trimmed, Field field)
{
    if (trimmed.isEmpty())
        return true;
    if (field == Field::artist || field == Field::albumArtist)
        return trimmed == PlaceholderNames::unknownArtist;
    if (field == Field::album)
        return trimmed == PlaceholderNames::unknownAlbum;
    // A genre of digits alone is an old tag format's index, not a name.
    if (field == Field::genre)
        return std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
    return false;
}

QStringList chain(const QStringList& values)
{
    return Text::trimmedNonBlank(values);
}

bool isSortField(Field field)
{
    return field == Field::titleSort || field == Field::artistSort || field == Field::albumSort || field == Field::albumArtistSort;
}

bool isNumberField(Field field)
{
    return field == Field::track || field == Field::trackTotal || field == Field::disc || field == Field::discTotal;
}

// ---- Values of a track ----

std::optional<QString> textFacet(const CanonicalTrackTags& tags, Field field)
{
    switch (field) {
    case Field::title: return tags.title;
    case Field::artist: return tags.artist;
    case Field::album: return tags.album;
    case Field::albumArtist: return tags.albumArtist;
    case Field::titleSort: return tags.titleSort;
    case Field::artistSort: return tags.artistSort;
    case Field::albumSort: return tags.albumSort;
    case Field::albumArtistSort: return tags.albumArtistSort;
    case Field::genre: return tags.genre;
    default: return std::nullopt;
    }
}

std::optional<qint64> numberFacet(const CanonicalTrackTags& tags, Field field)
{
    switch (field) {
    case Field::track: return tags.track;
    case Field::trackTotal: return tags.trackTotal;
    case Field::disc: return tags.disc;
    case Field::discTotal: return tags.discTotal;
    case Field::year: return tags.year;
    default: return std::nullopt;
    }
}

QString valueText(const CanonicalTrackTags& tags, Field field)
{
    if (field == Field::artists)
        return chain(tags.artists).join(QStringLiteral(", "));
    if (isNumberField(field) || field == Field::year) {
        const std::optional<qint64> number = numberFacet(tags, field);
        return number ? QString::number(*number) : QString();
    }
    return Text::trimmed(textFacet(tags, field).value_or(QString()));
}

// ---- Witness candidates ----

// A run of words another field offers as a name; a weak one ("B" of "A & B", a title's head)
// counts only where the library credits it alone too.
struct Candidate {
    QStringList words;
    bool strong = false;
};

bool gapHas(QStringView gap, std::initializer_list<char16_t> symbols)
{
    return std::any_of(gap.cbegin(), gap.cend(), [&](QChar c) {
        return std::find(symbols.begin(), symbols.end(), c.unicode()) != symbols.end();
    });
}

// The candidates a field's text offers. Titles offer only what a credit word introduces and the
// names before a top-level " - "; other fields their whole value and its pieces between joiners.
QList<Candidate> candidatesOf(QStringView text, bool isTitle)
{
    QList<Candidate> out;
    const QList<Word> words = wordsOf(text);
    if (words.isEmpty())
        return out;
    // The first top-level " - " of a title ends its head.
    qsizetype headEnd = -1; // index of the first word after the head
    if (isTitle) {
        int depth = 0;
        qsizetype at = 0;
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QStringView gap = text.mid(at, words[w].start - at);
            for (qsizetype c = 0; c < gap.size(); ++c) {
                const QChar ch = gap[c];
                if (ch == u'(' || ch == u'[')
                    ++depth;
                else if ((ch == u')' || ch == u']') && depth > 0)
                    --depth;
                else if (depth == 0 && w > 0 && headEnd < 0 && (ch == u'-' || ch == u'\u2013' || ch == u'\u2014') && c > 0
                         && gap[c - 1].isSpace() && c + 1 < gap.size() && gap[c + 1].isSpace())
                    headEnd = w;
            }
            at = words[w].end;
        }
    }
    struct Piece {
        QStringList words;
        bool afterStrong = false;
        bool afterJoiner = false; // a weak marker or a joining sign
        bool beforeStrong = false;
        bool inHead = false;
    };
    QList<Piece> pieces;
    Piece current;
    bool nextAfterStrong = false;
    bool nextAfterJoiner = false;
    qsizetype at = 0;
    const auto close = [&](bool beforeStrong) {
        if (!current.words.isEmpty()) {
            current.beforeStrong = beforeStrong;
            pieces.append(current);
        }
        current = Piece{};
    };
    for (qsizetype w = 0; w < words.size(); ++w) {
        const Word& word = words[w];
        const QStringView gap = text.mid(at, word.start - at);
        at = word.end;
        if (word.strongMarker || word.weakMarker) {
            close(word.strongMarker);
            nextAfterStrong = word.strongMarker;
            nextAfterJoiner = word.weakMarker;
            continue;
        }
        const bool joiner = gapHas(gap, {u'&', u'+', u',', u'/', u';'});
        const bool bracket = gapHas(gap, {u'(', u')', u'[', u']'});
        const bool dash = isTitle && w == headEnd;
        if (joiner || bracket || dash) {
            close(false);
            if (joiner)
                nextAfterJoiner = true;
        }
        if (current.words.isEmpty()) {
            current.afterStrong = nextAfterStrong;
            current.afterJoiner = nextAfterJoiner;
            current.inHead = headEnd >= 0 && w < headEnd;
            nextAfterStrong = nextAfterJoiner = false;
        }
        current.words.append(word.folded);
    }
    close(false);

    if (!isTitle) {
        out.append(Candidate{foldedWords(words, false), true});
        if (pieces.size() > 1) {
            for (const Piece& piece : std::as_const(pieces))
                out.append(Candidate{piece.words, piece.afterStrong || piece.beforeStrong});
        }
        return out;
    }
    QStringList head;
    for (const Piece& piece : std::as_const(pieces)) {
        if (piece.inHead)
            head.append(piece.words);
        if (piece.afterStrong)
            out.append(Candidate{piece.words, true});
        else if (piece.afterJoiner || piece.inHead)
            out.append(Candidate{piece.words, false});
    }
    if (!head.isEmpty())
        out.append(Candidate{head, false});
    return out;
}

// ---- Annotations a field's own text may lose ----

bool isAnnotationPart(QStringView part, const CanonicalTrackTags& before, const CanonicalTrackTags& after)
{
    static const Text::Regex tempo(u"^(?:\\d{2,3}\\s*bpm|bpm\\s*\\d{2,3})$", Text::Regex::CaseInsensitive);
    static const Text::Regex edition(QStringLiteral("^(?:") + MetadataAnalysis::catalogueFormatKeywords().join(u'|')
                                         + QStringLiteral(")(?:\\s+(?:19|20)\\d{2})?$"),
                                     Text::Regex::CaseInsensitive);
    static const Text::Regex year(u"^(?:19|20)\\d{2}$");
    static const Text::Regex disc(u"^(?:dis[ck]|cd)\\s*(\\d{1,2})(?:\\s*of\\s*\\d{1,2})?$", Text::Regex::CaseInsensitive);
    const QString text = Text::trimmed(part);
    if (text.isEmpty())
        return true;
    if (tempo.matches(text) || edition.matches(text) || PathMetadataInference::isFormatOrQualityTagOnly(text))
        return true;
    if (year.matches(text))
        return before.year && QString::number(*before.year) == text;
    if (const std::optional<Text::RegexMatch> match = disc.firstMatch(text); match && disc.matches(text)) {
        const qint64 number = match->captured(1).toLongLong();
        // A disc note agrees with the disc tag, or names the disc of a track that had none.
        return after.disc == number && (!before.disc || *before.disc == number);
    }
    return false;
}

// The removed text is nothing but edition, format, tempo, year and disc notes (and their marks).
bool isAnnotation(QStringView removed, const CanonicalTrackTags& before, const CanonicalTrackTags& after)
{
    static const Text::Regex parts(u"\\s*[\\(\\)\\[\\]\\{\\},;:/|]\\s*|\\s+[-\\u2013\\u2014]\\s+|^\\s*[-\\u2013\\u2014]\\s*|\\s*[-\\u2013\\u2014]\\s*$");
    bool any = false;
    for (const QString& part : parts.split(removed)) {
        if (Text::isBlank(part))
            continue;
        if (!isAnnotationPart(part, before, after))
            return false;
        any = true;
    }
    return any;
}

// ---- Release peers ----

QString releaseFolderOf(QStringView path)
{
    static const Text::Regex discFolder(u"^(?:cd|dis[ck])\\s*\\d{1,2}$", Text::Regex::CaseInsensitive);
    QString folder = PathMetadataInference::pathByDeletingLastComponent(path);
    if (discFolder.matches(PathMetadataInference::lastPathComponent(folder)))
        folder = PathMetadataInference::pathByDeletingLastComponent(folder);
    return folder;
}

} // namespace

struct MetadataPatchWitnessGate::Indexes {
    bool built = false;
    QHash<qint64, const Track*> byId;
    QHash<QString, QList<const Track*>> byReleaseFolder;
    QSet<QString> libraryCredits; // each track's whole artist credit, as folded words joined by spaces
};

QStringList MetadataPatchWitnessGate::foldedWords(QStringView text)
{
    return kavro::foldedWords(wordsOf(text), true);
}

bool MetadataPatchWitnessGate::changesNothing(const Track& track, const MetadataPatchItem& item)
{
    const TrackMetadataPatch& p = item.patch;
    if (p.embedSiblingCoverArtIntoFileIfMissing || p.prefetchedCoverArtJPEGForEmbedIfMissing || p.embeddedCoverArtReplacementJPEG)
        return false;
    const auto sameText = [](const std::optional<QString>& value, const std::optional<QString>& stored) {
        return !value || (Text::isBlank(*value) ? Text::isBlank(stored) : stored == *value);
    };
    const auto sameNumber = [](const std::optional<qint64>& value, const std::optional<int>& stored) {
        return !value || (stored && qint64(*stored) == *value);
    };
    if ((p.title && *p.title != track.title) || (p.artist && *p.artist != track.artist) || (p.album && *p.album != track.album)
        || !sameNumber(p.trackNumber, track.trackNumber) || !sameNumber(p.discNumber, track.discNumber)
        || !sameNumber(p.year, track.year) || !sameText(p.genre, track.genre) || !sameText(p.composer, track.composer))
        return false;
    const CanonicalTrackTags before = track.resolvedCanonicalTags();
    return item.appliedTo(before) == before;
}

MetadataPatchWitnessGate::MetadataPatchWitnessGate(const QList<Track>& library) : MetadataPatchWitnessGate(library, Options{}) {}

MetadataPatchWitnessGate::MetadataPatchWitnessGate(const QList<Track>& library, Options options)
    : m_library(library), m_options(options), m_indexes(std::make_unique<Indexes>())
{
}

MetadataPatchWitnessGate::~MetadataPatchWitnessGate() = default;

MetadataPatchWitnessGate::Indexes& MetadataPatchWitnessGate::indexes() const
{
    Indexes& index = *m_indexes;
    if (!index.built) {
        index.built = true;
        index.byId.reserve(m_library.size());
        for (const Track& track : m_library) {
            index.byId.insert(track.id, &track);
            index.byReleaseFolder[releaseFolderOf(track.path)].append(&track);
            if (const QStringList words = foldedWords(track.artist); !words.isEmpty())
                index.libraryCredits.insert(words.join(u' '));
        }
    }
    return index;
}

namespace {

// One judgement of one patch: the track's tags before and after, the rule's evidence, and where
// the gate looks beyond the track.
class Judgement {
public:
    Judgement(const Track& track, const CanonicalTrackTags& before, const CanonicalTrackTags& after,
              const QList<MetadataPatchEvidence>& evidence, const MetadataPatchWitnessGate::Options& options,
              const QList<const Track*>& releasePeers, const QSet<QString>& libraryCredits)
        : m_track(track), m_before(before), m_after(after), m_evidence(evidence), m_options(options), m_peers(releasePeers),
          m_credits(libraryCredits)
    {
    }

    // The change of the field passes: no change, a fill, or a verified witness. used and lowRisk
    // tell what it rested on.
    bool passes(Field field, QList<MetadataPatchEvidence>& used, bool& lowRisk) const
    {
        if (field == Field::artists)
            return artistsPass(used, lowRisk);
        if (field == Field::year)
            return yearPasses(used);
        if (field == Field::genre)
            return genrePasses(used);
        if (isNumberField(field))
            return numberPasses(field, used, lowRisk);
        if (isSortField(field))
            return sortPasses(field, used);
        return textPasses(field, used, lowRisk);
    }

private:
    const Track& m_track;
    const CanonicalTrackTags& m_before;
    const CanonicalTrackTags& m_after;
    const QList<MetadataPatchEvidence>& m_evidence;
    const MetadataPatchWitnessGate::Options& m_options;
    const QList<const Track*>& m_peers;
    const QSet<QString>& m_credits;

    std::optional<MetadataPatchEvidence> named(Field field, Witness witness) const
    {
        for (const MetadataPatchEvidence& each : m_evidence) {
            if (each.field == field && each.witness == witness)
                return each;
        }
        return std::nullopt;
    }

    QList<Field> witnessFields(Field field) const
    {
        QList<Field> fields;
        for (const MetadataPatchEvidence& each : m_evidence) {
            if (each.field == field && each.witness == Witness::trackField && each.witnessField && *each.witnessField != field
                && !fields.contains(*each.witnessField))
                fields.append(*each.witnessField);
        }
        return fields;
    }

    bool musicBrainz(Field field, QList<MetadataPatchEvidence>& used) const
    {
        if (!m_options.musicBrainzMatches)
            return false;
        const std::optional<MetadataPatchEvidence> evidence = named(field, Witness::musicBrainz);
        if (evidence)
            used.append(*evidence);
        return evidence.has_value();
    }

    // The words are names the named fields hold (the track number among them): every run of them
    // is a strong candidate, a weak one the library credits alone, or (once a strong run anchors
    // them) a credit of the library.
    bool explained(const QStringList& words, Field field, QList<MetadataPatchEvidence>& used) const
    {
        bool usedLibrary = false;
        return explained(words, field, used, usedLibrary);
    }

    bool explained(const QStringList& words, Field field, QList<MetadataPatchEvidence>& used, bool& usedLibrary) const
    {
        if (words.isEmpty())
            return true;
        const QList<Field> fields = witnessFields(field);
        const bool library = named(field, Witness::libraryCredit).has_value();
        QList<Candidate> candidates;
        std::optional<qint64> number;
        for (const Field each : fields) {
            if (each == Field::track) {
                number = m_before.track;
                continue;
            }
            if (each == Field::disc) {
                number = m_before.disc;
                continue;
            }
            if (each == Field::artists) {
                for (const QString& name : chain(m_before.artists))
                    candidates.append(Candidate{foldedWords(name), true});
                continue;
            }
            candidates.append(candidatesOf(valueText(m_before, each), each == Field::title));
        }
        const qsizetype n = words.size();
        // -1 unreached, 0 reached, 1 reached through library credits only, 2 anchored.
        QList<int> reach(n + 1, -1);
        reach[0] = 0;
        const auto credited = [&](qsizetype from, qsizetype to) {
            return library && m_credits.contains(QStringList(words.mid(from, to - from)).join(u' '));
        };
        for (qsizetype i = 0; i < n; ++i) {
            if (reach[i] < 0)
                continue;
            for (const Candidate& candidate : std::as_const(candidates)) {
                const qsizetype length = candidate.words.size();
                if (length == 0 || i + length > n || words.mid(i, length) != candidate.words)
                    continue;
                if (candidate.strong) {
                    reach[i + length] = 2;
                } else if (credited(i, i + length)) {
                    reach[i + length] = 2;
                    usedLibrary = true;
                }
            }
            if (number && words[i] == QString::number(*number).rightJustified(words[i].size(), u'0'))
                reach[i + 1] = 2;
            for (qsizetype j = i + 1; j <= n; ++j) {
                if (credited(i, j) && reach[j] < std::max(reach[i], 1)) {
                    reach[j] = std::max(reach[i], 1);
                    usedLibrary = true;
                }
            }
        }
        if (reach[n] != 2)
            return false;
        for (const Field each : fields)
            used.append(MetadataPatchEvidence::fromField(field, each));
        if (usedLibrary)
            used.append(MetadataPatchEvidence::of(field, Witness::libraryCredit));
        return true;
    }

    // The file's own title or artist tag is the value (the index took another reading of it).
    bool embeddedTagHolds(Field field, const QString& after, QList<MetadataPatchEvidence>& used) const
    {
        if ((field != Field::title && field != Field::artist) || !m_options.embeddedSnapshots)
            return false;
        const std::optional<MetadataPatchEvidence> evidence = named(field, Witness::embeddedTag);
        const auto payload = m_options.embeddedSnapshots->constFind(m_track.id);
        if (!evidence || payload == m_options.embeddedSnapshots->cend())
            return false;
        const auto [artist, title] = payload->embeddedArtistTitleStrings();
        const std::optional<QString>& held = field == Field::title ? title : artist;
        if (!held || Text::trimmed(*held) != after)
            return false;
        used.append(*evidence);
        return true;
    }

    // A variant of the value a strict majority of the release's other tracks hold.
    bool releaseShares(Field field, const QString& before, const QString& after, QList<MetadataPatchEvidence>& used) const
    {
        const std::optional<MetadataPatchEvidence> evidence = named(field, Witness::releasePeers);
        // The album itself is compared across the whole release folder.
        if (!evidence || variantKey(before) != variantKey(after) || !mostPeersHold(field, releasePeers(field != Field::album), after))
            return false;
        used.append(*evidence);
        return true;
    }

    bool textPasses(Field field, QList<MetadataPatchEvidence>& used, bool& lowRisk) const
    {
        const QString before = valueText(m_before, field);
        const QString after = valueText(m_after, field);
        if (before == after || isPlaceholderText(before, field))
            return true;
        if (musicBrainz(field, used))
            return true;
        if (after.isEmpty())
            return false;
        if (embeddedTagHolds(field, after, used)) {
            lowRisk = false;
            return true;
        }
        // Debris at the ends ("- Band", "Band ,") is the value's own text too.
        if (skeleton(before) == skeleton(after) || (edgeTrimmed(skeleton(before)) == skeleton(after))) {
            if (const std::optional<MetadataPatchEvidence> evidence = named(field, Witness::ownText)) {
                used.append(*evidence);
                return true;
            }
            return releaseShares(field, before, after, used);
        }
        if (variantKey(before) == variantKey(after))
            return releaseShares(field, before, after, used);

        // Words taken out of the value, or put into it: each side of the kept run is explained.
        const QList<Word> beforeWords = wordsOf(before);
        const QList<Word> afterWords = wordsOf(after);
        const bool removal = afterWords.size() < beforeWords.size();
        const QList<Word>& longer = removal ? beforeWords : afterWords;
        const QList<Word>& shorter = removal ? afterWords : beforeWords;
        const QString& longText = removal ? before : after;
        const QString& shortText = removal ? after : before;
        // A title or album never gains words from elsewhere: only a credit joins a name.
        if (shorter.isEmpty() || (!removal && (field == Field::title || field == Field::album)))
            return false;
        const QStringList longFolded = foldedWords(longer, true);
        const QStringList shortFolded = foldedWords(shorter, true);
        for (qsizetype offset = 0; offset + shortFolded.size() <= longFolded.size(); ++offset) {
            if (longFolded.mid(offset, shortFolded.size()) != shortFolded)
                continue;
            // The kept words keep their own marks: "Night: Day" does not become "Night_ Day" on the way.
            const qsizetype keptStart = longer[offset].start;
            const qsizetype keptEnd = longer[offset + shortFolded.size() - 1].end;
            if (core(QStringView(longText).mid(keptStart, keptEnd - keptStart)) != core(shortText))
                continue;
            QList<MetadataPatchEvidence> sideUsed;
            bool ok = true;
            for (const auto& [from, to] : {std::pair{qsizetype(0), keptStart}, std::pair{keptEnd, longText.size()}}) {
                const QStringView side = QStringView(longText).mid(from, to - from);
                if (foldedWords(wordsOf(side), true).isEmpty())
                    continue;
                if (removal && isAnnotation(side, m_before, m_after)) {
                    if (const std::optional<MetadataPatchEvidence> own = named(field, Witness::ownText)) {
                        sideUsed.append(*own);
                        continue;
                    }
                }
                // A run of names moves only where a mark sets it apart: "Band - Song" loses "Band",
                // "Pale Cedar Blues" keeps its words.
                if (!setApart(side, from == 0) || !explained(foldedWords(side), field, sideUsed)) {
                    ok = false;
                    break;
                }
            }
            if (!ok)
                continue;
            used.append(sideUsed);
            lowRisk = false;
            return true;
        }
        return false;
    }

    bool artistsPass(QList<MetadataPatchEvidence>& used, bool& lowRisk) const
    {
        const QStringList before = chain(m_before.artists);
        const QStringList after = chain(m_after.artists);
        if (before == after || before.isEmpty() || before == QStringList{PlaceholderNames::unknownArtist.toString()})
            return true;
        // The list that only repeats the display credit follows it, which is judged on its own.
        const QString beforeArtist = valueText(m_before, Field::artist);
        const QString afterArtist = valueText(m_after, Field::artist);
        if (before == QStringList{beforeArtist} && after == QStringList{afterArtist})
            return true;
        if (musicBrainz(Field::artists, used))
            return true;
        QStringList beforeKeys;
        for (const QString& name : before)
            beforeKeys.append(variantKey(name));
        QStringList afterKeys;
        for (const QString& name : after)
            afterKeys.append(variantKey(name));
        if (beforeKeys == afterKeys)
            return releaseShares(Field::artists, before.join(QStringLiteral(", ")), after.join(QStringLiteral(", ")), used);

        QList<MetadataPatchEvidence> listUsed;
        // Only a name another field credits after "feat." joins the list at low risk.
        bool plainAddition = true;
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (beforeKeys.contains(afterKeys[i]))
                continue;
            // "A feat. B" is a credit, not a name; and a name already in the list ("Marble" of the
            // band "Velvet vs. Marble") is no new one.
            const QList<Word> words = wordsOf(after[i]);
            if (std::any_of(words.cbegin(), words.cend(), [](const Word& word) { return word.strongMarker; }))
                return false;
            const QStringList named = foldedWords(words, true);
            for (qsizetype kept = 0; kept < before.size(); ++kept) {
                if (!afterKeys.contains(beforeKeys[kept]))
                    continue; // an entry split into names is no name that holds them
                const QStringList held = foldedWords(wordsOf(before[kept]), true);
                for (qsizetype at = 0; at + named.size() <= held.size(); ++at) {
                    if (held.mid(at, named.size()) == named)
                        return false;
                }
            }
            bool usedLibrary = false;
            if (!explained(foldedWords(words, false), Field::artists, listUsed, usedLibrary))
                return false;
            plainAddition = plainAddition && !usedLibrary;
        }
        // A name leaves the list only as the names it is split into.
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (afterKeys.contains(beforeKeys[i]))
                continue;
            const QStringList words = foldedWords(before[i]);
            QList<bool> reach(words.size() + 1, false);
            reach[0] = true;
            for (qsizetype at = 0; at < words.size(); ++at) {
                if (!reach[at])
                    continue;
                for (const QString& name : after) {
                    const QStringList part = foldedWords(name);
                    if (!part.isEmpty() && at + part.size() <= words.size() && words.mid(at, part.size()) == part)
                        reach[at + part.size()] = true;
                }
            }
            if (!reach[words.size()])
                return false;
            plainAddition = false;
        }
        used.append(listUsed);
        lowRisk = lowRisk && plainAddition;
        return true;
    }

    bool numberPasses(Field field, QList<MetadataPatchEvidence>& used, bool& lowRisk) const
    {
        const std::optional<qint64> before = numberFacet(m_before, field);
        const std::optional<qint64> after = numberFacet(m_after, field);
        if (before == after || !before || *before <= 0)
            return true;
        if (musicBrainz(field, used))
            return true;
        if (!after || !m_options.embeddedSnapshots || (field != Field::track && field != Field::disc))
            return false;
        const std::optional<MetadataPatchEvidence> evidence = named(field, Witness::embeddedTag);
        const auto payload = m_options.embeddedSnapshots->constFind(m_track.id);
        if (!evidence || payload == m_options.embeddedSnapshots->cend())
            return false;
        const QSet<qint64> held = field == Field::track ? payload->embeddedTrackIntCandidates() : payload->embeddedDiscIntCandidates();
        if (held != QSet<qint64>{*after})
            return false;
        used.append(*evidence);
        lowRisk = false;
        return true;
    }

    // The release's other tracks (of the same album, when asked), as they stand.
    QList<CanonicalTrackTags> releasePeers(bool sameAlbum = true) const
    {
        QList<CanonicalTrackTags> out;
        const QString album = variantKey(valueText(m_before, Field::album));
        for (const Track* peer : m_peers) {
            if (peer->id == m_track.id)
                continue;
            CanonicalTrackTags tags = peer->heldTags();
            if (!sameAlbum || variantKey(valueText(tags, Field::album)) == album)
                out.append(std::move(tags));
        }
        return out;
    }

    // A strict majority of the release's other tracks hold the value, as the track would after.
    bool mostPeersHold(Field field, const QList<CanonicalTrackTags>& peers, const QString& after) const
    {
        int holding = 0;
        int sharing = 0;
        for (const CanonicalTrackTags& tags : peers) {
            const QString value = valueText(tags, field);
            if (isPlaceholderText(value, field))
                continue;
            ++holding;
            if (value == after)
                ++sharing;
        }
        return sharing >= 1 && sharing * 2 > holding;
    }

    // A compilation's tracks carry their songs' own years: flagged, billed to Various Artists, or
    // credited to a different act on most tracks.
    bool compilationLike(const QList<CanonicalTrackTags>& peers) const
    {
        const auto flagged = [](const CanonicalTrackTags& tags) {
            const QString billed = variantKey(valueText(tags, Field::albumArtist));
            return tags.isCompilation.value_or(false) || billed == u"variousartists" || billed == u"va";
        };
        if (flagged(m_before) || std::any_of(peers.cbegin(), peers.cend(), flagged))
            return true;
        QSet<QString> credits{variantKey(valueText(m_before, Field::artist))};
        for (const CanonicalTrackTags& tags : peers)
            credits.insert(variantKey(valueText(tags, Field::artist)));
        return credits.size() * 2 > peers.size() + 1;
    }

    // A present year changes only to the one its own release date leads with, a MusicBrainz match,
    // or the year most of an album's other tracks hold (never a compilation's: those are the songs').
    bool yearPasses(QList<MetadataPatchEvidence>& used) const
    {
        const std::optional<qint64> before = m_before.year;
        const std::optional<qint64> after = m_after.year;
        if (before == after || !before || *before <= 0)
            return true;
        if (musicBrainz(Field::year, used))
            return true;
        if (!after)
            return false;
        if (m_before.releaseDate && CanonicalTrackTags::leadingCalendarYear(*m_before.releaseDate) == after) {
            used.append(MetadataPatchEvidence::own(Field::year));
            return true;
        }
        const QList<CanonicalTrackTags> peers = releasePeers();
        if (compilationLike(peers) || !mostPeersHold(Field::year, peers, QString::number(*after)))
            return false;
        used.append(MetadataPatchEvidence::of(Field::year, Witness::releasePeers));
        return true;
    }

    // A present genre changes only to the first entry of its own list, a MusicBrainz match, or the
    // spelling most of the release's other tracks hold: a vocabulary's spelling alone is one source.
    bool genrePasses(QList<MetadataPatchEvidence>& used) const
    {
        const QString before = valueText(m_before, Field::genre);
        const QString after = valueText(m_after, Field::genre);
        if (before == after || isPlaceholderText(before, Field::genre))
            return true;
        if (musicBrainz(Field::genre, used))
            return true;
        if (after.isEmpty())
            return false;
        if (const QStringList own = chain(m_before.genres); own.size() > 1 && own.first() == after) {
            used.append(MetadataPatchEvidence::own(Field::genre));
            return true;
        }
        if (!mostPeersHold(Field::genre, releasePeers(), after))
            return false;
        used.append(MetadataPatchEvidence::of(Field::genre, Witness::releasePeers));
        return true;
    }

    // A sort key is its text, or its text with a leading "The" moved behind it: never other letters.
    bool sortPasses(Field field, QList<MetadataPatchEvidence>& used) const
    {
        const QString before = valueText(m_before, field);
        const QString after = valueText(m_after, field);
        if (before == after)
            return true;
        if (musicBrainz(field, used))
            return true;
        if (after.isEmpty() || !before.isEmpty())
            return false;
        const Field source = field == Field::titleSort    ? Field::title
                             : field == Field::artistSort ? Field::artist
                             : field == Field::albumSort  ? Field::album
                                                          : Field::albumArtist;
        QString text = valueText(m_after, source);
        if (text.isEmpty() && field == Field::albumArtistSort)
            text = valueText(m_after, Field::artist);
        static const Text::Regex leadingThe(u"^(The)\\s+(.+)$");
        if (after == text)
            return true;
        const std::optional<Text::RegexMatch> match = leadingThe.firstMatch(text);
        return match && after == match->captured(2) + QStringLiteral(", ") + match->captured(1);
    }
};

// Takes the field's change out of the item; a list the display credit would reset stays as it was.
void strip(MetadataPatchItem& item, Field field, const CanonicalTrackTags& before)
{
    TrackCanonicalTagPatch canonical = item.canonicalPatch.value_or(TrackCanonicalTagPatch{});
    switch (field) {
    case Field::title:
        item.patch.title.reset();
        canonical.title.reset();
        break;
    case Field::artist:
        item.patch.artist.reset();
        canonical.artist.reset();
        break;
    case Field::artists:
        if (item.patch.artist)
            canonical.artists = before.artists;
        else
            canonical.artists.reset();
        break;
    case Field::album:
        item.patch.album.reset();
        canonical.album.reset();
        break;
    case Field::albumArtist: canonical.albumArtist.reset(); break;
    case Field::track:
        item.patch.trackNumber.reset();
        canonical.track.reset();
        break;
    case Field::trackTotal: canonical.trackTotal.reset(); break;
    case Field::disc:
        item.patch.discNumber.reset();
        canonical.disc.reset();
        break;
    case Field::discTotal: canonical.discTotal.reset(); break;
    case Field::titleSort: canonical.titleSort.reset(); break;
    case Field::artistSort: canonical.artistSort.reset(); break;
    case Field::albumSort: canonical.albumSort.reset(); break;
    case Field::albumArtistSort: canonical.albumArtistSort.reset(); break;
    case Field::year:
        item.patch.year.reset();
        canonical.year.reset();
        canonical.releaseDate.reset();
        break;
    case Field::genre:
        item.patch.genre.reset();
        canonical.genre.reset();
        canonical.genres.reset();
        break;
    }
    if (canonical.isEmpty())
        item.canonicalPatch.reset();
    else
        item.canonicalPatch = canonical;
}

// Kinds whose finding says something without a fix: the user sees the problem and decides.
bool meansSomethingWithoutFix(MetadataFindingKind kind)
{
    using Kind = MetadataFindingKind;
    switch (kind) {
    case Kind::duplicateTrackNumberInAlbum:
    case Kind::missingTrackNumberInAlbum:
    case Kind::duplicateTrackCandidate:
    case Kind::splitAlbumCandidate:
    case Kind::compilationAlbumCandidate:
    case Kind::trackNumberEmbeddedIndexConflict:
    case Kind::discNumberEmbeddedIndexConflict:
    case Kind::placeholderArtist:
    case Kind::placeholderAlbum:
    case Kind::albumArtistAlbumConsensusConflict:
    case Kind::inconsistentYearInAlbum: return true;
    default: return false;
    }
}

} // namespace

MetadataPatchWitnessGate::Verdict MetadataPatchWitnessGate::admit(const MetadataPatchItem& item) const
{
    const Track* track = indexes().byId.value(item.trackId);
    if (!track) {
        // Nothing to read the change against: only what touches no protected field passes.
        Verdict verdict{item, {}, {}, true};
        const CanonicalTrackTags none;
        const CanonicalTrackTags set = item.appliedTo(none);
        for (const Field field : kJudgedFields) {
            if (valueText(set, field) != valueText(none, field))
                verdict.refused.append(field);
            strip(verdict.item, field, none);
        }
        return verdict;
    }
    return admit(*track, item);
}

MetadataPatchWitnessGate::Verdict MetadataPatchWitnessGate::admit(const Track& track, const MetadataPatchItem& item) const
{
    Verdict verdict{item, {}, {}, true};
    const CanonicalTrackTags before = track.heldTags();
    static const QList<const Track*> noPeers;
    const Indexes* index = nullptr;
    const auto peers = [&]() -> const QList<const Track*>& {
        if (!index)
            index = &indexes();
        const auto found = index->byReleaseFolder.constFind(releaseFolderOf(track.path));
        return found == index->byReleaseFolder.cend() ? noPeers : *found;
    };
    // Stripping one change can change another (an artist resets its list): judge again until none goes.
    for (int round = 0; round < 4; ++round) {
        const CanonicalTrackTags after = verdict.item.appliedTo(before);
        if (after == before && round > 0)
            break;
        QList<MetadataPatchEvidence> used;
        bool lowRisk = true;
        bool strippedAny = false;
        const bool needsContext = std::any_of(kJudgedFields.cbegin(), kJudgedFields.cend(),
                                              [&](Field field) { return valueText(before, field) != valueText(after, field); });
        if (!needsContext) {
            verdict.admitted.clear();
            verdict.allowsLowRisk = true;
            return verdict;
        }
        if (!index)
            index = &indexes();
        const Judgement judgement(track, before, after, item.evidence, m_options, peers(), index->libraryCredits);
        for (const Field field : kJudgedFields) {
            QList<MetadataPatchEvidence> fieldUsed;
            if (judgement.passes(field, fieldUsed, lowRisk)) {
                used.append(fieldUsed);
                continue;
            }
            strip(verdict.item, field, before);
            if (!verdict.refused.contains(field))
                verdict.refused.append(field);
            strippedAny = true;
        }
        verdict.admitted = used;
        verdict.allowsLowRisk = lowRisk;
        if (!strippedAny)
            break;
    }
    return verdict;
}

void MetadataPatchWitnessGate::admitFindings(QList<MetadataFinding>& findings) const
{
    QList<MetadataFinding> kept;
    kept.reserve(findings.size());
    for (MetadataFinding& finding : findings) {
        if (finding.suggestedPatches.isEmpty()) {
            kept.append(std::move(finding));
            continue;
        }
        QList<MetadataPatchItem> passed;
        QStringList clauses;
        QStringList refused;
        bool lowRisk = true;
        for (const MetadataPatchItem& item : std::as_const(finding.suggestedPatches)) {
            const Verdict verdict = admit(item);
            for (const MetadataPatchEvidence& evidence : verdict.admitted) {
                if (const QString clause = evidence.description(); !clauses.contains(clause))
                    clauses.append(clause);
            }
            for (const Field field : verdict.refused) {
                if (const QString name = QStringLiteral("**") + displayName(field) + QStringLiteral("**"); !refused.contains(name))
                    refused.append(name);
            }
            if (verdict.item.materiallyEmpty())
                continue;
            // What is left may only restate the track (a disc number beside a refused track number).
            if (const Track* track = indexes().byId.value(item.trackId); track && changesNothing(*track, verdict.item))
                continue;
            lowRisk = lowRisk && verdict.allowsLowRisk;
            passed.append(verdict.item);
        }
        if (passed.isEmpty()) {
            if (!meansSomethingWithoutFix(finding.kind))
                continue;
            finding.isAutoFixable = false;
        }
        finding.suggestedPatches = std::move(passed);
        if (!lowRisk && finding.autoFixRisk == MetadataAutoFixRisk::low)
            finding.autoFixRisk = MetadataAutoFixRisk::medium;
        if (!clauses.isEmpty())
            finding.detail += QStringLiteral("\n\nEvidence: ") + clauses.join(QStringLiteral("; ")) + u'.';
        if (!refused.isEmpty())
            finding.detail += QStringLiteral("\n\nLeft as tagged, with nothing beside one source's words to support a change: ")
                + refused.join(QStringLiteral(", ")) + u'.';
        kept.append(std::move(finding));
    }
    findings = std::move(kept);
}

} // namespace kavro
