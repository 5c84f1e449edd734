/*
 * Reads album titles for trailing notes and proposes the title without them, along two separate
 * paths. catalogueAnnotatedAlbumTitleFindings runs analyseCatalogueAnnotations, which repairs the
 * last delimiter, strips closed notes from the end and, when it stripped none, hands the title to
 * detectUnclosedCatalogueAnnotation. discAnnotatedAlbumTitleFindings takes the disc number from
 * PathMetadataInference and removes the note with its own pattern. The keyword list feeds three
 * patterns, each built once on first use, so a word added there changes stripping, the unclosed
 * check and the finding's heading together.
 */
#include "LibraryCore/Metadata/Analysis/AlbumTitleAnnotationChecks.h"

#include <algorithm>
#include <array>
#include <QSet>

#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// The entries are joined unescaped because some are patterns themselves, so a literal special
// character in a new keyword has to be escaped in the list. Callers wrap the result in a group;
// without it the alternation would split the anchors around it.
QString keywordAlternatives()
{
    return catalogueFormatKeywords().join(u'|');
}

// The trailing annotations one strip pass tries, in this order.
const std::array<Text::Regex, 4>& trailingAnnotationPatterns()
{
    // Each pattern is anchored at the end, so a note in mid-title stays. Square brackets go
    // whatever they hold, while round ones must hold a bit depth, one keyword or a year: "Velvet
    // [Rare]" is cut, "Velvet (Live)" is not.
    static const std::array<Text::Regex, 4> patterns{
        Text::Regex(u"\\s*\\[[^\\]]+\\]\\s*$", Text::Regex::CaseInsensitive),
        Text::Regex(u"\\s*\\(\\s*\\d{1,2}\\s*bit(?:s)?\\s*\\)\\s*$", Text::Regex::CaseInsensitive),
        Text::Regex(QStringLiteral("\\s*\\((?:") + keywordAlternatives() + QStringLiteral(")\\s*\\)\\s*$"),
                    Text::Regex::CaseInsensitive),
        Text::Regex(u"\\s*\\((19\\d{2}|20\\d{2})\\)\\s*$", Text::Regex::CaseInsensitive),
    };
    return patterns;
}

// A "]" closing a "(" becomes ")", a ")" closing a "[" becomes "]" (one repair at most).
QString withRepairedFinalDelimiter(const QString& text)
{
    // Turns "Velvet (LP]" into "Velvet (LP)", which the strip patterns can then read. The look
    // from the last "(" onwards guards a title like "Velvet (1973) [FLAC]": a "[" follows that
    // parenthesis, so the final bracket has its own partner and stays.
    if (text.endsWith(u']') && text.contains(u'(') && !QStringView(text).mid(text.lastIndexOf(u'(')).contains(u'['))
        return text.chopped(1) + u')';
    if (text.endsWith(u')') && text.contains(u'[') && !QStringView(text).mid(text.lastIndexOf(u'[')).contains(u'('))
        return text.chopped(1) + u']';
    return text;
}

// Rebuilds the note for the message from the parsed number: side 3 becomes "Side C", word 3 "Part
// Three", and 2 with a total of 3 "Disc 2 of 3". The range tests keep the index within the ten
// words; a number outside them falls through to the digit form.
QString annotationLabel(const PathMetadataInference::DiscAnnotationResult& annotation)
{
    static const std::array<const char16_t*, 10> words{u"One", u"Two",   u"Three", u"Four", u"Five",
                                                       u"Six", u"Seven", u"Eight", u"Nine", u"Ten"};
    if (annotation.fromSideLetter && annotation.discNumber >= 1 && annotation.discNumber <= 4)
        return QStringLiteral("Side ") + QChar(u'A' + annotation.discNumber - 1);
    if (annotation.fromNumberWord && annotation.discNumber >= 1 && annotation.discNumber <= 10)
        return QStringLiteral("Part ") + QString::fromUtf16(words[annotation.discNumber - 1]);
    QString label = QStringLiteral("Disc ") + QString::number(annotation.discNumber);
    if (annotation.discTotal)
        label += QStringLiteral(" of ") + QString::number(*annotation.discTotal);
    return label;
}

