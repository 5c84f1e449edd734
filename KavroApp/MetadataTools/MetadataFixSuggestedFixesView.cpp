#include "KavroApp/MetadataTools/MetadataFixSuggestedFixesView.h"

#include <algorithm>
#include <utility>
#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "KavroApp/MetadataTools/MetadataFixCards.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixRepairArtworkColumn.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTrackTable.h"
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ReadingOrder.h"
#include "KavroApp/Support/ThemedSymbol.h"

namespace kavro {
namespace {

// The height a section's block will take, so the slots scroll like the built list.
constexpr int kHeaderHeight = 90;
constexpr int kRowHeight = 63;
constexpr int kFooterHeight = 34;
constexpr int kSectionSpacing = 20;

QLabel* fixesLabel(const QString& text, QWidget* parent, double factor, QFont::Weight weight = QFont::Normal)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    font = metadataFixScaledFont(font, factor, weight);
    result->setFont(font);
    result->setWordWrap(true);
    return result;
}

// A section's widgets are replaced while the accessibility bridge may be walking their interfaces,
// or be inside a row's Fix that caused the rebuild: the bridge is told they are gone, and they are
// freed once control is back in the event loop.
void retire(QWidget* widget)
{
    if (!widget)
        return;
    if (QAccessible::isActive()) {
        QAccessibleEvent gone(widget, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&gone);
    }
    widget->hide();
    widget->deleteLater();
}

int blockHeight(const QWidget* block, int width)
{
    const int wanted = block->hasHeightForWidth() ? block->heightForWidth(width) : block->sizeHint().height();
    return std::max(wanted, block->minimumSizeHint().height());
}

} // namespace

// The sections column: as tall as its slots, restacking them when a built block asks for a new size.
class MetadataFixSuggestedFixesView::SectionColumn final : public QWidget {
public:
    explicit SectionColumn(MetadataFixSuggestedFixesView& view) : QWidget(&view), m_view(view) { setAttribute(Qt::WA_StaticContents); }

protected:
    bool event(QEvent* event) override
    {
        // A child's updateGeometry() lands here, there being no layout to invalidate.
        if (event->type() == QEvent::LayoutRequest)
            m_view.layOutSlots();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The layouts above are resizing the column: they take its new height in their own pass.
        if (event->size().width() != event->oldSize().width())
            m_view.layOutSlots(false);
    }

private:
    MetadataFixSuggestedFixesView& m_view;
};

