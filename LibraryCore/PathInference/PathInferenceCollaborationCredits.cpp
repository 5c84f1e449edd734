/*
 * Reads guest and partner names out of a title's trailing credit and merges them into a track's or
 * release's artists list. The title readers first isolate the credit, then strip its lead-in, and
 * mostly leave the splitting into names to parseFeaturedCollaborationNameList. The list builders
 * answer with a complete replacement list, or with nullopt when the caller has nothing to change.
 * A separate pair of functions at the end splits an artist value joined by "&" and compares it
 * with a list.
 */
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"

#include <algorithm>
#include <QSet>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Model/PlaceholderNames.h"

namespace kavro::PathMetadataInference {

namespace {

using Text::Regex;

const QString& placeholderArtist()
{
    // The callers compare trimmed names with this text exactly, case included.
    static const QString text = PlaceholderNames::unknownArtist.toString();
    return text;
}

bool containsIgnoringCase(const QStringList& list, QStringView name)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const QString& entry) { return sameIgnoringCase(entry, name); });
}

// Each entry trimmed, empty ones dropped.
QStringList trimmedNonEmptyEntries(const QStringList& list)
{
    // Order and duplicates survive, which matters to the callers that compare sizes or positions
    // afterwards.
    QStringList result;
    for (const QString& entry : list) {
        const QString trimmedEntry = Text::trimmed(entry);
        if (!trimmedEntry.isEmpty())
            result.append(trimmedEntry);
    }
    return result;
}

// The names of the title's performer credit ("Song [Artist B & Artist C]").
QStringList performerCreditNames(QStringView title)
{
    const auto credit = titleTrailingParentheticalPerformerCredit(title);
    return credit ? parseFeaturedCollaborationNameList(credit->performerCredit) : QStringList();
}

} // namespace

