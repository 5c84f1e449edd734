/*
 * Turns a list of metadata findings into two collapsible sections: issue counts by kind, and one
 * check box per patch field. The constructor builds the fixed frame, then both rebuild methods
 * fill it from m_findings; setFindings runs them again for a new list. Box state is not kept here:
 * it is read through m_binding.get as a set of disabled keys, and a change writes the whole set
 * back through m_binding.set. Programmatic box updates run with signals blocked, so that only a
 * user's toggle reaches setFacetAllowed. The grid is laid out again when its boxes or the widget's
 * width change.
 */
#include "KavroApp/MetadataTools/MetadataFixScanSummaries.h"

#include <algorithm>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/MetadataTools/MetadataFixCards.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"

namespace kavro {

namespace SummariesUi = MetadataToolsText;

namespace {

constexpr int kSummaryFacetColumnMinimumWidth = 200;
constexpr int kSummaryContentIndent = 20;

// takeAt hands over the item but leaves its widget alive under its parent, so both are deleted
// here, the widget first because it is reached through the item. Deletion is immediate: pointers
// to these widgets kept elsewhere dangle afterwards.
void clearSummaryLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// The label is also the sort key in kindRows, so changing a text can move its row. A value outside
// the listed kinds gives an empty string.
QString issueKindLabel(MetadataFindingKind kind)
{
    using K = MetadataFindingKind;
    switch (kind) {
    case K::missingTrackNumberInAlbum: return QStringLiteral("Missing track numbers");
    case K::duplicateTrackNumberInAlbum: return QStringLiteral("Duplicate track numbers");
    case K::duplicateTrackCandidate: return QStringLiteral("Possible duplicates (album)");
    case K::duplicateTrackAcrossLibrary: return QStringLiteral("Possible duplicates (library)");
    case K::trimmableWhitespace: return QStringLiteral("Whitespace cleanup");
    case K::placeholderArtist: return QStringLiteral("Placeholder artist");
    case K::placeholderAlbum: return QStringLiteral("Placeholder album");
    case K::missingYearOnTracks: return QStringLiteral("Missing year");
    case K::missingGenreOnTracks: return QStringLiteral("Missing genre");
    case K::digitOnlyGenrePlaceholder: return QStringLiteral("Numeric genre placeholder");
    case K::sparseGenreSuggestedFromAlbumPeers: return QStringLiteral("Genre from album peers");
    case K::sparseGenreSuggestedFromArtistPeers: return QStringLiteral("Genre from artist library");
    case K::genreVocabularyAliasSuggestion: return QStringLiteral("Genre vocabulary spelling");
    case K::zeroDurationTracks: return QStringLiteral("Zero duration");
    case K::inconsistentYearInAlbum: return QStringLiteral("Inconsistent year");
    case K::catalogueAnnotatedAlbumTitle: return QStringLiteral("Album title annotations");
    case K::missingAlbumArtwork: return QStringLiteral("No cached artwork");
    case K::splitAlbumCandidate: return QStringLiteral("Split album candidate");
    case K::discNumberEmbeddedIndexConflict: return QStringLiteral("Disc # vs embedded tags");
    case K::trackNumberEmbeddedIndexConflict: return QStringLiteral("Track # vs embedded tags");
    case K::canonicalPrimaryArtistVersusArtists: return QStringLiteral("Artist vs multiset");
    case K::canonicalPrimaryGenreVersusGenres: return QStringLiteral("Genre vs multiset");
    case K::canonicalCalendarYearVersusReleaseDate: return QStringLiteral("Year vs release date prefix");
    case K::canonicalMissingSortSuggestions: return QStringLiteral("Suggested sort facets");
    case K::albumArtistAlbumConsensusConflict: return QStringLiteral("Album / album-artist mismatch");
    case K::pathAttributedCanonicalSuggestion: return QStringLiteral("Folder/remix path inference");
    case K::vaIndexedStemEmbeddedVersusPathConvention: return QStringLiteral("VA stem vs embedded layout");
    case K::vaPathVersusIndexedHotSuggestion: return QStringLiteral("VA path vs indexed tags");
    case K::titleParentheticalPerformerSuggestion: return QStringLiteral("Title parenthetical performer");
    case K::titleFeaturedPerformerArtistsSuggestion: return QStringLiteral("Featured artist in artists[]");
    case K::titleAlbumGuestPerformerSuggestion: return QStringLiteral("Album guest track");
    case K::titleRemixerCreditSuggestion: return QStringLiteral("Remixer from title");
    case K::titleBPMAnnotationSuggestion: return QStringLiteral("BPM from title");
    case K::titleCreditAbbreviationNormalizationSuggestion: return QStringLiteral("Credit abbreviation spelling");
    case K::titleCollaborationPartnerArtistsSuggestion: return QStringLiteral("Collaboration partner in artists[]");
    case K::artistAmpersandCollaborationStemSuggestion: return QStringLiteral("Artist & collaboration stem");
    case K::artistAlbumTrackTitleStemSuggestion: return QStringLiteral("Artist\u2013album\u2013track title stem");
    case K::artistTitleStemSuggestion: return QStringLiteral("Artist\u2013title stem");
    case K::compilationAlbumCandidate: return QStringLiteral("Possible compilation album");
    case K::musicBrainzFill: return QStringLiteral("MusicBrainz fill");
    case K::musicBrainzCorrection: return QStringLiteral("MusicBrainz correction");
    case K::uiAggregatedTrackRepair: return QStringLiteral("Aggregated track repair");
    }
    return QString();
}

QList<MetadataFixScanSummaries::KindRow> MetadataFixScanSummaries::kindRows(const QList<MetadataFinding>& findings)
{
    // operator[] starts an absent kind at 0, so kinds without findings get no row. Three findings,
    // missing year, whitespace, missing year, give the rows "Missing year" 2 and "Whitespace
    // cleanup" 1.
    QHash<MetadataFindingKind, int> counts;
    for (const MetadataFinding& finding : findings)
        ++counts[finding.kind];
    QList<KindRow> rows;
    rows.reserve(counts.size());
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        rows.append({count.key(), count.value()});
    // Hash iteration order is arbitrary, and std::sort does not keep equal elements in order. The
    // rows come out the same each time only because no two labels compare equal.
    std::sort(rows.begin(), rows.end(), [](const KindRow& a, const KindRow& b) {
        return QString::compare(issueKindLabel(a.kind), issueKindLabel(b.kind), Qt::CaseInsensitive) < 0;
    });
    return rows;
}

// The short forms are for display only; the binding and the box lookup keep using the full key.
QString MetadataFixScanSummaries::facetBoxLabel(const QString& key)
{
    if (key == u"artworkPath")
        return QStringLiteral("Art");
    if (key == u"track")
        return QStringLiteral("#");
    return MetadataRepairAggregation::facetTitle(key);
}

MetadataFixScanSummaries::MetadataFixScanSummaries(const QList<MetadataFinding>& findings, DisabledFacetKeysBinding disabledRepairFacetKeys,
                                                   bool issuesDetectedExpanded, bool patchFacetsExpanded, QWidget* parent)
    : QWidget(parent), m_binding(std::move(disabledRepairFacetKeys))
{
    setObjectName(QStringLiteral("metadataFixScanSummaries"));
    auto* layout = SummariesUi::column(this, 12);

    // disclosure fills the count and header members by reference, so they are valid only after
    // this call, and the header is ready to go into the layout on the next lines.
    m_issuesToggle = disclosure(QStringLiteral("Issues"), m_issuesCount, m_issuesHeader);
    m_issuesToggle->setObjectName(QStringLiteral("issuesDetectedDisclosure"));
    layout->addWidget(m_issuesHeader);
    m_issuesContent = new QWidget(this);
    m_kindLines = SummariesUi::column(m_issuesContent, 2, QMargins(kSummaryContentIndent, 4, 0, 0));
    layout->addWidget(m_issuesContent);

    m_facetsToggle = disclosure(QStringLiteral("Patch fields"), m_facetsCount, m_facetsHeader);
    m_facetsToggle->setObjectName(QStringLiteral("patchFieldsDisclosure"));
    layout->addWidget(m_facetsHeader);
    m_facetsContent = new QWidget(this);
    auto* facets = SummariesUi::column(m_facetsContent, 0, QMargins(kSummaryContentIndent, 0, 0, 0));
    m_noFacets = SummariesUi::label(QStringLiteral("No patch fields suggested in this scan."), m_facetsContent, SummariesUi::Role::caption, SummariesUi::Tone::tertiary);
    facets->addWidget(m_noFacets);
    m_facetButtons = new QWidget(m_facetsContent);
    auto* buttons = new QHBoxLayout(m_facetButtons);
    buttons->setContentsMargins(0, 0, 0, 4);
    buttons->setSpacing(8);
    // Iterating over the addresses of the two members creates and stores both buttons in one body,
    // and the address also picks the text. Auto-default is off so that Enter in a dialog does not
    // press one of them.
    for (auto* button : {&m_allowAll, &m_disallowAll}) {
        *button = new QPushButton(button == &m_allowAll ? QStringLiteral("Allow all") : QStringLiteral("Disallow all"), m_facetButtons);
        (*button)->setAutoDefault(false);
        (*button)->setFont(SummariesUi::roleFont(*button, SummariesUi::Role::caption));
        buttons->addWidget(*button);
    }
    buttons->addStretch(1);
    facets->addWidget(m_facetButtons);
    m_facetGrid = new QWidget(m_facetsContent);
    m_facetGridLayout = new QGridLayout(m_facetGrid);
    m_facetGridLayout->setContentsMargins(0, 2, 0, 0);
    m_facetGridLayout->setHorizontalSpacing(8);
    m_facetGridLayout->setVerticalSpacing(4);
    facets->addWidget(m_facetGrid);
    layout->addWidget(m_facetsContent);

    // isHidden reports the content's own hidden flag, whereas isVisible would also be false while
    // a parent is not shown. The click therefore flips the right state even before the window
    // appears.
    connect(m_issuesToggle, &QToolButton::clicked, this, [this] { setExpanded(m_issuesToggle, m_issuesContent, m_issuesContent->isHidden()); });
    connect(m_facetsToggle, &QToolButton::clicked, this, [this] { setExpanded(m_facetsToggle, m_facetsContent, m_facetsContent->isHidden()); });
    connect(m_allowAll, &QPushButton::clicked, this, [this] {
        // Works on a copy of the current set and writes it back once, however many keys are
        // removed.
        QSet<QString> keys = m_binding.get();
        for (const QString& key : m_facetKeys)
            keys.remove(key);
        // Every facet key there is, also those this scan did not touch; other strings stay.
        for (const QString& key : MetadataRepairAggregation::repairTableCoreFacetKeys())
            keys.remove(key);
        for (const QString& key : CanonicalTrackTagsCatalog::allFacetKeysSet())
            keys.remove(key);
        for (const QString& key : CanonicalTrackTagsCatalog::narrowPatchOnlyFacetKeys())
            keys.remove(key);
        m_binding.set(keys);
        refreshFacetBoxes();
    });
    connect(m_disallowAll, &QPushButton::clicked, this, [this] {
        // Adds just the keys of this scan, so it is narrower than "Allow all". With "x" already
        // disabled and a scan touching only "track", the result is "x" and "track".
        QSet<QString> keys = m_binding.get();
        for (const QString& key : m_facetKeys)
            keys.insert(key);
        m_binding.set(keys);
        // The boxes do not follow the binding by themselves. This call brings them in line without
        // each box writing the set again.
        refreshFacetBoxes();
    });
    setExpanded(m_issuesToggle, m_issuesContent, issuesDetectedExpanded);
    setExpanded(m_facetsToggle, m_facetsContent, patchFacetsExpanded);
    // Assigned directly instead of through setFindings: an empty default list would count as
    // shared with the still empty member, and the early return would leave the counts blank.
    m_findings = findings;
    rebuildKindRows();
    rebuildFacetBoxes();
}

// Returns the toggle and hands back the count label and header through the reference parameters.
// The count is a label of its own, so a rebuild changes the number without touching the button's
// title.
QToolButton* MetadataFixScanSummaries::disclosure(const QString& title, QLabel*& count, QWidget*& header)
{
    header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* toggle = new QToolButton(header);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setText(title);
    toggle->setFont(SummariesUi::roleFont(toggle, SummariesUi::Role::headline));
    row->addWidget(toggle, 0, Qt::AlignBaseline);
    count = SummariesUi::label(QString(), header, SummariesUi::Role::headline, SummariesUi::Tone::secondary, QFont::DemiBold, false);
    // Qt has no tabular figures: the mono face keeps the digits of equal width.
    count->setFont(metadataFixFontInFamily(count->font(), QStringLiteral("Geist Mono")));
    row->addWidget(count, 0, Qt::AlignBaseline);
    row->addStretch(1);
    return toggle;
}

// The content's hidden flag is the only record of the expanded state; the arrow merely mirrors it.
// Change both through this method, or they drift apart.
void MetadataFixScanSummaries::setExpanded(QToolButton* toggle, QWidget* content, bool expanded)
{
    toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(expanded);
}

void MetadataFixScanSummaries::setFindings(const QList<MetadataFinding>& findings)
{
    // The window hands the model's list again on every refresh: the same list needs no rebuild.
    if (findings.isSharedWith(m_findings))
        return;
    m_findings = findings;
    rebuildKindRows();
    rebuildFacetBoxes();
}

void MetadataFixScanSummaries::rebuildKindRows()
{
    m_kindRows = kindRows(m_findings);
    const int total = int(m_findings.size());
    m_issuesCount->setText(QStringLiteral("(%1)").arg(total));
    const QString spoken = QStringLiteral("Issues detected: %1").arg(total);
    // The button's text is only the title, so the total is put into its accessible name as well.
    m_issuesToggle->setAccessibleName(spoken);
    m_issuesCount->setAccessibleName(spoken);
    clearSummaryLayout(m_kindLines);
    for (const KindRow& row : m_kindRows) {
        auto* line = new QWidget(m_issuesContent);
        line->setObjectName(QStringLiteral("issueKindRow"));
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(12);
        auto* name = SummariesUi::label(issueKindLabel(row.kind), line, SummariesUi::Role::caption, SummariesUi::Tone::primary, QFont::Normal, false);
        // Ignored drops the text's width from the size calculation: a long label cannot widen the
        // panel or push the count out, and the stretch of 1 gives it whatever space is left.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lineLayout->addWidget(name, 1, Qt::AlignBaseline);
        auto* count = SummariesUi::label(QString::number(row.count), line, SummariesUi::Role::caption, SummariesUi::Tone::secondary, QFont::Normal, false);
        count->setFont(metadataFixFontInFamily(count->font(), QStringLiteral("Geist Mono")));
        lineLayout->addWidget(count, 0, Qt::AlignBaseline);
        line->setAccessibleName(QStringLiteral("%1: %2").arg(issueKindLabel(row.kind)).arg(row.count));
        m_kindLines->addWidget(line);
    }
}

// The order matters: new keys, old boxes deleted, new boxes made, their checks set, then the grid
// filled. refreshFacetBoxes and layOutFacetBoxes both rely on m_facetBoxes matching m_facetKeys.
void MetadataFixScanSummaries::rebuildFacetBoxes()
{
    m_facetKeys = MetadataRepairAggregation::unionTouchedFacetKeysOfFindings(m_findings);
    m_facetsCount->setText(QStringLiteral("(%1)").arg(m_facetKeys.size()));
    const QString spoken = QStringLiteral("Patch fields to allow fixing: %1").arg(m_facetKeys.size());
    m_facetsToggle->setAccessibleName(spoken);
    m_facetsCount->setAccessibleName(spoken);
    clearSummaryLayout(m_facetGridLayout);
    // The hash still holds pointers to the boxes just deleted, so it must be emptied before
    // anything reads it.
    m_facetBoxes.clear();
    // The computed column count is at least 1, so 0 never matches it and the next layout pass
    // cannot be skipped.
    m_facetColumns = 0;
    for (const QString& key : m_facetKeys) {
        auto* box = new QCheckBox(facetBoxLabel(key), m_facetGrid);
        box->setObjectName(QStringLiteral("patchFieldBox"));
        box->setProperty("facetKey", key);
        box->setFont(SummariesUi::roleFont(box, SummariesUi::Role::caption));
        if (key == u"track")
            box->setAccessibleName(QStringLiteral("Track number"));
        // The key is captured by value because m_facetKeys is replaced on the next rebuild.
        connect(box, &QCheckBox::toggled, this, [this, key](bool allowed) { setFacetAllowed(key, allowed); });
        m_facetBoxes.insert(key, box);
    }
    refreshFacetBoxes();
    layOutFacetBoxes();
    // Showing these can lay this widget out at once: the boxes are in place by then.
    m_noFacets->setVisible(m_facetKeys.isEmpty());
    m_facetButtons->setVisible(!m_facetKeys.isEmpty());
    m_facetGrid->setVisible(!m_facetKeys.isEmpty());
}

void MetadataFixScanSummaries::refreshFacetBoxes()
{
    const QSet<QString> disabled = m_binding.get();
    for (auto box = m_facetBoxes.cbegin(); box != m_facetBoxes.cend(); ++box) {
        // Without the blocker, each setChecked that changes a box would emit toggled and write the
        // set back through setFacetAllowed, even while the boxes are first being filled.
        const QSignalBlocker quiet(box.value());
        box.value()->setChecked(!disabled.contains(box.key()));
    }
}

void MetadataFixScanSummaries::setFacetAllowed(const QString& key, bool allowed)
{
    // Starts from the set as it is now rather than a cached copy, so keys without a box here and
    // changes made elsewhere survive.
    QSet<QString> keys = m_binding.get();
    if (allowed)
        keys.remove(key);
    else
        keys.insert(key);
    m_binding.set(keys);
}

void MetadataFixScanSummaries::layOutFacetBoxes()
{
    // As many columns of at least 200 as the width holds, the boxes in the scan's key order.
    const int spacing = m_facetGridLayout->horizontalSpacing();
    // Uses this widget's own width because the grid may sit in collapsed content whose geometry is
    // not kept up to date.
    const int width = std::max(0, this->width() - kSummaryContentIndent);
    // Adding one spacing to the width makes up for the last column having none after it. At a
    // widget width of 636, (616 + 8) / 208 gives 3 columns; at 635 it gives 2.
    const int columns = std::max(1, (width + spacing) / (kSummaryFacetColumnMinimumWidth + spacing));
    // If boxes and keys do not match, the lookup below could yield a null box, so nothing is laid
    // out. The second test spares a resize that keeps the column count from refilling the grid.
    if (m_facetBoxes.size() != m_facetKeys.size() || (columns == m_facetColumns && m_facetGridLayout->count() == m_facetKeys.size()))
        return;
    m_facetColumns = columns;
    // removeWidget only detaches the boxes; they stay alive with their checks and go back in
    // below.
    for (QCheckBox* box : std::as_const(m_facetBoxes))
        m_facetGridLayout->removeWidget(box);
    // QGridLayout does not reduce its columnCount, so after going from 3 columns to 2 the empty
    // third would still take a share of the width unless its stretch is cleared.
    for (int column = 0; column < m_facetGridLayout->columnCount(); ++column)
        m_facetGridLayout->setColumnStretch(column, 0);
    // Fills row by row: with 3 columns, the box at index 4 goes to row 1, column 1.
    for (int i = 0; i < m_facetKeys.size(); ++i)
        m_facetGridLayout->addWidget(m_facetBoxes.value(m_facetKeys[i]), i / columns, i % columns, Qt::AlignLeft);
    for (int column = 0; column < columns; ++column) {
        m_facetGridLayout->setColumnStretch(column, 1);
        // The minimum of 200 only decides how many columns there are; it is not imposed on the
        // grid, so a single column can still become narrower.
        m_facetGridLayout->setColumnMinimumWidth(column, 0);
    }
}

void MetadataFixScanSummaries::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs while the fields are collapsed too, so the column count already fits when they are
    // expanded.
    layOutFacetBoxes();
}

} // namespace kavro
