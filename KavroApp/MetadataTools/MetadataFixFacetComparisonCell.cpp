/*
 * Holds the rules that turn one facet's values into what the repair table shows and what its
 * inline editor commits. A cell starts in make, which fills the before, suggested and effective
 * texts; showFolderCoverOnWrite may then replace the dash of an embed cell, and valueLines picks
 * lines and colours from the result. The decisions compare the stored texts as they are, while
 * blank text becomes a dash only on its way into a line. The editor helpers are static and keep no
 * state, so the caller passes in the editing mode.
 */
#include "KavroApp/MetadataTools/MetadataFixFacetComparisonCell.h"

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "LibraryCore/Metadata/MetadataFixOperatorPatchFragment.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"

namespace kavro {
namespace {

// True for an empty string too, since the loop then finds no character to object to.
bool blank(const QString& text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// An unset request and an explicit false both read as the dash, the value that
// showFolderCoverOnWrite and seededDraft test for.
QString embedText(const MetadataPatchItem& item)
{
    return item.patch.embedSiblingCoverArtIntoFileIfMissing.value_or(false) ? QStringLiteral("Embed sibling cover")
                                                                           : MetadataFixFacetComparisonCell::dash;
}

} // namespace

MetadataFixFacetComparisonCell MetadataFixFacetComparisonCell::make(const QString& facetKey, bool participates, const Track& track,
                                                                    const CanonicalTrackTags& before, const CanonicalTrackTags& autoAfter,
                                                                    const CanonicalTrackTags& effectiveAfter,
                                                                    const MetadataPatchItem& baseMergedPatch,
                                                                    const MetadataPatchItem& effectiveMergedPatch)
{
    MetadataFixFacetComparisonCell cell;
    cell.facetKey = facetKey;
    cell.participates = participates;
    // Embedding is a request carried by the patch, not a tag, so its texts come from the merged
    // patches and the before side is a plain dash.
    if (facetKey == u"embedSiblingCoverArt") {
        cell.beforeText = dash;
        cell.autoAfterText = embedText(baseMergedPatch);
        cell.effectiveAfterText = embedText(effectiveMergedPatch);
    } else {
        cell.beforeText = MetadataRepairAggregation::displayFacet(facetKey, before, track);
        cell.autoAfterText = MetadataRepairAggregation::displayFacet(facetKey, autoAfter, track);
        cell.effectiveAfterText = MetadataRepairAggregation::displayFacet(facetKey, effectiveAfter, track);
    }
    return cell;
}

void MetadataFixFacetComparisonCell::showFolderCoverOnWrite()
{
    // An explicit embed request keeps its own text. A second call also stops here, because the
    // first one replaced the dash.
    if (facetKey != u"embedSiblingCoverArt" || effectiveAfterText != dash)
        return;
    // With participation on, a dash before and two equal after texts, valueLines draws a red dash
    // over a green folder cover text.
    participates = true;
    embedsFolderCoverOnWrite = true;
    autoAfterText = folderCoverOnWrite;
    effectiveAfterText = folderCoverOnWrite;
}

QString MetadataFixFacetComparisonCell::displayBeforeLine() const
{
    return blank(beforeText) ? dash : beforeText;
}

QList<MetadataFixFacetComparisonCell::Line> MetadataFixFacetComparisonCell::valueLines() const
{
    const QString effective = blank(effectiveAfterText) ? dash : effectiveAfterText;
    // With "Rok" before and "Rock" suggested, an untouched row gives red "Rok" over green "Rock";
    // an override of "Jazz" gives red "Rok" over blue "Jazz".
    if (participates && beforeText != autoAfterText)
        return {{displayBeforeLine(), Tone::red}, {effective, autoAfterText == effectiveAfterText ? Tone::green : Tone::blue}};
    if (autoAfterText != effectiveAfterText) {
        QList<Line> lines;
        // An override equal to the before text would show the same value twice, so the blue line
        // then stands alone.
        if (beforeText != effectiveAfterText)
            lines.append({displayBeforeLine(), Tone::primary});
        lines.append({effective, Tone::blue});
        return lines;
    }
    return {{displayBeforeLine(), Tone::primary}};
}

QString MetadataFixFacetComparisonCell::editorToolTip(bool linked, bool bulkEditingActive)
{
    if (linked)
        return QStringLiteral("Return commits this value for every row with cached tracks \u2022 Escape exits column edit mode \u2022 "
                              "Right-click for clear-track overrides");
    if (bulkEditingActive)
        return QStringLiteral("Return commits \u2022 Escape exits column edit mode \u2022 Right-click for clear-track overrides");
    return QStringLiteral("Return commits \u2022 Escape cancels \u2022 Right-click for clear-track overrides");
}

QColor MetadataFixFacetComparisonCell::toneColor(Tone tone, const QColor& primary)
{
    switch (tone) {
    case Tone::red:
        return MetadataToolsText::red;
    case Tone::green:
        return MetadataToolsText::green;
    case Tone::blue:
        return MetadataToolsText::blue;
    case Tone::primary:
        break;
    }
    // Placed after the switch so that the function also returns a colour for a value outside the
    // enumerators.
    return primary;
}

MetadataFixFacetComparisonCell::CommitStep MetadataFixFacetComparisonCell::commitStep(bool linked, qint64 trackId, const QString& facetKey,
                                                                                      const QString& text)
{
    // The text is not parsed on this path; the caller gets the action without a fragment and
    // handles the linked rows itself.
    if (linked)
        return {Commit::linkedCommit, std::nullopt};
    auto fragment = MetadataFixOperatorPatchFragment::build(trackId, facetKey, text);
    // Text that yields no fragment returns the default step, which is rejected and carries nothing
    // to apply.
    if (!fragment)
        return {};
    return {Commit::applyFragment, std::move(fragment)};
}

} // namespace kavro