std::optional<QString> featuredNamesAfterLeadIn(QStringView bracketText)
{
    // The dotted "ft\\." stands before the bare "ft" so that "ft. B" gives "B" and not ". B". The
    // space after the lead-in is optional, so "feat.B" is read as well.
    static const Regex leadIn(u"^(feat\\.|ft\\.|ft|featuring)\\s*(.+)$", Regex::CaseInsensitive);
    const QString text = Text::trimmed(bracketText);
    if (text.isEmpty())
        return std::nullopt;
    const auto match = leadIn.firstMatch(text);
    if (!match || !match->hasGroup(2))
        return std::nullopt;
    const QString names = Text::trimmed(match->captured(2));
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

QStringList featuredPerformerNames(QStringView title)
{
    const auto bracket = extractTrailingBracketCredit(title);
    if (!bracket)
        return {};
    // For "Song (feat. B & C)" the credit is "feat. B & C", and only "B & C" reaches the list
    // parser. A bracket without a lead-in gives no names here.
    const auto names = featuredNamesAfterLeadIn(bracket->credit);
    return names ? parseFeaturedCollaborationNameList(*names) : QStringList();
}

QStringList ampersandParentheticalGuestNames(QStringView title)
{
    const auto bracket = extractTrailingBracketCredit(title);
    if (!bracket || !Text::trimmed(bracket->credit).startsWith(u'&'))
        return {};
    // What follows the ampersand is kept as one name and is not split, unlike the other credit
    // forms.
    const QString name = stripLeadingCollaborationAmpersand(bracket->credit);
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QStringList parseVsCollaborationPartners(QStringView bracketText)
{
    // "vs/" is tried before the bare "vs" so that "vs/ B" does not give the partner "/ B".
    static const Regex forms[] = {
        Regex(u"^(?:vs\\.|vs/|vs|v\\s*/\\s*s\\.?|versus)\\s*(.+)$", Regex::CaseInsensitive),
        Regex(u"^v\\.\\s+(.+)$", Regex::CaseInsensitive),
        Regex(u"\\s+vs\\.\\s*(.+)$", Regex::CaseInsensitive),
        Regex(u"\\s+vs\\s+(.+)$", Regex::CaseInsensitive),
        Regex(u"\\s+versus\\s+(.+)$", Regex::CaseInsensitive),
    };
    const QString text = Text::trimmed(bracketText);
    // This check has to come before the patterns, because the last three are not anchored at the
    // start and would find a "vs" in the middle of ordinary bracket text.
    if (!looksLikeTitleParentheticalCollaborationCredit(text))
        return {};
    // Forms with the versus word in front are tried first, then those with a name before it. "A vs
    // B" fails the first three, and the fourth captures "B", so the left-hand name is not
    // reported. A form whose capture yields no names passes the turn to the next one.
    for (const Regex& form : forms) {
        const auto match = form.firstMatch(text);
        if (!match || !match->hasGroup(1))
            continue;
        const QStringList names = parseFeaturedCollaborationNameList(match->captured(1));
        if (!names.isEmpty())
            return names;
    }
    return {};
}

QStringList vsCollaborationPartnerNames(QStringView title)
{
    const auto bracket = extractTrailingBracketCredit(title);
    return bracket ? parseVsCollaborationPartners(bracket->credit) : QStringList();
}

QStringList titleCollaborationPartnerNames(QStringView title)
{
    // The kinds of credit are tried in turn and the first with names wins; results are never
    // combined. A plain "Song [B & C]" without a lead-in is left to albumGuestPerformerNames.
    if (QStringList names = featuredPerformerNames(title); !names.isEmpty())
        return names;
    if (QStringList names = ampersandParentheticalGuestNames(title); !names.isEmpty())
        return names;
    return vsCollaborationPartnerNames(title);
}

QStringList albumGuestPerformerNames(QStringView title)
{
    return performerCreditNames(title);
}

// --- Artists lists ---

std::optional<QStringList> artistsMultisetIncludingPartnerNames(QStringView primaryArtist,
                                                               const QStringList& existingArtists,
                                                               const QStringList& partners)
{
    if (partners.isEmpty())
        return std::nullopt;
    QStringList artists = trimmedNonEmptyEntries(existingArtists);
    // The primary artist stands in only for an empty list; an existing list is extended without
    // it. The placeholder is left out so that it does not end up beside a real name.
    if (artists.isEmpty()) {
        const QString primary = Text::trimmed(primaryArtist);
        if (!primary.isEmpty() && primary != placeholderArtist())
            artists.append(primary);
    }
    // With no known artist the partners become the whole list, exactly as passed in.
    if (artists.isEmpty())
        return partners;
    bool appended = false;
    for (const QString& partner : partners) {
        // The test runs against the growing list, so a partner named twice is added once: "A" with
        // partners "B" and "b" gives "A", "B".
        if (containsIgnoringCase(artists, partner))
            continue;
        artists.append(partner);
        appended = true;
    }
    // Only an added name counts as a change. If all partners were already listed, the answer is
    // nullopt even when trimming dropped blank entries or the primary artist was filled in.
    if (!appended)
        return std::nullopt;
    return artists;
}

std::optional<QStringList> artistsMultisetIncludingCollaborationPartners(QStringView primaryArtist,
                                                                        const QStringList& existingArtists,
                                                                        QStringView title)
{
    // Accepts all three partner forms: featured, ampersand and versus.
    return artistsMultisetIncludingPartnerNames(primaryArtist, existingArtists, titleCollaborationPartnerNames(title));
}

std::optional<QStringList> artistsMultisetIncludingFeatured(QStringView primaryArtist,
                                                           const QStringList& existingArtists, QStringView title)
{
    // Narrower than the function above: "(& B)" and "(vs B)" credits add nobody here.
    return artistsMultisetIncludingPartnerNames(primaryArtist, existingArtists, featuredPerformerNames(title));
}

std::optional<QStringList> artistsMultisetIncludingAlbumGuests(QStringView primaryArtist,
                                                              const QStringList& existingArtists, QStringView title)
{
    return artistsMultisetIncludingPartnerNames(primaryArtist, existingArtists, performerCreditNames(title));
}

std::optional<QStringList> albumGuestArtistsMultiset(QStringView releaseArtist, const QStringList& existingArtists,
                                                     QStringView title)
{
    // Unlike the merging functions, this one builds the list afresh from the release artist and
    // the guests. With release artist "A", guest "B" and existing "X", the result is "A", "B" and
    // "X" is gone.
    const QStringList guests = performerCreditNames(title);
    if (guests.isEmpty())
        return std::nullopt;
    const QString release = Text::trimmed(releaseArtist);
    // The list must open with a real release artist, so guests alone do not replace the existing
    // entries.
    if (release.isEmpty() || release == placeholderArtist())
        return std::nullopt;
    QStringList artists{release};
    for (const QString& guest : guests) {
        if (!containsIgnoringCase(artists, guest))
            artists.append(guest);
    }
    const QStringList existing = trimmedNonEmptyEntries(existingArtists);
    // The comparison goes position by position: "B", "A" against "A", "B" is a change and gives
    // the new order, while a difference in case alone is not. The size test comes first because
    // std::equal is given no end for the second list and would read past it.
    const bool unchanged = existing.size() == artists.size()
        && std::equal(existing.cbegin(), existing.cend(), artists.cbegin(),
                      [](const QString& a, const QString& b) { return sameIgnoringCase(a, b); });
    if (unchanged)
        return std::nullopt;
    return artists;
}

// --- Ampersand artist values ---

std::optional<QStringList> collaborationNamesFromAmpersandArtist(QStringView artist)
{
    static const Regex variousArtistsLead(u"^\\s*VA\\s*&", Regex::CaseInsensitive);
    static const Regex variousArtistsWordsLead(u"^\\s*Various\\s+Artists\\s*&", Regex::CaseInsensitive);
    const QString text = Text::trimmed(artist);
    // The "&" is required, so a value joined only by other separators is not split here.
    // Various-artists values are turned away, including "VA & B", where the first part is a label
    // and not a collaborator.
    if (!text.contains(u'&') || LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(text, false)
        || variousArtistsLead.contains(text) || variousArtistsWordsLead.contains(text))
        return std::nullopt;
    const QStringList names = parseFeaturedCollaborationNameList(text);
    // A single name means that the ampersand did not separate collaborators, so the value stays
    // one artist.
    if (names.size() < 2)
        return std::nullopt;
    return names;
}

bool billedAmpersandArtistMatchesArtistsMultiset(QStringView artist, const QStringList& artists)
{
    const auto names = collaborationNamesFromAmpersandArtist(artist);
    if (!names)
        return false;
    const QStringList listed = trimmedNonEmptyEntries(artists);
    // Sizes are compared before the sets, since a set hides duplicates: "A & B" against "A", "B",
    // "b" would give equal sets, but 2 and 3 entries differ.
    if (listed.size() != names->size())
        return false;
    const auto foldedSet = [](const QStringList& list) {
        QSet<QString> set;
        for (const QString& entry : list)
            set.insert(Text::foldCaseAndDiacritics(entry));
        return set;
    };
    // Sets make the order irrelevant, and folding ignores case and diacritics, so "A & B" matches
    // a list of "b", "A".
    return foldedSet(*names) == foldedSet(listed);
}

} // namespace kavro::PathMetadataInference
