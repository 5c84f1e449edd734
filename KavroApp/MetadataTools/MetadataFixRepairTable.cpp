/*
 * Builds the widgets of one album section: a header with its actions, then either a collapsed
 * notice or the track table with a paging footer. The block is built from an Inputs value; clicks
 * on collapse, paging, fix and cancel go out through its callbacks. Column editing is the block's
 * own state (the column, the link flag and the shared draft), which the table reads and writes
 * through getter and setter pairs. refreshApplyState recomputes the busy and enabled state from
 * the model and the inputs whenever one of them reports a change.
 */
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixCards.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {
namespace {

const QColor kRepairRed(0xff, 0x3b, 0x30);
const QColor kRepairGreen(0x34, 0xc7, 0x59);

QLabel* repairText(const QString& value, QWidget* parent, double factor = 1.0, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(value, parent);
    QFont font = label->font();
    font = metadataFixScaledFont(font, factor, weight);
    label->setFont(font);
    return label;
}

// In a dialog, Qt makes push buttons auto-default, so Enter could press one; switching that off
// keeps Enter from starting a fix.
QPushButton* repairButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---- Section header ----

MetadataFixRepairSectionHeader::MetadataFixRepairSectionHeader(const RepairFixSectionModel& section,
                                                               std::function<void(const AlbumBrowseIdentity&)> onReviewAlbum,
                                                               QWidget* accessory, QWidget* parent)
    : QWidget(parent)
{
    namespace MTT = MetadataToolsText;
    setObjectName(QStringLiteral("repairSectionHeader"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(MTT::label(section.title.isEmpty() ? QStringLiteral("Untitled album") : section.title, this, MTT::Role::headline));
    // The bucket of unloaded tracks has no subtitle, and an album artist may be empty; neither
    // leaves a blank line under the title.
    if (section.subtitle && !section.subtitle->isEmpty()) {
        QLabel* subtitle = MTT::clampedLabel(*section.subtitle, this, MTT::Role::caption, 3, MTT::Tone::secondary);
        MTT::makeSelectable(subtitle);
        titles->addWidget(subtitle);
    }
    // The stretch gives the spare width to the titles, which keeps the count and the buttons at
    // the right edge.
    row->addLayout(titles, 1);
    row->addSpacing(8);
    m_count = MTT::label(countText(section), this, MTT::Role::caption, MTT::Tone::secondary, QFont::Normal, false);
    m_count->setObjectName(QStringLiteral("repairSectionCount"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    // Needs both an album to review and someone to handle it: the unloaded bucket has no browse
    // album.
    if (section.browseAlbum && onReviewAlbum) {
        m_review = repairButton(QStringLiteral("Review album\u2026"), this);
        m_review->setObjectName(QStringLiteral("reviewAlbum"));
        // Copied because the section belongs to the caller and the click comes after this
        // constructor has returned.
        const AlbumBrowseIdentity album = *section.browseAlbum;
        connect(m_review, &QPushButton::clicked, this, [onReviewAlbum, album] { onReviewAlbum(album); });
        row->addWidget(m_review, 0, Qt::AlignVCenter);
    }
    // Once the row joins the header's layout, Qt makes the accessory a child of the header, which
    // then deletes it.
    if (accessory)
        row->addWidget(accessory, 0, Qt::AlignVCenter);
    outer->addLayout(row);
}

// Fillers count in the total but not in the first number: 3 patched rows in an album of 12 read "3
// / 12 with suggestions". It looks at the merged patches alone, without the operator overlays.
QString MetadataFixRepairSectionHeader::countText(const RepairFixSectionModel& section)
{
    const qsizetype withSuggestions = std::count_if(section.rows.cbegin(), section.rows.cend(),
                                                    [](const RepairDisplayRow& row) { return !row.mergedPatch.materiallyEmpty(); });
    return QStringLiteral("%1 / %2 with suggestions").arg(withSuggestions).arg(section.rows.size());
}

// ---- Section block ----

QString MetadataFixRepairSectionTrackBlock::remainingRowsText(int remaining)
{
    // 1 gives "1 more row not shown", 7 gives "7 more rows not shown".
    return QStringLiteral("%1 more row%2 not shown in this section.").arg(remaining).arg(remaining == 1 ? QString() : QStringLiteral("s"));
}

// With a step of 200, 250 remaining rows read "Show next 200", while 200 read "Show 200", since
// that click shows the rest.
QString MetadataFixRepairSectionTrackBlock::showNextText(int remaining)
{
    return remaining > MetadataFixRepairSections::shownRowsStep ? QStringLiteral("Show next %1").arg(MetadataFixRepairSections::shownRowsStep)
                                                                : QStringLiteral("Show %1").arg(remaining);
}

QString MetadataFixRepairSectionTrackBlock::showAllText(int sectionRows)
{
    return QStringLiteral("Show all %1 in section").arg(sectionRows);
}

QString MetadataFixRepairSectionTrackBlock::collapsedText(int sectionRows)
{
    return QStringLiteral("%1 rows \u00b7 tap Show table to expand").arg(sectionRows);
}

// The inputs are moved into m_inputs, so the body reads the member and not the parameter. The
// accessory is filled before the header is made because the header places it in its row.
MetadataFixRepairSectionTrackBlock::MetadataFixRepairSectionTrackBlock(LibraryModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent), m_model(model), m_inputs(std::move(inputs)), m_wasScanning(model.metadataScanning())
{
    namespace MTT = MetadataToolsText;
    setObjectName(QStringLiteral("repairSection"));
    setAccessibleName(m_inputs.section.title.isEmpty() ? QStringLiteral("Untitled album") : m_inputs.section.title);
    // Ids of the whole section, not of the displayed page, so a fix that runs on a row still
    // hidden by paging also marks the section as busy.
    for (const RepairDisplayRow& row : std::as_const(m_inputs.section.rows))
        m_sectionRowTrackIds.insert(row.trackId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* accessory = new QWidget(this);
    auto* actions = new QHBoxLayout(accessory);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    m_link = new QToolButton(accessory);
    m_link->setObjectName(QStringLiteral("bulkColumnLink"));
    m_link->setAutoRaise(true);
    m_link->setIconSize(QSize(20, 20));
    // Goes through the setter, which seeds the draft and tells the table; flipping the flag alone
    // would leave both behind.
    connect(m_link, &QToolButton::clicked, this, [this] { setBulkColumnLinked(!m_bulkColumnLinked); });
    actions->addWidget(m_link);
    m_toggle = new QToolButton(accessory);
    m_toggle->setObjectName(QStringLiteral("sectionTableToggle"));
    m_toggle->setAutoRaise(true);
    // The text names what a click will do, not the present state.
    const QString toggleText = m_inputs.sectionTableCollapsed ? QStringLiteral("Show table") : QStringLiteral("Hide table");
    m_toggle->setText(toggleText);
    m_toggle->setAccessibleName(toggleText);
    m_toggle->setToolTip(m_inputs.sectionTableCollapsed
                             ? QStringLiteral("Show the spreadsheet rows for this section.")
                             : QStringLiteral("Hide the spreadsheet rows for this section to reduce scrolling and memory."));
    m_toggle->setFont(MTT::roleFont(this, MTT::Role::caption));
    MTT::setTextTone(m_toggle, MTT::Tone::secondary);
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the callbacks are tested before use here and
        // in the handlers below.
        if (m_inputs.onToggleSectionTableCollapsed)
            m_inputs.onToggleSectionTableCollapsed();
    });
    actions->addWidget(m_toggle);
    m_fixSection = repairButton(QStringLiteral("Fix Section"), accessory);
    m_fixSection->setObjectName(QStringLiteral("fixSection"));
    m_fixSection->setAccessibleName(QStringLiteral("Fix section"));
    connect(m_fixSection, &QPushButton::clicked, this, [this] {
        if (m_inputs.onFixSection)
            m_inputs.onFixSection();
    });
    actions->addWidget(m_fixSection);
    // Takes the place of Fix Section while the section is busy; refreshApplyState shows one or the
    // other.
    m_progressGroup = new QWidget(accessory);
    auto* progress = new QHBoxLayout(m_progressGroup);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    m_cancel = repairButton(QStringLiteral("Cancel"), m_progressGroup);
    m_cancel->setObjectName(QStringLiteral("cancelSectionFix"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel section fix"));
    // The disabled colour is a translucent red (alpha 110 of 255), so the button looks dimmed once
    // a cancel is pending.
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; padding: 3px 10px; }"
                                           "QPushButton:disabled { background: %2; }")
                                .arg(MTT::cssColor(MTT::red), MTT::cssColor(QColor(0xff, 0x3b, 0x30, 110))));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_inputs.onCancelSequentialFix)
            m_inputs.onCancelSequentialFix();
    });
    progress->addWidget(m_cancel);
    m_progress = MTT::busyBar(m_progressGroup, 48);
    m_progress->setObjectName(QStringLiteral("sectionFixProgress"));
    m_progress->setAccessibleName(QStringLiteral("Applying section fixes"));
    progress->addWidget(m_progress);
    actions->addWidget(m_progressGroup);
    m_header = new MetadataFixRepairSectionHeader(m_inputs.section, m_inputs.onReviewAlbum, accessory, this);
    layout->addWidget(m_header);

    // A collapsed section creates no table at all, which is why the methods below test m_table
    // before they forward a change.
    if (m_inputs.sectionTableCollapsed) {
        m_collapsed = MTT::label(collapsedText(int(m_inputs.section.rows.size())), this, MTT::Role::caption2, MTT::Tone::tertiary);
        m_collapsed->setObjectName(QStringLiteral("repairSectionCollapsed"));
        layout->addWidget(m_collapsed);
    } else {
        MetadataFixRepairTrackTable::Inputs table;
        // The table draws the current page but gets the whole section as its bulk target: of 450
        // rows with 200 shown, all 450 are handed over.
        table.rows = m_inputs.displayedRepairRows;
        table.bulkApplyTargetRows = m_inputs.section.rows;
        table.tracksById = m_inputs.tracksById;
        table.scanning = m_inputs.scanning;
        table.fileWritesAllowed = m_inputs.fileWritesAllowed;
        table.supplementalKeys = m_inputs.supplementalKeys;
        table.disabledRepairFacetKeys = m_inputs.disabledRepairFacetKeys;
        table.operatorOverlays = m_inputs.operatorOverlays;
        // The getter reads the member live, so the table needs no copy of the column. The setter
        // goes through setBulkEditingFacetKey, so a new column also resets the link and the draft.
        table.bulkEditingFacetKey = {[this] { return m_bulkEditingFacetKey; },
                                     [this](const std::optional<QString>& key) { setBulkEditingFacetKey(key); }};
        // Passed by value, unlike the two bindings around it: a later change has to be pushed with
        // setBulkEditing.
        table.bulkColumnLinked = m_bulkColumnLinked;
        table.bulkLinkedDraft = {[this] { return m_bulkLinkedDraft; },
                                 [this](const QString& draft) {
                                     // The draft is stored before the table is told, since the
                                     // table reads it back through the getter. m_table is assigned
                                     // after the table's constructor returns, so this setter must
                                     // not be called during that construction.
                                     m_bulkLinkedDraft = draft;
                                     m_table->linkedDraftChanged();
                                 }};
        table.onPickFix = m_inputs.onPickFix;
        table.artwork = m_inputs.artwork;
        m_table = new MetadataFixRepairTrackTable(model, std::move(table), this);
        layout->addWidget(m_table);
        if (m_inputs.showsGroupedRepairPagination) {
            auto* footer = new QHBoxLayout;
            footer->setSpacing(12);
            // Read once at construction, as are the texts made from it.
            const int remaining = m_inputs.remainingGroupedRepairRows;
            m_remaining = MTT::label(remainingRowsText(remaining), this, MTT::Role::caption, MTT::Tone::secondary, QFont::Normal, false);
            footer->addWidget(m_remaining, 0, Qt::AlignBaseline);
            m_showMore = repairButton(showNextText(remaining), this);
            m_showMore->setObjectName(QStringLiteral("showNextRepairRows"));
            connect(m_showMore, &QPushButton::clicked, this, [this] {
                if (m_inputs.increaseGroupedRepairVisibleRows)
                    m_inputs.increaseGroupedRepairVisibleRows();
            });
            footer->addWidget(m_showMore, 0, Qt::AlignBaseline);
            m_showAll = MTT::borderlessButton(showAllText(int(m_inputs.section.rows.size())), this, true);
            m_showAll->setObjectName(QStringLiteral("showAllRepairRows"));
            connect(m_showAll, &QPushButton::clicked, this, [this] {
                if (m_inputs.revealAllGroupedRepairRows)
                    m_inputs.revealAllGroupedRepairRows();
            });
            footer->addWidget(m_showAll, 0, Qt::AlignBaseline);
            footer->addStretch(1);
            layout->addLayout(footer);
        }
    }
    // The braced list compiles because these signals share one member pointer type; a signal with
    // other parameters needs its own connect.
    for (auto signal : {&LibraryModel::applyingMetadataPatchTrackIdsChanged, &LibraryModel::metadataSequentialSuggestedFixRunningChanged,
                        &LibraryModel::metadataSequentialPatchActiveTrackIdChanged,
                        &LibraryModel::metadataSequentialPatchQueuedTrackIdsChanged})
        connect(&model, signal, this, [this] { refreshApplyState(); });
    // An analysis that ends leaves column edit mode.
    connect(&model, &LibraryModel::metadataScanningChanged, this, [this] {
        const bool scanning = m_model.metadataScanning();
        // Acts on the change from scanning to not scanning. A start, or a repeated signal with the
        // same value, leaves an edit in progress alone.
        if (m_wasScanning && !scanning)
            setBulkEditingFacetKey(std::nullopt);
        m_wasScanning = scanning;
    });
    // These two come last because they touch widgets made above. They also set the first state:
    // without them the link button and the progress group would show in an idle section.
    refreshLinkControl();
    refreshApplyState();
}

// Asks for the effective patch, the row combined with the operator overlays, so an operator's edit
// can change the answer; operatorOverlaysChanged refreshes the button for that reason. Without a
// getter the overlays count as empty.
bool MetadataFixRepairSectionTrackBlock::sectionHasApplicableFixes() const
{
    const MetadataFixOperatorOverlays overlays = m_inputs.operatorOverlays.get ? m_inputs.operatorOverlays.get() : MetadataFixOperatorOverlays{};
    return std::any_of(m_inputs.section.rows.cbegin(), m_inputs.section.rows.cend(), [&](const RepairDisplayRow& row) {
        return !MetadataFixOperatorOverlay::effectiveMerged(overlays, row).materiallyEmpty();
    });
}

// Busy means that a patch is being applied to one of the section's tracks, or that a running
// sequence has one of them active or queued. With rows {4, 5, 6}, active track 9 and queue {6,
// 10}, the section is busy through 6; once 6 has left the queue and is no longer active or being
// applied, Fix Section returns.
void MetadataFixRepairSectionTrackBlock::refreshApplyState()
{
    const QSet<qint64>& applying = m_model.applyingMetadataPatchTrackIds();
    const bool touchesApplying = applying.intersects(m_sectionRowTrackIds);
    bool sweep = false;
    // The active and queued ids count only while the sequence runs.
    if (m_model.metadataSequentialSuggestedFixRunning()) {
        const std::optional<qint64> active = m_model.metadataSequentialPatchActiveTrackId();
        sweep = (active && m_sectionRowTrackIds.contains(*active))
                || std::any_of(m_model.metadataSequentialPatchQueuedTrackIds().cbegin(), m_model.metadataSequentialPatchQueuedTrackIds().cend(),
                               [this](qint64 id) { return m_sectionRowTrackIds.contains(id); });
    }
    const bool busy = touchesApplying || sweep;
    m_fixSection->setVisible(!busy);
    m_progressGroup->setVisible(busy);
    const bool applicable = sectionHasApplicableFixes();
    // Scanning comes first in the tooltip as well, so during an analysis the user is told to wait,
    // whether or not patches exist.
    m_fixSection->setEnabled(!m_inputs.scanning && applicable);
    m_fixSection->setToolTip(m_inputs.scanning ? QStringLiteral("Wait until analysis finishes.")
                             : applicable      ? QStringLiteral("Apply merged suggested fixes for every row in this section")
                                               : QStringLiteral("No suggested patches in this section"));
    // Independent of busy: the button sits inside the progress group, so it is seen when the group
    // is shown and the owner allows a cancel. A single apply without that flag shows the bar
    // alone.
    m_cancel->setVisible(m_inputs.showsSequentialFixCancel);
    m_cancel->setEnabled(!m_inputs.sequentialFixCancelPending);
    m_cancel->setToolTip(m_inputs.sequentialFixCancelPending
                             ? QStringLiteral("Stopping after the current track\u2026")
                             : QStringLiteral("Stop after the current track finishes applying (remaining rows unchanged)."));
    // In a sweep with none of this section's tracks being applied at the moment, the bar stands
    // for waiting between fixes, and the text says so.
    m_progress->setToolTip(sweep && !touchesApplying ? QStringLiteral("Refreshing after each fix in section\u2026")
                                                     : QStringLiteral("Applying changes\u2026"));
}

// Linking makes sense while a column is being edited, so the button is hidden otherwise. The icon
// is drawn again at each call because its ink follows the link state and the palette.
void MetadataFixRepairSectionTrackBlock::refreshLinkControl()
{
    namespace MTT = MetadataToolsText;
    m_link->setVisible(m_bulkEditingFacetKey.has_value());
    const QColor ink = m_bulkColumnLinked ? palette().color(QPalette::WindowText) : MTT::toneColor(this, MTT::Tone::secondary);
    const QIcon icon = ThemeAssets::symbolIcon(m_bulkColumnLinked ? QStringLiteral("link.circle.fill") : QStringLiteral("link.circle"), ink);
    m_link->setIcon(icon);
    // The words step in when the symbol cannot be loaded; otherwise the button would be blank.
    m_link->setText(icon.isNull() ? (m_bulkColumnLinked ? QStringLiteral("Linked") : QStringLiteral("Link")) : QString());
    m_link->setToolTip(m_bulkColumnLinked ? QStringLiteral("Linked: one draft edits every row in this section")
                                          : QStringLiteral("Link rows to share one draft across every row in this section"));
    m_link->setAccessibleName(m_bulkColumnLinked ? QStringLiteral("Linked rows") : QStringLiteral("Link rows"));
}

void MetadataFixRepairSectionTrackBlock::setBulkEditingFacetKey(const std::optional<QString>& key)
{
    // Also ends a possible loop: the members are set before the table is told, so if the table
    // answers through its binding with the same key, the call stops here.
    if (key == m_bulkEditingFacetKey)
        return;
    m_bulkEditingFacetKey = key;
    // Another column (or none) starts unlinked with an empty draft.
    m_bulkColumnLinked = false;
    m_bulkLinkedDraft.clear();
    if (m_table)
        m_table->setBulkEditing(m_bulkEditingFacetKey, false);
    refreshLinkControl();
}

void MetadataFixRepairSectionTrackBlock::setBulkColumnLinked(bool linked)
{
    // A link without a column in edit mode has nothing to share and is ignored.
    if (linked == m_bulkColumnLinked || !m_bulkEditingFacetKey)
        return;
    m_bulkColumnLinked = linked;
    // Seeded before the table switches to linked mode, so the draft is ready when its editors need
    // it. Unlinking keeps the old draft, which the next link clears and seeds afresh.
    if (linked)
        seedBulkLinkedDraft(*m_bulkEditingFacetKey);
    if (m_table)
        m_table->setBulkEditing(m_bulkEditingFacetKey, linked);
    refreshLinkControl();
}

// Takes the draft from the first loaded row in section order. If the first row is not loaded, the
// second shows "Rock" and the third "Jazz", the draft is "Rock".
void MetadataFixRepairSectionTrackBlock::seedBulkLinkedDraft(const QString& facetKey)
{
    m_bulkLinkedDraft.clear();
    if (m_inputs.tracksById) {
        const MetadataFixOperatorOverlays overlays = m_inputs.operatorOverlays.get ? m_inputs.operatorOverlays.get() : MetadataFixOperatorOverlays{};
        for (const RepairDisplayRow& row : std::as_const(m_inputs.section.rows)) {
            const auto track = m_inputs.tracksById->constFind(row.trackId);
            if (track == m_inputs.tracksById->cend())
                continue;
            // The text is the value the row would have after its fix, operator edits included, not
            // the track's present value.
            const MetadataPatchItem effective = MetadataFixOperatorOverlay::effectiveMerged(overlays, row);
            const QString text = MetadataRepairAggregation::displayFacet(
                facetKey, MetadataRepairAggregation::simulatedCanonicalAfterApply(*track, effective), *track);
            // The dash is a display placeholder and must not become text to be written. The break
            // below still ends the search, so a dash in the first loaded row leaves the draft
            // empty instead of trying the next row.
            if (text != MetadataFixFacetComparisonCell::dash)
                m_bulkLinkedDraft = text;
            break;
        }
    }
    // Sent for an empty draft too, so the table drops the text of an earlier link.
    if (m_table)
        m_table->linkedDraftChanged();
}

// Updates the copy in m_inputs that disables Fix Section. The model's scanning signal, handled in
// the constructor, does not touch it; the owner has to call this.
void MetadataFixRepairSectionTrackBlock::setScanning(bool scanning)
{
    if (m_inputs.scanning == scanning)
        return;
    m_inputs.scanning = scanning;
    if (m_table)
        m_table->setScanning(scanning);
    refreshApplyState();
}

void MetadataFixRepairSectionTrackBlock::setDisabledRepairFacetKeys(const QSet<QString>& keys)
{
    // Stored as well as forwarded, so m_inputs stays current even when no table exists.
    m_inputs.disabledRepairFacetKeys = keys;
    if (m_table)
        m_table->setDisabledRepairFacetKeys(keys);
}

// Both flags come from the owner, as the model signals connected above do not set them; they
// decide whether Cancel is visible and whether it can still be pressed.
void MetadataFixRepairSectionTrackBlock::setSequentialFixState(bool showsCancel, bool cancelPending)
{
    m_inputs.showsSequentialFixCancel = showsCancel;
    m_inputs.sequentialFixCancelPending = cancelPending;
    refreshApplyState();
}

void MetadataFixRepairSectionTrackBlock::operatorOverlaysChanged(const QSet<qint64>& trackIds)
{
    // Sections whose rows are not among the changed tracks do no work, and neither does any
    // section for an empty set. The test uses the whole section, so an edit to a row outside the
    // displayed page still updates Fix Section.
    if (!trackIds.intersects(m_sectionRowTrackIds))
        return;
    if (m_table)
        m_table->operatorOverlaysChanged(trackIds);
    refreshApplyState();
}

} // namespace kavro