MetadataFixSuggestedFixesView::MetadataFixSuggestedFixesView(MetadataFixNavigatorState& state, ThemeController& theme, QWidget* parent)
    : QWidget(parent), m_state(state), m_artwork(new MetadataFixRepairArtworkColumn(state.model(), theme, this)),
      m_fileWritesAllowed(state.allowWritingTagsToFiles())
{
    setObjectName(QStringLiteral("suggestedFixes"));
    // It and the column draw nothing of their own and their contents stand from the top: a new
    // height repaints the strip it uncovers, and what moves repaints itself.
    setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    layout->addWidget(m_header);

    m_empty = fixesLabel(QStringLiteral("No per-track patches in these findings."), this, 0.92);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_empty);

    m_largeBanner = new QWidget(this);
    auto* large = new QVBoxLayout(m_largeBanner);
    large->setContentsMargins(0, 0, 0, 0);
    large->setSpacing(6);
    auto* largeTitle = new QWidget(m_largeBanner);
    auto* largeTitleRow = new QHBoxLayout(largeTitle);
    largeTitleRow->setContentsMargins(0, 0, 0, 0);
    largeTitleRow->setSpacing(6);
    auto* largeIcon = new QLabel(largeTitle);
    ThemedSymbol::setPixmap(largeIcon, QStringLiteral("exclamationmark.triangle"), 14, ThemedSymbol::role(QPalette::WindowText));
    largeTitleRow->addWidget(largeIcon);
    largeTitleRow->addWidget(fixesLabel(QStringLiteral("Large suggestion set"), largeTitle, 0.92, QFont::DemiBold));
    largeTitleRow->addStretch(1);
    large->addWidget(largeTitle);
    m_largeExplanation = fixesLabel(QString(), m_largeBanner, 0.85);
    m_largeExplanation->setForegroundRole(QPalette::PlaceholderText);
    m_largeExplanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    large->addWidget(m_largeExplanation);
    layout->addWidget(m_largeBanner);

    m_cappedBanner = new QWidget(this);
    auto* capped = new QVBoxLayout(m_cappedBanner);
    capped->setContentsMargins(0, 0, 0, 0);
    capped->setSpacing(4);
    capped->addWidget(fixesLabel(QStringLiteral("Track preview cache capped"), m_cappedBanner, 0.92, QFont::DemiBold));
    m_cappedText = fixesLabel(MetadataFixRepairSections::cappedBannerText(), m_cappedBanner, 0.85);
    m_cappedText->setForegroundRole(QPalette::PlaceholderText);
    m_cappedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    capped->addWidget(m_cappedText);
    layout->addWidget(m_cappedBanner);

    m_sections = new SectionColumn(*this);
    layout->addWidget(m_sections);
    m_materializeTimer.setSingleShot(true);
    m_materializeTimer.setInterval(0);
    // A turn later: the layouts and the scroll position of the change that moved the keys settle first.
    m_keysTimer.setSingleShot(true);
    m_keysTimer.setInterval(0);
    connect(&m_keysTimer, &QTimer::timeout, this, &MetadataFixSuggestedFixesView::settleKeys);
    connect(&m_state, &MetadataFixNavigatorState::repairPrefetchInFlightChanged, this, [this] {
        if (m_keysHome)
            m_keysTimer.start();
    });
    connect(&m_materializeTimer, &QTimer::timeout, this, &MetadataFixSuggestedFixesView::materializeVisible);

    m_actionBanner = new MetadataPatchActionBanner(state.model(), this);
    layout->addWidget(m_actionBanner);

    connect(&m_state, &MetadataFixNavigatorState::repairSectionsChanged, this, [this] {
        m_artwork->forgetBrowseAlbums(m_state.repairPrefetchBrowseIdentities());
        refreshHeader();
        rebuildSlots();
        // A landing swaps while this block is hidden and shows it a turn later: laid out now (the
        // banners' word-wrapped, selectable texts are costly to size), the showing turn only paints.
        if (isHidden())
            this->layout()->activate();
    });
    connect(&m_state, &MetadataFixNavigatorState::repairSectionWindowChanged, this, [this](const QString& id) {
        const auto index = m_slotIndex.constFind(id);
        const RepairFixSectionModel* section = sectionById(id);
        if (index == m_slotIndex.cend() || !section)
            return;
        Slot& slot = m_slots[*index];
        unbuild(slot);
        resizeSlot(slot, *section);
        layOutSlots();
        scheduleMaterialize();
    });
    // What the built blocks read of the run, the busy rule, the facet switches and the overlay is
    // handed to them in place, so a table keeps its column edit mode and its editors.
    const auto sequentialState = [this] {
        for (const Slot& slot : std::as_const(m_slots))
            if (slot.block)
                slot.block->setSequentialFixState(m_state.showsSequentialFixCancel(slot.sectionId), m_state.sequentialFixCancelPending());
    };
    connect(&m_state, &MetadataFixNavigatorState::sequentialFixSourceSectionIdChanged, this, sequentialState);
    connect(&m_state, &MetadataFixNavigatorState::sequentialFixCancelPendingChanged, this, sequentialState);
    connect(&m_state, &MetadataFixNavigatorState::disabledRepairFacetKeysChanged, this, [this] {
        for (const Slot& slot : std::as_const(m_slots))
            if (slot.block)
                slot.block->setDisabledRepairFacetKeys(m_state.disabledRepairFacetKeys());
    });
    connect(&m_state, &MetadataFixNavigatorState::analyzeGateChanged, this, [this] {
        const bool busy = m_state.fixMetadataInteractionsBusy();
        for (const Slot& slot : std::as_const(m_slots))
            if (slot.block)
                slot.block->setScanning(busy);
    });
    connect(&m_state, &MetadataFixNavigatorState::operatorOverlaysChanged, this, [this](const QSet<qint64>& trackIds) {
        for (const Slot& slot : std::as_const(m_slots))
            if (slot.block)
                slot.block->operatorOverlaysChanged(trackIds);
    });
    // So is what a file write would embed.
    connect(&m_state, &MetadataFixNavigatorState::settingsChanged, this, [this] {
        if (m_state.allowWritingTagsToFiles() == m_fileWritesAllowed)
            return;
        m_fileWritesAllowed = m_state.allowWritingTagsToFiles();
        unbuildAll();
        scheduleMaterialize();
    });
    // Whether "Review album…" is offered is fixed when a block is made.
    connect(&m_state, &MetadataFixNavigatorState::albumReviewAvailableChanged, this, [this] {
        unbuildAll();
        scheduleMaterialize();
    });
    refreshHeader();
    rebuildSlots();
}