// What the strip took off holds edition, format, year or bit-depth notes alone, no catalogue number:
// "1989 (Deluxe Edition)" is named for its edition, not as a catalogue.
bool onlyEditionNotes(QStringView removed)
{
    // The closing delimiter is optional, so the tail of an unclosed title such as "(Deluxe" is
    // read too.
    static const Text::Regex group(u"[\\(\\[]([^\\)\\]]*)[\\)\\]]?");
    static const Text::Regex edition(QStringLiteral("^(?:") + keywordAlternatives()
                                         + QStringLiteral("|(?:19|20)\\d{2}|\\d{1,2}\\s*bits?|FLAC|MP3|AAC|M4A|OGG|WEB|CD|Vinyl)$"),
                                     Text::Regex::CaseInsensitive);
    bool any = false;
    for (const Text::RegexMatch& match : group.allMatches(removed)) {
        // One unknown note decides: " (Deluxe Edition) [SHVL 804]" gives false at its second
        // group. Text with no bracket at all gives false as well, through any.
        if (!edition.matches(Text::trimmed(match.captured(1))))
            return false;
        any = true;
    }
    return any;
}

} // namespace

// A shorter entry does not hide a longer one: after "Deluxe" the patterns still need the end or
// the closing parenthesis, fail, and go on to "Deluxe Edition".
const QStringList& catalogueFormatKeywords()
{
    static const QStringList keywords{
        QStringLiteral("LP"),
        QStringLiteral("EP"),
        QStringLiteral("Single"),
        QStringLiteral("Promo"),
        QStringLiteral("Acetate"),
        QStringLiteral("Demo"),
        QStringLiteral("Mono"),
        QStringLiteral("Stereo"),
        QStringLiteral("Quadraphonic"),
        QStringLiteral("Remaster"),
        QStringLiteral("Remastered"),
        QStringLiteral("Reissue"),
        QStringLiteral("Re-issue"),
        QStringLiteral("Repress"),
        QStringLiteral("Deluxe"),
        QStringLiteral("Deluxe Edition"),
        QStringLiteral("Super Deluxe"),
        QStringLiteral("Limited Edition"),
        QStringLiteral("Limited"),
        QStringLiteral("Special Edition"),
        QStringLiteral("Expanded Edition"),
        QStringLiteral("Extended Edition"),
        QStringLiteral("Anniversary Edition"),
        QStringLiteral("\\d+th Anniversary(?: Edition)?"),
        QStringLiteral("Box Set"),
        QStringLiteral("Collector's Edition"),
        QStringLiteral("Original Motion Picture Soundtrack"),
        QStringLiteral("Motion Picture Soundtrack"),
        QStringLiteral("Soundtrack"),
        QStringLiteral("Original Cast Recording"),
        QStringLiteral("Original Broadway Cast"),
    };
    return keywords;
}

// Returns a clean title, a manual-review message, or nothing when there is no note to act on. For
// "Velvet (Deluxe Edition) [FLAC]" the first pass removes "[FLAC]", the second "(Deluxe Edition)",
// and the third matches nothing and ends the loop with "Velvet".
std::optional<CatalogueStripResult> analyseCatalogueAnnotations(const QString& albumTitle)
{
    const QString trimmed = Text::trimmed(albumTitle);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString repaired = withRepairedFinalDelimiter(trimmed);

    QString current = repaired;
    bool changed = false;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const Text::Regex& pattern : trailingAnnotationPatterns()) {
            const std::optional<Text::RegexMatch> match = pattern.firstMatch(current);
            if (!match)
                continue;
            const QString remainder = Text::trimmed(QStringView(current).left(match->start));
            // A title that is nothing but a note, such as "[1973]", keeps it, as stripping would
            // leave no name.
            if (remainder.isEmpty())
                continue;
            current = remainder;
            stripped = changed = true;
            // Starting over from the first pattern lets notes come off in whatever order they
            // stand; each round shortens the text, so the loop ends.
            break;
        }
    }
    // A repair alone is no result: "Velvet (Rare]" is balanced once repaired and yields nothing.
    if (!changed)
        return detectUnclosedCatalogueAnnotation(repaired, trimmed);
    // Counted in graphemes, the characters a reader sees. "Velvet [LP]" loses 5 and passes.
    if (Text::graphemeCount(trimmed) - Text::graphemeCount(current) >= 3)
        return CatalogueStripResult::stripped(current);
    return std::nullopt;
}

