#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixCards.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/Model/LibraryModel.h"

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

QPushButton* repairButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

QString MetadataFixRepairSectionTrackBlock::changeText(const Track& track, const MetadataPatchItem& patch,
                                                       const QSet<QString>& disabledFacetKeys)
{
    MetadataPatchItem unchanged;
    unchanged.trackId = track.id;
    const CanonicalTrackTags before = MetadataRepairAggregation::simulatedCanonicalAfterApply(track, unchanged);
    const CanonicalTrackTags after = MetadataRepairAggregation::simulatedCanonicalAfterApply(track, patch);
    QStringList changes;
    for (const QString& key : MetadataRepairAggregation::unionTouchedFacetKeys({MergedRepairRow{track.id, patch}})) {
        if (disabledFacetKeys.contains(key))
            continue;
        QString was;
        QString becomes;
        if (key == u"embedSiblingCoverArt") {
            was = QStringLiteral("\u2014");
            becomes = MetadataRepairAggregation::displayNarrowPatchFacet(key, patch.patch);
        } else {
            was = MetadataRepairAggregation::displayFacet(key, before, track);
            becomes = MetadataRepairAggregation::displayFacet(key, after, track);
        }
        if (was != becomes)
            changes.append(MetadataRepairAggregation::facetTitle(key) + QStringLiteral(": ") + was + QStringLiteral(" \u2192 ") + becomes);
    }
    return changes.join(QStringLiteral(" \u00b7 "));
}

MetadataFixRepairSectionTrackBlock::MetadataFixRepairSectionTrackBlock(LibraryModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent), m_model(model), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("repairSection"));
    setAccessibleName(m_inputs.section.title.isEmpty() ? QStringLiteral("Untitled album") : m_inputs.section.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_toggle = new QToolButton(this);
    m_toggle->setAutoRaise(true);
    m_toggle->setArrowType(m_inputs.sectionTableCollapsed ? Qt::RightArrow : Qt::DownArrow);
    m_toggle->setAccessibleName(m_inputs.sectionTableCollapsed ? QStringLiteral("Expand section") : QStringLiteral("Collapse section"));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (m_inputs.onToggleSectionTableCollapsed)
            m_inputs.onToggleSectionTableCollapsed();
    });
    header->addWidget(m_toggle);
    auto* title = repairText(m_inputs.section.title.isEmpty() ? QStringLiteral("Untitled album") : m_inputs.section.title, this, 1.0,
                       QFont::DemiBold);
    header->addWidget(title);
    if (m_inputs.section.subtitle) {
        auto* subtitle = repairText(*m_inputs.section.subtitle, this, 0.92);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(subtitle);
    }
    auto* count = repairText(QStringLiteral("%1 tracks").arg(m_inputs.section.rows.size()), this, 0.85);
    count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(count);
    if (m_inputs.onReviewAlbum && m_inputs.section.browseAlbum) {
        auto* review = repairButton(QStringLiteral("Review Album\u2026"), this);
        connect(review, &QPushButton::clicked, this, [this] { m_inputs.onReviewAlbum(*m_inputs.section.browseAlbum); });
        header->addWidget(review);
    }
    header->addStretch(1);
    m_applying = repairText(QStringLiteral("Applying\u2026"), this, 0.85);
    m_applying->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_applying);
    m_cancel = repairButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelSectionFix"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_inputs.onCancelSequentialFix)
            m_inputs.onCancelSequentialFix();
    });
    header->addWidget(m_cancel);
    m_fixSection = repairButton(QStringLiteral("Fix Section"), this);
    m_fixSection->setObjectName(QStringLiteral("fixSection"));
    connect(m_fixSection, &QPushButton::clicked, this, [this] {
        if (m_inputs.onFixSection)
            m_inputs.onFixSection();
    });
    header->addWidget(m_fixSection);
    layout->addLayout(header);

    const RepairTracks empty;
    const RepairTracks& tracks = m_inputs.tracksById ? *m_inputs.tracksById : empty;
    for (const RepairDisplayRow& row : m_inputs.displayedRepairRows) {
        MetadataPatchItem patch = row.mergedPatch;
        if (m_inputs.operatorOverlays) {
            const auto overlay = m_inputs.operatorOverlays->constFind(row.trackId);
            if (overlay != m_inputs.operatorOverlays->cend())
                patch = MetadataRepairAggregation::mergingOperatorOverlay(patch, *overlay);
        }
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("repairRow"));
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(26, 2, 0, 2);
        lineLayout->setSpacing(10);
        const auto track = tracks.constFind(row.trackId);
        QString name = QStringLiteral("Track %1").arg(row.trackId);
        QString change;
        if (track != tracks.cend()) {
            name = track->trackNumber ? QStringLiteral("%1. %2").arg(*track->trackNumber).arg(track->title) : track->title;
            change = changeText(*track, patch, m_inputs.disabledRepairFacetKeys);
        }
        auto* nameLabel = repairText(QString(), line);
        nameLabel->setFixedWidth(240);
        nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 240));
        nameLabel->setToolTip(name);
        lineLayout->addWidget(nameLabel);
        auto* changeLabel = repairText(change.isEmpty() ? (patch.materiallyEmpty() ? QStringLiteral("No change") : QStringLiteral("Suggested edits"))
                                                  : change,
                                 line, 0.92);
        changeLabel->setObjectName(QStringLiteral("repairChange"));
        changeLabel->setWordWrap(true);
        changeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (change.isEmpty())
            changeLabel->setForegroundRole(QPalette::PlaceholderText);
        lineLayout->addWidget(changeLabel, 1);
        auto* status = repairText(QString(), line, 0.85);
        status->setObjectName(QStringLiteral("repairRowStatus"));
        lineLayout->addWidget(status);
        m_rowStatus.insert(row.trackId, status);
        auto* fix = repairButton(QStringLiteral("Fix"), line);
        fix->setObjectName(QStringLiteral("repairRowFix"));
        fix->setAccessibleName(QStringLiteral("Fix ") + name);
        fix->setProperty("materiallyEmpty", patch.materiallyEmpty());
        connect(fix, &QPushButton::clicked, this, [this, row] {
            if (m_inputs.onPickFix)
                m_inputs.onPickFix(row);
        });
        lineLayout->addWidget(fix);
        m_rowFix.insert(row.trackId, fix);
        layout->addWidget(line);
    }
    if (m_inputs.showsGroupedRepairPagination) {
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(26, 0, 0, 0);
        m_showMore = repairButton(QStringLiteral("Show %1 more").arg(std::min(m_inputs.remainingGroupedRepairRows,
                                                                              MetadataFixRepairSections::shownRowsStep)),
                                 this);
        connect(m_showMore, &QPushButton::clicked, this, [this] {
            if (m_inputs.increaseGroupedRepairVisibleRows)
                m_inputs.increaseGroupedRepairVisibleRows();
        });
        auto* all = repairButton(QStringLiteral("Show all (%1 remaining)").arg(m_inputs.remainingGroupedRepairRows), this);
        connect(all, &QPushButton::clicked, this, [this] {
            if (m_inputs.revealAllGroupedRepairRows)
                m_inputs.revealAllGroupedRepairRows();
        });
        footer->addWidget(m_showMore);
        footer->addWidget(all);
        footer->addStretch(1);
        layout->addLayout(footer);
    }
    for (auto signal : {&LibraryModel::applyingMetadataPatchTrackIdsChanged, &LibraryModel::metadataSequentialSuggestedFixRunningChanged,
                        &LibraryModel::metadataSequentialPatchActiveTrackIdChanged,
                        &LibraryModel::metadataSequentialPatchQueuedTrackIdsChanged,
                        &LibraryModel::metadataPatchApplySucceededTrackIdsChanged, &LibraryModel::metadataPatchApplyFailedTrackIdsChanged,
                        &LibraryModel::metadataPatchEmbeddedWriteFailedTrackIdsChanged})
        connect(&model, signal, this, [this] { refreshApplyState(); });
    refreshApplyState();
}