const RepairFixSectionModel* MetadataFixSuggestedFixesView::sectionById(const QString& id) const
{
    const auto index = m_slotIndex.constFind(id);
    if (index == m_slotIndex.cend() || *index >= m_state.cachedRepairSections().size())
        return nullptr;
    const RepairFixSectionModel& section = m_state.cachedRepairSections()[*index];
    return section.id == id ? &section : nullptr;
}

void MetadataFixSuggestedFixesView::refreshHeader()
{
    // Made once; a landing only recounts: a new title row and button cost the landing's turn a
    // few milliseconds of fonts and icons.
    const int merged = int(m_state.cachedMergedRepairRows().size());
    if (!m_headerCount) {
        auto* row = static_cast<QHBoxLayout*>(m_header->layout());
        QWidget* title = metadataFixSectionHeader(QStringLiteral("Suggested fixes"), merged, m_header);
        m_headerCount = title->findChild<QLabel*>(QStringLiteral("sectionCount"));
        row->addWidget(title, 0, Qt::AlignBaseline);
        auto* info = new QToolButton(m_header);
        info->setAutoRaise(true);
        // The theme's symbol icon fades itself when disabled (Qt's own disabled copy of a pixmap lightens it).
        ThemedSymbol::setIcon(info, QStringLiteral("info.circle"), ThemedSymbol::role(QPalette::PlaceholderText));
        info->setIconSize(QSize(14, 14));
        info->setToolTip(infoHelp);
        info->setAccessibleName(QStringLiteral("About suggested fixes"));
        info->setAccessibleDescription(infoHelp);
        // From the keys too: Space or a click shows the help the pointer's hover shows.
        info->setFocusPolicy(Qt::TabFocus);
        QObject::connect(info, &QToolButton::clicked, info, [info] {
            QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), info->toolTip(), info);
        });
        row->addWidget(info);
        row->addStretch(1);
    }
    m_headerCount->setText(QStringLiteral("(%1)").arg(merged));

    const int surface = m_state.expandedRepairSurfaceRowTotal();
    m_empty->setVisible(merged == 0);
    const bool large = merged > 0 && MetadataFixRepairSections::showsLargeWorkloadBanner(merged, surface);
    m_largeBanner->setVisible(large);
    if (large)
        m_largeExplanation->setText(MetadataFixRepairSections::largeWorkloadBannerExplanation(merged, surface));
    m_cappedBanner->setVisible(merged > 0 && m_state.repairPrefetchTracksWereCapped());
    m_sections->setVisible(merged > 0);
}

void MetadataFixSuggestedFixesView::rebuildSlots()
{
    holdKeys();
    for (Slot& slot : m_slots)
        retire(slot.block);
    m_slots.clear();
    m_slotIndex.clear();
    if (!m_state.cachedMergedRepairRows().isEmpty()) {
        const QList<RepairFixSectionModel>& sections = m_state.cachedRepairSections();
        m_slots.reserve(sections.size());
        for (const RepairFixSectionModel& section : sections) {
            m_slotIndex.insert(section.id, int(m_slots.size()));
            m_slots.append(Slot{section.id});
            resizeSlot(m_slots.last(), section);
        }
    }
    layOutSlots();
    scheduleMaterialize();
    if (m_keysHome)
        m_keysTimer.start();
}

void MetadataFixSuggestedFixesView::resizeSlot(Slot& slot, const RepairFixSectionModel& section)
{
    // Counted, not copied: a landing sizes a thousand slots at once.
    const int shown = m_state.suggestedFixRowCountForDisplay(section);
    const int footer = m_state.remainingGroupedRepairRows(section) > 0 ? kFooterHeight : 0;
    slot.estimatedHeight = kHeaderHeight + shown * kRowHeight + footer;
}

