// The one gate every suggested fix passes before it is shown or applied: a patch may replace a
// present value of a tag (title, artist, artists, album, album artist, track and disc numbers with
// their totals, a sort key) only where a second witness stands beside the text it reads, and the
// gate checks that witness itself against the track's tags, its release and the library:
// - the field's own text, cleaned: spacing, the spelling of a credit word ("ft." to "feat."), or an
//   edition, format, tempo, year or disc note taken out (never low risk when words go);
// - the words moved in or out are another field of the same track (a title prefix that is the
//   artist); a name of another track's credit may join such a field's words, never stand alone;
// - a case, diacritic, spacing or punctuation variant of the value the release's other tracks share;
// - the number the file's own tag holds (the index lost it), or a MusicBrainz match.
// A blank or placeholder value may be filled from anything; a sort key keeps its text's letters.
// Whatever has no witness is taken out of the patch; the evidence used joins the finding's detail.
// Holds a reference to the library's tracks; one thread at a time (its indexes are built lazily).
#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QList>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataPatchEvidence.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

class MetadataPatchWitnessGate {
public:
    struct Options {
        // The patches come from MusicBrainz matches (the enrichment's findings).
        bool musicBrainzMatches = false;
        // The files' own tags, for numbers the index lost; absent: no number is taken from them.
        const QHash<qint64, EmbeddedTagPayload>* embeddedSnapshots = nullptr;
    };

    // library: the tracks the patches are for, as they stand, with their release peers; it must
    // outlive the gate.
    explicit MetadataPatchWitnessGate(const QList<Track>& library);
    MetadataPatchWitnessGate(const QList<Track>& library, Options options);
    ~MetadataPatchWitnessGate();

    struct Verdict {
        MetadataPatchItem item;                // what passes; materially empty when nothing does
        QList<MetadataPatchEvidence> admitted; // the evidence each passed change of a present value used
        QList<MetadataPatchField> refused;     // the changes taken out
        bool allowsLowRisk = true;             // false once a passed change removes words or needs reading
    };

    // The item against the track of its id; a track the library lacks keeps no change of a
    // protected field.
    Verdict admit(const MetadataPatchItem& item) const;
    Verdict admit(const Track& track, const MetadataPatchItem& item) const;

    // Every finding's patches through admit: what has no witness leaves the patch, an item left
    // empty goes, a finding left with none is kept without fixes where its kind means something on
    // its own (a duplicate number, a split album) and dropped otherwise. A finding whose passed
    // changes may not be low risk becomes medium; the evidence used, and the fields left as tagged,
    // are added to its detail.
    void admitFindings(QList<MetadataFinding>& findings) const;

    // The item leaves the track as it is: its tags come out equal and every narrow value it names is
    // the row's own. The cover requests always count as a change.
    static bool changesNothing(const Track& track, const MetadataPatchItem& item);

    // The words of a name or title as the gate compares them: runs of letters and digits, folded
    // (case and diacritics), credit words spelled one way ("ft." as "feat").
    static QStringList foldedWords(QStringView text);

private:
    struct Indexes;
    const QList<Track>& m_library;
    Options m_options;
    std::unique_ptr<Indexes> m_indexes;
    Indexes& indexes() const;
};

} // namespace kavro
