// One cell of the repair table: a track's facet before and after its fix, coloured by where the
// after value comes from (red over green for the suggestion, blue for the user's override), and
// the rules of its inline editor (the seeded draft, the commit, Escape, the tooltip). A value
// computed afresh whenever the row's patches change; the table paints it and hosts the editor.
// Main thread in use, any thread in tests.
#pragma once

#include <optional>
#include <QColor>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct MetadataFixFacetComparisonCell {
    enum class Tone { primary, red, green, blue };
    struct Line {
        QString text;
        Tone tone = Tone::primary;
        friend bool operator==(const Line&, const Line&) = default;
    };

    static inline const QString dash = QStringLiteral("\u2014");
    // The embed column of a row whose tag write embeds the folder's cover by itself (into a file
    // that holds no picture yet; one that does keeps its own).
    static inline const QString folderCoverOnWrite = QStringLiteral("Folder cover (if none)");
    static constexpr double penReserve = 26;

    QString facetKey;
    bool participates = false;
    QString beforeText;
    QString autoAfterText;
    QString effectiveAfterText;
    bool embedsFolderCoverOnWrite = false;

    // The tags are the track's now, after its suggestion and after its effective patch (computed once
    // per row and shared by its cells).
    static MetadataFixFacetComparisonCell make(const QString& facetKey, bool participates, const Track& track,
                                               const CanonicalTrackTags& before, const CanonicalTrackTags& autoAfter,
                                               const CanonicalTrackTags& effectiveAfter, const MetadataPatchItem& baseMergedPatch,
                                               const MetadataPatchItem& effectiveMergedPatch);

    // The before text, or the dash when it holds only white space.
    QString displayBeforeLine() const;
    // Suggested change, override only, or unchanged, first that applies.
    QList<Line> valueLines() const;
    // The embed cell of a row with no embed request says what the file write embeds anyway (a file
    // with no picture takes the folder's cover when tags are written to it).
    void showFolderCoverOnWrite();
    // What the pen and column edit mode put into the editor.
    QString seededDraft() const
    {
        return effectiveAfterText == dash || embedsFolderCoverOnWrite ? QString() : effectiveAfterText;
    }
    int maxLines() const { return facetKey == u"artworkPath" ? 2 : 3; }

    static double editAffordanceReserve(bool hovering, bool isEditing, bool bulkEditingActive)
    {
        return hovering && !isEditing && !bulkEditingActive ? penReserve : 0;
    }
    // The width the value lines may take in a cell of `width`.
    static double valueWidth(double width, double reserve) { return std::max(4.0, width - reserve - 6); }
    static QString editorToolTip(bool linked, bool bulkEditingActive);
    static QColor toneColor(Tone tone, const QColor& primary);

    // What Return or "OK" does with the editor's text.
    enum class Commit { linkedCommit, applyFragment, rejected };
    struct CommitStep {
        Commit action = Commit::rejected;
        std::optional<MetadataPatchItem> fragment;
    };
    static CommitStep commitStep(bool linked, qint64 trackId, const QString& facetKey, const QString& text);

    friend bool operator==(const MetadataFixFacetComparisonCell&, const MetadataFixFacetComparisonCell&) = default;
};

} // namespace kavro