void MetadataFixSuggestedFixesView::layOutSlots(bool settleAbove)
{
    const int width = m_sections->width();
    int y = 0;
    for (Slot& slot : m_slots) {
        if (&slot != &m_slots.first())
            y += kSectionSpacing;
        slot.top = y;
        if (slot.block && slot.placed) {
            const int height = blockHeight(slot.block, width);
            slot.block->setGeometry(0, y, width, height);
            y += height;
        } else {
            y += slot.estimatedHeight;
        }
    }
    if (m_sections->minimumHeight() == y && m_sections->maximumHeight() == y)
        return;
    m_sections->setFixedHeight(y);
    if (settleAbove)
        settleLayoutsAbove();
}

void MetadataFixSuggestedFixesView::settleLayoutsAbove()
{
    // Left to the posted layout requests, each layout above the column would lay out at its old
    // size a turn before its parent gives it the new one (stretching the header, squeezing the
    // summaries, each step moving them), and the window paints between those turns. Laid out from
    // the scroll area down in this turn instead, only what really moves is repainted.
    QScrollArea* area = scrollArea();
    if (m_settling || !area || !area->widget() || !isVisible())
        return;
    m_settling = true;
    QList<QWidget*> chain;
    for (QWidget* widget = this; widget; widget = widget->parentWidget()) {
        chain.prepend(widget);
        widget->updateGeometry();
        if (QLayout* layout = widget->layout())
            layout->invalidate();
        if (widget == area->widget())
            break;
    }
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &request);
    for (QWidget* widget : std::as_const(chain))
        if (QLayout* layout = widget->layout())
            layout->activate();
    m_settling = false;
}

QScrollArea* MetadataFixSuggestedFixesView::scrollArea()
{
    if (!m_scrollArea) {
        for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
                m_scrollArea = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleMaterialize(); });
                break;
            }
        }
    }
    return m_scrollArea;
}

void MetadataFixSuggestedFixesView::build(Slot& slot, const RepairFixSectionModel& section)
{
    MetadataFixRepairSectionTrackBlock::Inputs inputs;
    inputs.section = section;
    inputs.displayedRepairRows = m_state.suggestedFixRowsForDisplay(section);
    inputs.sectionTableCollapsed = m_state.repairSectionCollapsedIds().contains(section.id);
    inputs.remainingGroupedRepairRows = m_state.remainingGroupedRepairRows(section);
    inputs.showsGroupedRepairPagination = !inputs.sectionTableCollapsed && inputs.remainingGroupedRepairRows > 0;
    const QString id = section.id;
    inputs.onToggleSectionTableCollapsed = [this, id] { m_state.toggleRepairSectionCollapsed(id); };
    inputs.increaseGroupedRepairVisibleRows = [this, id] {
        if (const RepairFixSectionModel* current = sectionById(id))
            m_state.increaseGroupedRepairVisibleRows(*current);
    };
    inputs.revealAllGroupedRepairRows = [this, id] {
        if (const RepairFixSectionModel* current = sectionById(id))
            m_state.revealAllGroupedRepairRows(*current);
    };
    inputs.tracksById = &m_state.repairPrefetchTracks();
    inputs.supplementalKeys = MetadataRepairAggregation::repairTableSupplementalFacetKeys(true);
    inputs.disabledRepairFacetKeys = m_state.disabledRepairFacetKeys();
    inputs.operatorOverlays = {[this] { return m_state.operatorOverlays(); },
                               [this](const MetadataFixOperatorOverlays& overlays) { m_state.setOperatorOverlays(overlays); }};
    inputs.scanning = m_state.fixMetadataInteractionsBusy();
    inputs.fileWritesAllowed = m_fileWritesAllowed;
    inputs.artwork = m_artwork;
    if (m_state.albumReviewAvailable())
        inputs.onReviewAlbum = [this](const AlbumBrowseIdentity& album) { m_state.setAlbumReviewTarget(album); };
    inputs.onPickFix = [this](const RepairDisplayRow& row) { m_state.pickFix(row); };
    inputs.onFixSection = [this, id] {
        if (const RepairFixSectionModel* current = sectionById(id))
            m_state.fixSection(*current);
    };
    inputs.showsSequentialFixCancel = m_state.showsSequentialFixCancel(section.id);
    inputs.sequentialFixCancelPending = m_state.sequentialFixCancelPending();
    inputs.onCancelSequentialFix = [this] { m_state.cancelSequentialFix(); };
    slot.block = new MetadataFixRepairSectionTrackBlock(m_state.model(), std::move(inputs), m_sections);
    slot.placed = false;
}