// Finds the last remembered opening delimiter and judges what follows it. "Velvet (Remastered" has
// head "Velvet" and tail "Remastered", a keyword, so the head is the clean title; "Velvet (live
// in" goes to manual review with the tail quoted.
std::optional<CatalogueStripResult> detectUnclosedCatalogueAnnotation(const QString& text, const QString& original)
{
    static const Text::Regex keywordOnly(QStringLiteral("^(?:") + keywordAlternatives() + QStringLiteral(")$"),
                                         Text::Regex::CaseInsensitive);
    static const Text::Regex yearOnly(u"^(19|20)\\d{2}$");
    // The first form may stand anywhere in the tail: two or more letters, then three or more
    // digits, as in "SHVL 804". The second needs a four-digit start, a comma and a letter, as in
    // "1973, UK".
    static const Text::Regex catalogueNumber(u"[A-Z]{2,}[\\s\\-]?\\d{3,}|^\\d{4},\\s*[A-Z]", Text::Regex::CaseInsensitive);
    if (text.isEmpty())
        return std::nullopt;

    int parenDepth = 0;
    int bracketDepth = 0;
    qsizetype lastParen = -1; // -1: none remembered
    qsizetype lastBracket = -1;
    const QList<qsizetype> bounds = PathMetadataInference::characterBoundaries(text);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView character = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (character == u"(") {
            ++parenDepth;
            lastParen = bounds[i];
        } else if (character == u")") {
            // The position is forgotten when the depth returns to zero. A surplus closing
            // delimiter is ignored, so the depth never goes below zero.
            if (parenDepth == 1)
                lastParen = -1;
            if (parenDepth > 0)
                --parenDepth;
        } else if (character == u"[") {
            ++bracketDepth;
            lastBracket = bounds[i];
        } else if (character == u"]" && bracketDepth > 0) {
            if (bracketDepth == 1)
                lastBracket = -1;
            --bracketDepth;
        }
    }
    if (parenDepth == 0 && bracketDepth == 0)
        return std::nullopt;
    // The later of the two openings wins; -1 marks a kind with none open and loses to any real
    // position.
    const qsizetype opening = std::max(lastParen, lastBracket);
    if (opening < 0)
        return std::nullopt;

    const QString tail = Text::trimmed(QStringView(text).mid(opening + 1));
    const QString head = Text::trimmed(QStringView(text).left(opening));
    if (head.isEmpty())
        return std::nullopt;
    // Asks for more than two characters of difference: "Velvet (" is only two longer than "Velvet"
    // and is left alone.
    if (Text::graphemeCount(original) - Text::graphemeCount(head) <= 2)
        return std::nullopt;
    if (keywordOnly.contains(tail) || yearOnly.contains(tail) || catalogueNumber.contains(tail))
        return CatalogueStripResult::stripped(head);
    return CatalogueStripResult::needsManualReview(
        QStringLiteral("Unclosed ") + (text[opening] == u'(' ? QStringLiteral("parenthesis") : QStringLiteral("bracket"))
        + QStringLiteral(" in album title. Content after opening delimiter: ") + Text::graphemePrefix(tail, 40)
        + QStringLiteral(". Manual review required."));
}

QList<MetadataFinding> catalogueAnnotatedAlbumTitleFindings(const QString& artist, const QString& album,
                                                            const TrackRefs& tracks, const QString& key)
{
    const std::optional<CatalogueStripResult> result = analyseCatalogueAnnotations(album);
    if (!result)
        return {};
    if (result->kind == CatalogueStripResult::Case::needsManualReview) {
        return {makeFinding(QStringLiteral("catalogueAlbumMalformed|") + key, MetadataFindingKind::catalogueAnnotatedAlbumTitle,
                            QStringLiteral("Malformed brackets/parens in album title · ") + album,
                            QStringLiteral("Album tag has mismatched or unclosed brackets or parentheses. ") + result->text,
                            artist, album, ascendingIds(tracks), {}, false, MetadataAutoFixRisk::medium)};
    }
    const QString& clean = result->text;
    // The artist prefix is tested on the title after the strip; without one, suggested equals
    // clean and the extra note stays empty.
    const QString suggested = PathMetadataInference::albumNameStrippingKnownArtistPrefix(clean, artist).value_or(clean);
    const QString artistNote = suggested == clean
        ? QString()
        : QStringLiteral(" After removing catalogue annotations, the remaining **`") + clean
            + QStringLiteral("`** still embeds the indexed **artist** — suggested album title is **`") + suggested
            + QStringLiteral("`**.");
    QList<MetadataPatchItem> patches;
    for (const Track* track : tracks)
        patches.append(MetadataPatchItem{.trackId = track->id,
                                         .patch = TrackMetadataPatch{.album = suggested},
                                         .canonicalPatch = TrackCanonicalTagPatch{.album = suggested},
                                         .evidence = {MetadataPatchEvidence::own(MetadataPatchField::album),
                                                      MetadataPatchEvidence::fromField(MetadataPatchField::album,
                                                                                       MetadataPatchField::artist)}});
    // The heading is chosen from what follows the clean title. The length comes from clean, not
    // suggested, because suggested may have lost its front and would no longer mark where the
    // notes begin.
    return {makeFinding(QStringLiteral("catalogueAlbum|") + key, MetadataFindingKind::catalogueAnnotatedAlbumTitle,
                        (onlyEditionNotes(QStringView(album).mid(clean.size())) ? QStringLiteral("Edition notes in album title · ")
                                                                               : QStringLiteral("Catalogue annotations in album title · "))
                            + album,
                        QStringLiteral("Album tag contains inline catalogue or edition annotations. Suggested clean title: ")
                            + suggested + u'.' + artistNote
                            + QStringLiteral(" Review before applying — some titles legitimately contain parenthetical or "
                                             "bracketed text."),
                        artist, album, ascendingIds(tracks), patches, false, MetadataAutoFixRisk::high)};
}