void MetadataFixRepairSectionTrackBlock::refreshApplyState()
{
    const QSet<qint64>& applying = m_model.applyingMetadataPatchTrackIds();
    const QList<qint64>& queued = m_model.metadataSequentialPatchQueuedTrackIds();
    const std::optional<qint64> active = m_model.metadataSequentialPatchActiveTrackId();
    bool sectionBusy = false;
    bool applicable = false;
    for (const RepairDisplayRow& row : m_inputs.section.rows) {
        const bool rowBusy = applying.contains(row.trackId) || active == row.trackId || queued.contains(row.trackId);
        sectionBusy = sectionBusy || rowBusy;
        MetadataPatchItem patch = row.mergedPatch;
        if (m_inputs.operatorOverlays) {
            const auto overlay = m_inputs.operatorOverlays->constFind(row.trackId);
            if (overlay != m_inputs.operatorOverlays->cend())
                patch = MetadataRepairAggregation::mergingOperatorOverlay(patch, *overlay);
        }
        applicable = applicable || !patch.materiallyEmpty();
    }
    sectionBusy = sectionBusy || m_inputs.showsSequentialFixCancel;
    m_fixSection->setVisible(!sectionBusy);
    m_fixSection->setEnabled(!m_inputs.scanning && applicable);
    m_applying->setVisible(sectionBusy);
    m_cancel->setVisible(m_inputs.showsSequentialFixCancel);
    m_cancel->setEnabled(!m_inputs.sequentialFixCancelPending);
    m_cancel->setText(m_inputs.sequentialFixCancelPending ? QStringLiteral("Stopping\u2026") : QStringLiteral("Cancel"));
    for (auto fix = m_rowFix.cbegin(); fix != m_rowFix.cend(); ++fix) {
        const qint64 id = fix.key();
        QString status;
        QColor color;
        if (active == id || applying.contains(id)) {
            status = QStringLiteral("Applying\u2026");
        } else if (queued.contains(id)) {
            status = QStringLiteral("Queued");
        } else if (m_model.metadataPatchEmbeddedWriteFailedTrackIds().contains(id)) {
            status = QStringLiteral("File write failed");
            color = kRepairRed;
        } else if (m_model.metadataPatchApplyFailedTrackIds().contains(id)) {
            status = QStringLiteral("Failed");
            color = kRepairRed;
        } else if (m_model.metadataPatchApplySucceededTrackIds().contains(id)) {
            status = QStringLiteral("Applied");
            color = kRepairGreen;
        }
        QLabel* label = m_rowStatus.value(id);
        label->setText(status);
        label->setVisible(!status.isEmpty());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color.isValid() ? color : this->palette().color(QPalette::PlaceholderText));
        label->setPalette(palette);
        const bool rowBusy = active == id || applying.contains(id) || queued.contains(id);
        fix.value()->setEnabled(!m_inputs.scanning && !rowBusy && !fix.value()->property("materiallyEmpty").toBool());
    }
}

} // namespace kavro