bool MetadataFixSuggestedFixesView::finishPendingBlock()
{
    for (Slot& slot : m_slots) {
        if (!slot.block || !slot.block->isHidden())
            continue;
        if (!slot.placed) {
            slot.placed = true;
            layOutSlots();
            return true;
        }
        if (MetadataFixRepairTrackTable* table = slot.block->table())
            table->shapeTexts(window()->height());
        slot.block->show();
        if (m_keysHome)
            m_keysTimer.start();
        return true;
    }
    return false;
}

void MetadataFixSuggestedFixesView::unbuild(Slot& slot)
{
    if (slot.block && slot.block->isAncestorOf(window()->focusWidget()))
        holdKeys();
    retire(slot.block);
    slot.block = nullptr;
}

void MetadataFixSuggestedFixesView::holdKeys()
{
    // The window's own focus: the keys may be in a box over it (the Apply fix sheet) meanwhile,
    // and the window takes back this one when it is active again.
    QWidget* focus = window()->focusWidget();
    QScrollArea* area = scrollArea();
    if (!area || !focus || focus == m_keysHolder || !isAncestorOf(focus) || !window()->isVisible())
        return;
    KeysHome home;
    home.widget = focus;
    for (int i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        if (!slot.block || !slot.block->isAncestorOf(focus))
            continue;
        home.sectionId = slot.sectionId;
        home.slotIndex = i;
        home.stopIndex = 0;
        for (QWidget* stop = ReadingOrder::edgeStop(slot.block, true); stop && stop != focus && !stop->isAncestorOf(focus);
             stop = ReadingOrder::stopBeside(slot.block, stop, true))
            ++home.stopIndex;
        if (const MetadataFixRepairTrackTable* table = slot.block->table(); table && table->isAncestorOf(focus)) {
            home.trackId = table->keyTrackId();
            home.rowIndex = table->rowIndex(home.trackId);
            home.column = table->keyColumn();
        }
        break;
    }
    m_keysHome = home;
    m_keysHolder = area;
    area->setFocus(Qt::OtherFocusReason);
    m_keysTimer.start();
}

void MetadataFixSuggestedFixesView::settleKeys()
{
    if (!m_keysHome)
        return;
    QWidget* focus = window()->focusWidget();
    if (!window()->isVisible() || !m_keysHolder || focus != m_keysHolder) {
        m_keysHome.reset(); // the window closed, or the user moved the keys meanwhile
        return;
    }
    // The findings are being fetched again: they show once they land.
    if (m_state.repairPrefetchInFlight())
        return;
    if (isVisible()) {
        const KeysHome& home = *m_keysHome;
        const bool retired = home.widget && home.slotIndex >= 0
            && std::none_of(m_slots.cbegin(), m_slots.cend(), [&](const Slot& slot) { return slot.block && slot.block->isAncestorOf(home.widget); });
        if (home.widget && !retired && home.widget->isVisible() && home.widget->isEnabled()) {
            showKeys(home.widget);
            return;
        }
        if (home.slotIndex >= 0) {
            const auto same = m_slotIndex.constFind(home.sectionId);
            // The section's new block, else the one now in its place.
            const bool kept = same != m_slotIndex.cend();
            if (!giveKeysToSlot(kept ? *same : home.slotIndex, kept))
                return; // its block is being built
            if (!m_keysHome)
                return;
        }
    }
    showKeys(m_keysFallback ? m_keysFallback() : nullptr);
}