// Uses two readers of the same title: extractDiscAnnotation supplies the number and the pattern
// below removes the text, so "Velvet (Disc 2)" becomes "Velvet" with disc 2. The pattern accepts a
// missing closing bracket, as in "Velvet [Side B".
QList<MetadataFinding> discAnnotatedAlbumTitleFindings(const QString& artist, const QString& album,
                                                       const TrackRefs& tracks, const QString& key)
{
    static const Text::Regex discAnnotation(
        u"\\s*[\\(\\[\\{](?:Dis[ck]|CD|Part|Side)\\s*(?:\\d+(?:\\s*of\\s*\\d+)?|One|Two|Three|Four|Five|Six|Seven|Eight|"
        u"Nine|Ten|[A-Da-d])[\\)\\]\\}]?$",
        Text::Regex::CaseInsensitive);
    const std::optional<PathMetadataInference::DiscAnnotationResult> annotation =
        PathMetadataInference::extractDiscAnnotation(album);
    if (!annotation)
        return {};
    const QString clean = Text::trimmed(discAnnotation.replaceAll(album, u""));
    if (clean.isEmpty() || clean == album)
        return {};

    QList<MetadataPatchItem> patches;
    QList<int> conflicting;
    qsizetype conflicts = 0;
    for (const Track* track : tracks) {
        // The note leaves the album where it names the disc the track is on (or had no disc yet); a
        // tagged disc number outranks a word in the title.
        MetadataPatchItem item{.trackId = track->id,
                               .patch = TrackMetadataPatch{.album = clean},
                               .canonicalPatch = TrackCanonicalTagPatch{.album = clean},
                               .evidence = {MetadataPatchEvidence::own(MetadataPatchField::album)}};
        // An empty optional is unequal to any number, so a track without a disc number gets one
        // too. With a note for disc 2, tracks on none, 2 and 1 receive disc 2, no disc change and
        // disc 2.
        if (track->discNumber != annotation->discNumber) {
            item.patch.discNumber = annotation->discNumber;
            item.canonicalPatch->disc = annotation->discNumber;
        }
        // Counts just the tracks that already carry another number. Discs 3, 1 and 3 against a
        // note for 2 give three conflicts and, after the sort, the list "1, 3".
        if (track->discNumber && *track->discNumber != annotation->discNumber) {
            ++conflicts;
            if (!conflicting.contains(*track->discNumber))
                conflicting.append(*track->discNumber);
        }
        patches.append(item);
    }
    QString conflictNote;
    if (conflicts > 0) {
        std::sort(conflicting.begin(), conflicting.end());
        QStringList numbers;
        for (const int disc : std::as_const(conflicting))
            numbers.append(QString::number(disc));
        conflictNote = QStringLiteral(" Note: %1 track(s) already have a different disc number (").arg(conflicts)
            + numbers.join(u", ") + QStringLiteral(") — review carefully.");
    }
    // The id prefix keeps this finding apart from the catalogue ones, which have the same kind and
    // may have the same key.
    return {makeFinding(QStringLiteral("discAnnotatedAlbum|") + key, MetadataFindingKind::catalogueAnnotatedAlbumTitle,
                        QStringLiteral("Disc annotation in album title · ") + album,
                        QStringLiteral("Album tag embeds a disc annotation (") + annotationLabel(*annotation)
                            + QStringLiteral("). Suggested clean album name: ") + clean
                            + QStringLiteral(". Disc number will be set on all tracks in this album.") + conflictNote,
                        artist, album, ascendingIds(tracks), patches, false, MetadataAutoFixRisk::medium)};
}

} // namespace kavro::MetadataAnalysis