bool MetadataFixSuggestedFixesView::giveKeysToSlot(int index, bool sameSection)
{
    if (index < 0 || index >= m_slots.size())
        return true;
    Slot& slot = m_slots[index];
    if (!slot.block || slot.block->isHidden()) {
        // Built only in view: the slot is brought there, and the keys wait for its block.
        if (QScrollArea* area = scrollArea(); area && area->widget()) {
            const QPoint top = m_sections->mapTo(area->widget(), QPoint(0, slot.top));
            area->ensureVisible(top.x(), top.y() + slot.estimatedHeight / 2, 0, slot.estimatedHeight / 2);
        }
        scheduleMaterialize();
        return false;
    }
    const KeysHome home = *m_keysHome;
    if (sameSection) {
        MetadataFixRepairTrackTable* table = slot.block->table();
        // A control of the block (its table shown or hidden, the block remade): the one in its place.
        if (home.trackId < 0 && home.stopIndex >= 0) {
            QWidget* stop = ReadingOrder::edgeStop(slot.block, true);
            for (int i = 0; stop && i < home.stopIndex; ++i)
                stop = ReadingOrder::stopBeside(slot.block, stop, true);
            if (stop && !(table && table->isAncestorOf(stop))) {
                showKeys(stop);
                return true;
            }
        }
        if (table && table->takeKeys(home.trackId, home.rowIndex, home.column)) {
            m_keysHome.reset(); // the table shows its cell itself
            return true;
        }
        // No row from there on acts: the next section's first control.
        m_keysHome->trackId = -1;
        m_keysHome->stopIndex = -1;
        return giveKeysToSlot(index + 1, false);
    }
    if (QWidget* first = ReadingOrder::edgeStop(slot.block, true))
        showKeys(first);
    return true;
}

void MetadataFixSuggestedFixesView::showKeys(QWidget* target)
{
    m_keysHome.reset();
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    if (QScrollArea* area = scrollArea(); area && area->widget() && area->widget()->isAncestorOf(target))
        area->ensureWidgetVisible(target);
}

void MetadataFixSuggestedFixesView::unbuildAll()
{
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        if (!slot.block)
            continue;
        unbuild(slot);
        resizeSlot(slot, m_state.cachedRepairSections()[i]);
    }
    layOutSlots();
}

MetadataFixRepairSectionTrackBlock* MetadataFixSuggestedFixesView::sectionBlock(const QString& sectionId) const
{
    const auto index = m_slotIndex.constFind(sectionId);
    if (index == m_slotIndex.cend())
        return nullptr;
    MetadataFixRepairSectionTrackBlock* block = m_slots[*index].block;
    return block && !block->isHidden() ? block : nullptr;
}

int MetadataFixSuggestedFixesView::builtSectionCount() const
{
    return int(std::count_if(m_slots.cbegin(), m_slots.cend(), [](const Slot& slot) { return slot.block && !slot.block->isHidden(); }));
}

void MetadataFixSuggestedFixesView::scheduleMaterialize()
{
    if (!m_materializeTimer.isActive())
        m_materializeTimer.start();
}

void MetadataFixSuggestedFixesView::materializeVisible()
{
    scrollArea();
    if (!isVisible() || m_slots.isEmpty())
        return;
    // Lay out first, so the slots stand where they will be drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int width = m_sections->width();
    QRect visible = rect();
    if (m_scrollArea) {
        QWidget* viewport = m_scrollArea->viewport();
        visible = QRect(m_sections->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    }
    // A screen's margin above and below, so a short scroll finds the blocks made.
    visible.adjust(0, -visible.height() / 2, 0, visible.height() / 2);
    // One step a turn of the event loop, so the window paints between them: a block is made in
    // one turn, and its texts are shaped and it is shown (and painted) in the next; all in one
    // turn held the window for more than a frame.
    if (finishPendingBlock()) {
        scheduleMaterialize();
        return;
    }
    const QList<RepairFixSectionModel>& sections = m_state.cachedRepairSections();
    for (int i = 0; i < m_slots.size() && i < sections.size(); ++i) {
        Slot& slot = m_slots[i];
        if (!slot.block && QRect(0, slot.top, width, slot.estimatedHeight).intersects(visible)) {
            build(slot, sections[i]);
            scheduleMaterialize();
            return;
        }
    }
}

void MetadataFixSuggestedFixesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleMaterialize();
    if (m_keysHome)
        m_keysTimer.start();
}

void MetadataFixSuggestedFixesView::hideEvent(QHideEvent* event)
{
    // Sent before Qt moves the keys off a hidden part of the window.
    if (!event->spontaneous())
        holdKeys();
    QWidget::hideEvent(event);
}

void MetadataFixSuggestedFixesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleMaterialize();
}

} // namespace kavro
