/*
 * Shows the recorded metadata batches in a sidebar and the selected one in a detail pane, from
 * which it can ask the model to restore the library index. All data lives in LibraryModel: user
 * actions call the model, its change signals rebuild the affected widgets, and the view itself
 * keeps only the selected id, two flags and the open confirmation. Each selection, whether from
 * the list, the model's focus or a reload, goes through setSelectedBatchId, which requests the
 * track changes and redraws the detail. Hiding the window drops the selection, and showing it
 * again chooses one anew.
 */
#include "KavroApp/MetadataTools/MetadataPatchHistoryView.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Support/ElidedLine.h"
#include "KavroApp/Support/ParentPaletteWatch.h"

#include <algorithm>
#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QHideEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/DestructiveConfirmation.h"
#include "KavroApp/Support/FlowLayout.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;
using TextRole = Role;

// Several functions here have a local variable named label, which would hide the shared label();
// this wrapper stays callable beside it. It also puts weight before wraps with defaults, so most
// calls name only role and tone.
QLabel* textLabel(const QString& text, QWidget* parent, Role role, Tone tone = Tone::primary, QFont::Weight weight = QFont::Normal,
                  bool wraps = true)
{
    return label(text, parent, role, tone, weight, wraps);
}

// Text wrapped onto at most `lines` lines, the last one cut with an ellipsis.
class ClampedText final : public QWidget {
public:
    // The line limit has to suit split() in laidOut: each entry there is one painted line, and
    // both the height and the painting count those entries.
    ClampedText(QString text, int lines, QWidget* parent) : QWidget(parent), m_text(std::move(text)), m_lines(lines)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // What is painted may be cut short, so assistive tools get the whole text.
        setAccessibleName(m_text);
    }
    const QString& text() const noexcept { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Asks for the same layout that paintEvent draws, so the height fits the painted lines. With a
    // line spacing of 15, a text that fills both of its two lines gives 30. split() returns at
    // least one entry, so even an empty text keeps one line of height.
    int heightForWidth(int width) const override { return int(laidOut(width).size()) * fontMetrics().lineSpacing(); }
    // The height here is a guess made at a width of 240. A layout that honours heightForWidth asks
    // again with the width it really gives.
    QSize sizeHint() const override { return {120, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // drawText takes the baseline, not the top edge, so the first line starts one ascent down.
        // With an ascent of 12 and a spacing of 15 the baselines are 12 and 27.
        int y = fontMetrics().ascent();
        for (const QString& line : laidOut(width())) {
            painter.drawText(0, y, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // Nothing is cached: the text is laid out again for each height query and each paint, so a
    // font set after construction, as the track card does, is taken into account.
    QStringList laidOut(int width) const
    {
        // Before the first layout the width may be zero; there is nothing to wrap into, so the
        // text counts as one line.
        if (width <= 0)
            return {m_text};
        return ClampedTextLabel::clamped(m_text, font(), width, m_lines).split(u'\n');
    }

    QString m_text;
    int m_lines;
};

// Children go at once from the layout and from child look-ups; deletion waits for the event loop,
// since the one being removed may be the button whose click started this.
void clearChildren(QWidget* container)
{
    // The container must already have a layout. findChildren returns its own list, so detaching
    // children inside the loop does not disturb the iteration. Only widgets are removed: a spacer
    // or nested layout added directly to the container's layout would stay behind and pile up,
    // which is why the rebuilt sections wrap each row in a widget of its own.
    for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        container->layout()->removeWidget(child);
        child->hide();
        // Without a parent the old widget no longer turns up in findChildren, so refreshDetail can
        // count the banners right after a rebuild although the old ones are not yet deleted.
        child->setParent(nullptr);
        child->deleteLater();
    }
}

} // namespace

// ---- Chips ----

MetadataPatchFacetSummaryChips::MetadataPatchFacetSummaryChips(const QList<MetadataFacetChangeCount>& facets, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("metadataPatchFacetSummaryChips"));
    auto* flow = new FlowLayout(6, this);
    for (const MetadataFacetChangeCount& facet : facets) {
        auto* chip = new QLabel(facet.label + QStringLiteral(" \u00b7 ") + QString::number(facet.count), this);
        chip->setObjectName(QStringLiteral("metadataPatchFacetChip"));
        // Without this QLabel guesses the format, and a facet label that looks like markup would
        // be rendered as rich text.
        chip->setTextFormat(Qt::PlainText);
        chip->setFont(roleFont(chip, TextRole::caption2, QFont::Medium));
        // Half of the text height plus the 4px padding above and below, which gives round ends. A
        // text height of 15 gives (15 + 8) / 2 = 11, rounded down so that the radius never exceeds
        // half the chip's height.
        const int radius = (chip->fontMetrics().height() + 8) / 2;
        // In the ink of the scheme in effect, again at each switch.
        ParentPaletteWatch::follow(chip, [this, chip, radius] {
            const QColor fill = quaternaryFill(this, 0.5);
            chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); border-radius: %5px; padding: 4px 8px; }")
                                    .arg(fill.red())
                                    .arg(fill.green())
                                    .arg(fill.blue())
                                    .arg(fill.alpha())
                                    .arg(radius));
        });
        flow->addWidget(chip);
    }
}

// Reads the texts back from the labels instead of keeping a second list. The object name must
// match the one given in the constructor, and the order is that of creation, hence that of the
// facets.
QStringList MetadataPatchFacetSummaryChips::chipTexts() const
{
    QStringList texts;
    for (const QLabel* chip : findChildren<QLabel*>(QStringLiteral("metadataPatchFacetChip")))
        texts.append(chip->text());
    return texts;
}

// ---- Track change card ----

MetadataPatchTrackChangeCard::MetadataPatchTrackChangeCard(const MetadataPatchAuditTrackChange& change, QWidget* parent)
    : QWidget(parent), m_change(change)
{
    setObjectName(QStringLiteral("metadataPatchTrackChangeCard"));
    auto* layout = column(this, 8, QMargins(12, 12, 12, 12));
    // Used only to split the path as text, which does not touch the disk, so a file since moved or
    // deleted still shows. "/Music/A/01.flac" gives "01.flac" for the name and "/Music/A" for the
    // folder.
    const QFileInfo file(change.path);
    auto* heading = new QWidget(this);
    auto* headingLayout = column(heading, 2);
    auto* name = new ElidedLine(file.fileName(), Qt::ElideRight, heading);
    name->setObjectName(QStringLiteral("metadataPatchTrackFileName"));
    name->setFont(roleFont(name, TextRole::subheadline, QFont::DemiBold));
    // Cut in the middle, so both the root and the innermost folder stay readable; the file name
    // above is cut at its end.
    auto* folder = new ElidedLine(file.path(), Qt::ElideMiddle, heading);
    folder->setObjectName(QStringLiteral("metadataPatchTrackFolder"));
    folder->setFont(roleFont(folder, TextRole::caption2));
    setTextTone(folder, Tone::tertiary);
    makeSelectable(folder);
    headingLayout->addWidget(name);
    headingLayout->addWidget(folder);
    layout->addWidget(heading);

    // A track can be recorded without field details. It then gets this one line in place of the
    // grid, and the constructor ends here.
    if (change.fieldChanges.isEmpty()) {
        layout->addWidget(textLabel(QStringLiteral("Metadata updated"), this, TextRole::caption, Tone::secondary));
        return;
    }
    auto* rows = new QWidget(this);
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 128);
    // The before and after columns share equally what the label and the arrow leave. In rows 680
    // wide with an arrow of 12, 680 - 128 - 12 - 3 * 8 = 516, so each gets 258.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    for (const MetadataPatchAuditFieldChange& field : change.fieldChanges) {
        auto* label = textLabel(field.fieldLabel, rows, TextRole::caption, Tone::secondary, QFont::DemiBold, false);
        // Every card has its own grid, so a fixed label width is what lines the columns up from
        // one card to the next.
        label->setFixedWidth(128);
        auto* before = new ClampedText(field.before, 2, rows);
        before->setObjectName(QStringLiteral("metadataPatchFieldBefore"));
        before->setFont(roleFont(before, TextRole::caption));
        setTextTone(before, Tone::secondary);
        auto* arrow = textLabel(QStringLiteral("\u2192"), rows, TextRole::caption2, Tone::tertiary, QFont::Normal, false);
        auto* after = new ClampedText(field.after, 2, rows);
        after->setObjectName(QStringLiteral("metadataPatchFieldAfter"));
        after->setFont(roleFont(after, TextRole::caption));
        // Aligned to the top, so the label and the arrow stay beside the first line when a value
        // wraps onto two.
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(before, row, 1, Qt::AlignTop);
        grid->addWidget(arrow, row, 2, Qt::AlignTop);
        grid->addWidget(after, row, 3, Qt::AlignTop);
        ++row;
    }
    layout->addWidget(rows);
}

// A parent paints before its children, so this ground lies under the labels. The fill is worked
// out at each paint, so the card needs no ParentPaletteWatch for it.
void MetadataPatchTrackChangeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quaternaryFill(this, 0.35));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- Window ----

QString MetadataPatchHistoryView::abbreviatedDateTime(const QDateTime& when, const QLocale& locale)
{
    // The long date without its weekday and with the month shortened: "Dec 19, 2026".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The longer patterns go first: removing "dddd" alone from "dddd, MMMM d, yyyy" would leave ",
    // " at the front. A locale that puts the weekday last can leave a trailing space, which
    // trimmed() takes off below.
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd ")).remove(QStringLiteral("dddd"));
    // "MMMM d, yyyy" becomes "MMM d, yyyy". The order of day, month and year stays the locale's
    // own.
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Converted once, before date and time are taken apart, so both belong to the same zone: 23:30
    // UTC is 00:30 on the next day at UTC+1.
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), format.trimmed()) + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}

// The detail header has room for the locale's full long date, weekday included where the locale
// has one; the list rows use the short form above.
QString MetadataPatchHistoryView::completeDateTime(const QDateTime& when, const QLocale& locale)
{
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(" at ") + locale.toString(local.time(), QLocale::ShortFormat);
}

// Builds the fixed frame once: the tool bar, the pages of both stacks and three empty containers
// in the detail pane. Later changes only switch pages or replace what the containers hold. The
// model is kept by reference and must outlive the view.
MetadataPatchHistoryView::MetadataPatchHistoryView(LibraryModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("metadataPatchHistoryView"));
    setWindowTitle(QStringLiteral("Recent metadata changes"));
    setMinimumSize(760, 500);
    auto* outer = column(this, 0);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("metadataPatchHistoryToolbar"));
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_refresh = toolbar->addAction(QStringLiteral("Refresh"));
    // A tool bar's buttons take no focus by default: the keys would have nothing to stand on here.
    toolbar->widgetForAction(m_refresh)->setFocusPolicy(Qt::TabFocus);
    // The id is read when the action fires, not when it is connected, so the reload names the
    // batch selected at that moment, or none.
    connect(m_refresh, &QAction::triggered, this, [this] { m_model.loadMetadataPatchAuditHistory(m_selectedBatchId); });
    outer->addWidget(toolbar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("metadataPatchHistorySplitter"));
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter, 1);

    // Sidebar.
    auto* sidebar = new QWidget(m_splitter);
    sidebar->setObjectName(QStringLiteral("metadataPatchHistorySidebar"));
    sidebar->setMinimumWidth(280);
    sidebar->setMaximumWidth(400);
    auto* sidebarLayout = column(sidebar, 0);
    auto* footnoteBand = new QWidget(sidebar);
    footnoteBand->setAutoFillBackground(true);
    // From the sidebar's ground, again at each scheme switch: the band's own Window is the mix.
    ParentPaletteWatch::follow(footnoteBand, [footnoteBand, sidebar] {
        QPalette palette = footnoteBand->palette();
        QColor band = sidebar->palette().color(QPalette::Window);
        const QColor ink = quaternaryFill(sidebar, 0.35);
        // Mixes the translucent ink over the sidebar's colour into one opaque colour, channel by
        // channel. With an ink alpha of 0.2, a ground of 1.0 and an ink of 0.0 give 1.0 * 0.8 +
        // 0.0 * 0.2 = 0.8.
        band = QColor::fromRgbF(band.redF() * (1 - ink.alphaF()) + ink.redF() * ink.alphaF(),
                                band.greenF() * (1 - ink.alphaF()) + ink.greenF() * ink.alphaF(),
                                band.blueF() * (1 - ink.alphaF()) + ink.blueF() * ink.alphaF());
        palette.setColor(QPalette::Window, band);
        footnoteBand->setPalette(palette);
    });
    auto* footnoteLayout = column(footnoteBand, 0, QMargins(12, 8, 12, 8));
    auto* footnote = textLabel(QStringLiteral("Library index changes only. Restore rolls back Kavro\u2019s database view \u2014 not tags "
                                              "inside audio files."),
                               footnoteBand, TextRole::caption, Tone::secondary, QFont::Medium);
    footnote->setObjectName(QStringLiteral("metadataPatchHistoryFootnote"));
    makeSelectable(footnote);
    footnoteLayout->addWidget(footnote);
    sidebarLayout->addWidget(footnoteBand);

    // refreshSidebar picks the page by number, so the pages must be added in exactly this order.
    m_listArea = new QStackedWidget(sidebar);
    m_listArea->setObjectName(QStringLiteral("metadataPatchHistoryListArea"));
    // 0: loading.
    auto* loading = new QWidget(m_listArea);
    auto* loadingLayout = column(loading, 8);
    loadingLayout->addStretch();
    loadingLayout->addWidget(busyBar(loading, 120), 0, Qt::AlignHCenter);
    loadingLayout->addWidget(textLabel(QStringLiteral("Loading changes\u2026"), loading, TextRole::caption, Tone::secondary), 0,
                             Qt::AlignHCenter);
    loadingLayout->addStretch();
    m_listArea->addWidget(loading);
    // 1: the batches.
    m_batchList = new QListWidget(m_listArea);
    m_batchList->setObjectName(QStringLiteral("metadataPatchHistoryBatchList"));
    m_batchList->setAccessibleName(QStringLiteral("Recent metadata changes"));
    m_batchList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_batchList->setFrameShape(QFrame::NoFrame);
    m_batchList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Follows the current item rather than clicks, so moving through the list with the arrow keys
    // selects batches too.
    connect(m_batchList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Changes made by the view itself are ignored while the flag is set; they would otherwise
        // start another selection from inside the one in progress. A null item is ignored as well,
        // so the list losing its current item does not clear the selected id.
        if (m_syncingList || !item)
            return;
        setSelectedBatchId(item->data(Qt::UserRole).toString());
    });
    m_listArea->addWidget(m_batchList);
    // 2: nothing recorded.
    auto* empty = new QWidget(m_listArea);
    auto* emptyLayout = column(empty, 6, QMargins(16, 16, 16, 16));
    emptyLayout->addStretch();
    emptyLayout->addWidget(symbol(QStringLiteral("clock.arrow.circlepath"), Tone::tertiary, 32, empty), 0,
                           Qt::AlignHCenter);
    auto* emptyTitle = textLabel(QStringLiteral("No recorded changes"), empty, TextRole::headline);
    emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyText = textLabel(QStringLiteral("Bulk fixes from Fix metadata or Review appear here with a full before/after trail."),
                                empty, TextRole::caption, Tone::secondary);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    m_listArea->addWidget(empty);
    // 3: the history could not be read; an empty list would look like no history at all.
    auto* failed = new QWidget(m_listArea);
    failed->setObjectName(QStringLiteral("metadataPatchHistoryLoadFailed"));
    auto* failedLayout = column(failed, 8, QMargins(16, 16, 16, 16));
    failedLayout->addStretch();
    failedLayout->addWidget(symbol(QStringLiteral("exclamationmark.triangle"), orange, 28, failed), 0, Qt::AlignHCenter);
    auto* failedTitle = textLabel(QStringLiteral("Recent changes could not be loaded"), failed, TextRole::headline);
    failedTitle->setAlignment(Qt::AlignHCenter);
    failedLayout->addWidget(failedTitle);
    m_loadErrorMessage = textLabel(QString(), failed, TextRole::caption, Tone::secondary);
    m_loadErrorMessage->setObjectName(QStringLiteral("metadataPatchHistoryLoadError"));
    m_loadErrorMessage->setAlignment(Qt::AlignHCenter);
    makeSelectable(m_loadErrorMessage);
    failedLayout->addWidget(m_loadErrorMessage);
    auto* retry = new QPushButton(QStringLiteral("Refresh"), failed);
    retry->setObjectName(QStringLiteral("metadataPatchHistoryRetry"));
    // Goes through the action instead of calling the model directly. Triggering a disabled action
    // does nothing, so Retry obeys the same limits as the tool bar's Refresh.
    connect(retry, &QPushButton::clicked, m_refresh, &QAction::trigger);
    failedLayout->addWidget(retry, 0, Qt::AlignHCenter);
    failedLayout->addStretch();
    m_listArea->addWidget(failed);
    sidebarLayout->addWidget(m_listArea, 1);

    // Detail.
    m_detailArea = new QStackedWidget(m_splitter);
    m_detailArea->setObjectName(QStringLiteral("metadataPatchHistoryDetail"));
    auto* placeholder = new QWidget(m_detailArea);
    auto* placeholderLayout = column(placeholder, 6, QMargins(24, 24, 24, 24));
    placeholderLayout->addStretch();
    placeholderLayout->addWidget(symbol(QStringLiteral("list.bullet.rectangle"), Tone::tertiary, 36, placeholder),
                                 0, Qt::AlignHCenter);
    auto* placeholderTitle = textLabel(QStringLiteral("Select a change"), placeholder, TextRole::headline);
    placeholderTitle->setAlignment(Qt::AlignHCenter);
    placeholderLayout->addWidget(placeholderTitle);
    auto* placeholderText = textLabel(QStringLiteral("Pick a batch on the left to review what changed and restore if needed."),
                                      placeholder, TextRole::caption, Tone::secondary);
    placeholderText->setAlignment(Qt::AlignHCenter);
    placeholderLayout->addWidget(placeholderText);
    placeholderLayout->addStretch();
    m_detailArea->addWidget(placeholder);
    m_detailScroll = new QScrollArea(m_detailArea);
    m_detailScroll->setObjectName(QStringLiteral("metadataPatchHistoryDetailScroll"));
    // The content takes the width of the viewport, which makes the labels wrap rather than scroll
    // sideways.
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_detailScroll);
    m_detailLayout = column(content, 16, QMargins(20, 20, 20, 20));
    // The three containers stay for the life of the window, and clearChildren empties them one at
    // a time. The header can thus be rebuilt without touching the banners or the track cards, and
    // the order on screen never changes.
    m_banners = new QWidget(content);
    column(m_banners, 8);
    m_header = new QWidget(content);
    column(m_header, 10);
    m_trackChanges = new QWidget(content);
    column(m_trackChanges, 12);
    m_detailLayout->addWidget(m_banners);
    m_detailLayout->addWidget(m_header);
    m_detailLayout->addWidget(m_trackChanges);
    // Takes up the spare height, so a short batch stays at the top instead of spreading over the
    // pane.
    m_detailLayout->addStretch();
    m_detailScroll->setWidget(content);
    m_detailArea->addWidget(m_detailScroll);

    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(m_detailArea);
    // Extra width goes to the detail pane; the sidebar starts at 320, within its limits of 280 and
    // 400.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({320, 580});

    connect(&m_model, &LibraryModel::metadataPatchAuditBatchesChanged, this, &MetadataPatchHistoryView::batchesChanged);
    connect(&m_model, &LibraryModel::metadataPatchHistoryFocusedBatchIdChanged, this, &MetadataPatchHistoryView::focusedBatchChanged);
    connect(&m_model, &LibraryModel::metadataPatchHistoryLoadingChanged, this, [this] {
        refreshToolbar();
        refreshSidebar();
    });
    // A running restore disables both Refresh and the Restore button. The latter is recreated by
    // rebuildHeader, which reads the flag as it builds.
    connect(&m_model, &LibraryModel::metadataPatchRevertInFlightChanged, this, [this] {
        refreshToolbar();
        rebuildHeader();
    });
    // The error can appear in two places: as a page in the sidebar when no batch is listed, and as
    // a banner in the detail when one is selected. Both are therefore refreshed.
    connect(&m_model, &LibraryModel::metadataPatchHistoryLastErrorChanged, this, [this] {
        refreshSidebar();
        refreshDetail();
    });
    connect(&m_model, &LibraryModel::metadataPatchRevertLastResultChanged, this, &MetadataPatchHistoryView::refreshDetail);
    // The header depends on the track changes too, since its facet chips are counted from them.
    connect(&m_model, &LibraryModel::metadataPatchAuditTrackChangesChanged, this, [this] {
        rebuildHeader();
        rebuildTrackChanges();
    });
    connect(&m_model, &LibraryModel::metadataPatchHistoryDetailLoadingChanged, this, &MetadataPatchHistoryView::rebuildTrackChanges);

    // The model may have been filled before these connections existed, so its present state is
    // drawn once by hand. The window is not visible yet, so the keepFocus calls inside do nothing.
    rebuildBatchList();
    refreshToolbar();
    refreshSidebar();
    refreshDetail();
}

MetadataPatchHistoryView::~MetadataPatchHistoryView() = default;

QMessageBox* MetadataPatchHistoryView::restoreConfirmation() const
{
    return m_restoreConfirm;
}

// Looks the id up in the model at each call and returns a copy. Empty means either that nothing is
// selected or that the selected id is not listed, which is the case for a batch recorded since the
// last load; the detail then shows its placeholder.
std::optional<MetadataPatchAuditBatchSummary> MetadataPatchHistoryView::selectedBatch() const
{
    if (!m_selectedBatchId)
        return std::nullopt;
    for (const MetadataPatchAuditBatchSummary& batch : m_model.metadataPatchAuditBatches()) {
        if (batch.batchId == *m_selectedBatchId)
            return batch;
    }
    return std::nullopt;
}

// The single way to change the selection while the window is in use. An unchanged id returns at
// once, without a new load or redraw, so a caller that needs fresh details for the same batch has
// to call loadSelectedDetails itself. An id absent from the list is still kept, and takes effect
// once a reload lists it.
void MetadataPatchHistoryView::setSelectedBatchId(const std::optional<QString>& batchId)
{
    if (batchId == m_selectedBatchId)
        return;
    m_selectedBatchId = batchId;
    {
        // The list follows without reporting back.
        m_syncingList = true;
        QListWidgetItem* match = nullptr;
        for (int i = 0; i < m_batchList->count(); ++i) {
            if (batchId && m_batchList->item(i)->data(Qt::UserRole).toString() == *batchId)
                match = m_batchList->item(i);
        }
        // With no match no item becomes current. Current item and selection are separate things in
        // Qt, so the highlight is then cleared explicitly as well.
        m_batchList->setCurrentItem(match);
        if (!match)
            m_batchList->clearSelection();
        m_syncingList = false;
    }
    // Requested before the redraw, so refreshDetail reads the model as the request left it.
    loadSelectedDetails();
    refreshDetail();
}

// With nothing selected the model's changes are emptied, so the tracks of the previous batch do
// not linger there.
void MetadataPatchHistoryView::loadSelectedDetails()
{
    if (m_selectedBatchId)
        m_model.loadMetadataPatchAuditTrackChanges(*m_selectedBatchId);
    else
        m_model.setMetadataPatchAuditTrackChanges({});
}

void MetadataPatchHistoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when the window is restored
    // after being minimised. The selection and the focus are then left as they were.
    if (event->spontaneous())
        return;
    syncOnAppear();
    keepFocus();
}

// Called after each step that may reveal the list or remove the focused control, so it has to be
// harmless when repeated. It gives up while the window is hidden, the history is loading or
// another sidebar page is showing. After the first time it takes the focus only if the widget that
// had it is gone, hidden or disabled.
void MetadataPatchHistoryView::keepFocus()
{
    // The window opens while the history loads, its list hidden, so the list never took the focus:
    // once it shows, it takes it. With no change listed Tab starts from Refresh.
    if (!isVisible() || m_model.metadataPatchHistoryLoading() || !m_batchList->isVisibleTo(this))
        return;
    // Once given, a focus the user moved elsewhere stays where they put it.
    if (QWidget* focus = focusWidget(); m_listFocusGiven && focus && focus->isVisibleTo(this) && focus->isEnabled())
        return;
    // Set only once the list is really showing, so the attempts made during loading do not use up
    // the first hand-over.
    m_listFocusGiven = true;
    m_batchList->setFocus(Qt::OtherFocusReason);
}

void MetadataPatchHistoryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Closed before the selection is dropped: the question concerns the selected batch and must
    // not outlast the window it belongs to.
    if (m_restoreConfirm)
        m_restoreConfirm->reject();
    // The next time the window opens, the list may take the focus again.
    m_listFocusGiven = false;
    // Reset directly rather than through setSelectedBatchId, which would also empty the model's
    // track changes. The list is brought into line by hand below, with its signal ignored.
    m_selectedBatchId.reset();
    m_syncingList = true;
    m_batchList->setCurrentItem(nullptr);
    m_syncingList = false;
    refreshDetail();
}

// Chooses the batch to open with: the model's initial id first, then an id already selected, else
// the first one listed. The target is selected before the list is checked, so it is already in
// place when a reload brings its entry.
void MetadataPatchHistoryView::syncOnAppear()
{
    const std::optional<QString> target =
        m_model.metadataPatchHistoryInitialBatchId() ? m_model.metadataPatchHistoryInitialBatchId() : m_selectedBatchId;
    if (target)
        setSelectedBatchId(target);
    const QList<MetadataPatchAuditBatchSummary>& batches = m_model.metadataPatchAuditBatches();
    if (batches.isEmpty()) {
        // Nothing is listed yet, so the history is loaded with the target passed along.
        // batchesChanged takes over from there and falls back to the focused or first batch if the
        // target is not in the result.
        m_model.loadMetadataPatchAuditHistory(target);
        return;
    }
    if (target) {
        // A batch recorded after the last load is not listed yet: the list is brought up to date for it.
        const bool listed = std::any_of(batches.cbegin(), batches.cend(), [&](const auto& batch) { return batch.batchId == *target; });
        // A listed target still needs loadSelectedDetails, because setSelectedBatchId does nothing
        // when the id was already selected.
        if (!listed)
            m_model.loadMetadataPatchAuditHistory(target);
        else
            loadSelectedDetails();
        return;
    }
    if (!m_selectedBatchId)
        setSelectedBatchId(batches.first().batchId);
}

// A focus that has been cleared is ignored, so the batch on screen stays selected.
void MetadataPatchHistoryView::focusedBatchChanged()
{
    if (const auto& focus = m_model.metadataPatchHistoryFocusedBatchId())
        setSelectedBatchId(*focus);
}

// Rows are rebuilt first, since setSelectedBatchId searches them for the item to highlight. A
// selection that is still listed is kept; otherwise the model's focused batch is taken, or the
// first one. If "b7" was selected and the new list holds "b9" and "b8" with no focus set, "b9" is
// selected.
void MetadataPatchHistoryView::batchesChanged()
{
    rebuildBatchList();
    const QList<MetadataPatchAuditBatchSummary>& batches = m_model.metadataPatchAuditBatches();
    if (batches.isEmpty())
        setSelectedBatchId(std::nullopt);
    else if (!selectedBatch())
        setSelectedBatchId(m_model.metadataPatchHistoryFocusedBatchId() ? *m_model.metadataPatchHistoryFocusedBatchId()
                                                                          : batches.first().batchId);
    // Needed even when the selection stayed the same: its record may have changed, for example to
    // restored, and setSelectedBatchId returns early for an equal id.
    refreshSidebar();
    refreshDetail();
}

void MetadataPatchHistoryView::refreshToolbar()
{
    // Refresh is off while the history loads or a restore runs, so no reload can be started from
    // the window in either state.
    m_refresh->setEnabled(!m_model.metadataPatchHistoryLoading() && !m_model.metadataPatchRevertInFlight());
    keepFocus();
}

// Existing rows win over loading and errors, so a reload or a failed one does not blank a usable
// list. With no rows, loading shows page 0, an error page 3 and neither page 2; with five rows it
// is page 1 in all three cases.
void MetadataPatchHistoryView::refreshSidebar()
{
    const bool listed = !m_model.metadataPatchAuditBatches().isEmpty();
    // A missing error and an empty one are treated alike.
    const QString error = m_model.metadataPatchHistoryLastError().value_or(QString());
    if (m_model.metadataPatchHistoryLoading() && !listed)
        m_listArea->setCurrentIndex(0);
    else if (listed)
        m_listArea->setCurrentIndex(1);
    else if (!error.isEmpty()) {
        m_loadErrorMessage->setText(error);
        m_listArea->setCurrentIndex(3);
    } else
        m_listArea->setCurrentIndex(2);
    keepFocus();
}

QWidget* MetadataPatchHistoryView::buildBatchRow(const MetadataPatchAuditBatchSummary& batch, QWidget* parent) const
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("metadataPatchHistoryBatchRow"));
    auto* layout = column(row, 5, QMargins(8, 3, 8, 3));
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(textLabel(MetadataPatchAuditSourceFormatting::displayLabel(batch.source), row, TextRole::headline,
                             Tone::primary, QFont::DemiBold, false));
    top->addStretch();
    if (batch.wasRestored) {
        auto* badge = textLabel(QStringLiteral("Restored"), row, TextRole::caption2, Tone::primary, QFont::DemiBold, false);
        badge->setObjectName(QStringLiteral("metadataPatchHistoryRestoredBadge"));
        // Half of the text height plus 2px of padding above and below: 12 gives (12 + 4) / 2 = 8.
        const int radius = (badge->fontMetrics().height() + 4) / 2;
        // The alpha of 38 is out of 255, about 15 percent, so the green only tints the row behind
        // the text.
        badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(52, 199, 89, 38); border-radius: %1px; padding: 2px 6px; }").arg(radius));
        top->addWidget(badge);
    }
    layout->addLayout(top);
    layout->addWidget(textLabel(abbreviatedDateTime(batch.appliedAt, QLocale()), row, TextRole::caption, Tone::secondary));
    auto* counts = new QHBoxLayout;
    counts->setSpacing(6);
    counts->addWidget(textLabel(QString::number(batch.trackCount) + (batch.trackCount == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks")), row, TextRole::caption, Tone::secondary,
                                QFont::Normal, false));
    // Shows that file writes were asked for, not that they succeeded.
    if (batch.requestedEmbeddedFileWrite) {
        auto* files = textLabel(QStringLiteral("files"), row, TextRole::caption, Tone::secondary, QFont::Normal, false);
        files->setToolTip(QStringLiteral("File tag writes were requested for this batch"));
        counts->addWidget(files);
    }
    counts->addStretch();
    layout->addLayout(counts);
    // The row is made of several separate labels; its name gives the source, and the item's
    // accessible text adds the date.
    row->setAccessibleName(MetadataPatchAuditSourceFormatting::displayLabel(batch.source));
    return row;
}

// Fills the list from scratch in the model's order. The flag is held throughout, so making an item
// current does not come back as a choice by the user.
void MetadataPatchHistoryView::rebuildBatchList()
{
    m_syncingList = true;
    m_batchList->clear();
    for (const MetadataPatchAuditBatchSummary& batch : m_model.metadataPatchAuditBatches()) {
        auto* item = new QListWidgetItem(m_batchList);
        // The id travels with the item; the selection handler and setSelectedBatchId both read it
        // from this role.
        item->setData(Qt::UserRole, batch.batchId);
        item->setData(Qt::AccessibleTextRole, MetadataPatchAuditSourceFormatting::displayLabel(batch.source) + QStringLiteral(", ")
                                                  + abbreviatedDateTime(batch.appliedAt, QLocale()));
        QWidget* row = buildBatchRow(batch, m_batchList);
        // An item does not take its size from the widget set on it, so the row's height is handed
        // over here. Without it the rows would be as low as an empty item.
        item->setSizeHint(row->sizeHint());
        m_batchList->setItemWidget(item, row);
        // An empty optional never equals an id, so with no selection no row becomes current.
        if (m_selectedBatchId == batch.batchId)
            m_batchList->setCurrentItem(item);
    }
    m_syncingList = false;
}

// Redraws the whole detail pane from the model: page, banners, header and track changes. Narrower
// changes call rebuildHeader or rebuildTrackChanges alone.
void MetadataPatchHistoryView::refreshDetail()
{
    const auto batch = selectedBatch();
    m_detailArea->setCurrentIndex(batch ? 1 : 0);
    // Banners.
    clearChildren(m_banners);
    // Dismiss only clears the model's property and does not touch the panel. The constructor
    // connects this function to the change signals of both properties, and the next run leaves the
    // banner out.
    const auto banner = [this](const QString& text, const QString& symbolName, const QColor& tint, double opacity, auto dismiss,
                               const QString& name) {
        QColor fill = tint;
        // Only the background copy becomes translucent; the symbol keeps the full tint, and the
        // text uses a slightly darker one.
        fill.setAlphaF(opacity);
        auto* panel = new RoundedPanel(fill, m_banners);
        panel->setObjectName(name);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        row->addWidget(symbol(symbolName, tint, 14, panel), 0, Qt::AlignTop);
        auto* message = textLabel(text, panel, TextRole::caption);
        setTextColor(message, tint.darker(115));
        makeSelectable(message);
        row->addWidget(message, 1);
        auto* button = borderlessButton(QStringLiteral("Dismiss"), panel, false);
        connect(button, &QPushButton::clicked, this, dismiss);
        row->addWidget(button, 0, Qt::AlignTop);
        m_banners->layout()->addWidget(panel);
    };
    if (batch) {
        // The last result may belong to another batch, so it shows only while the batch it
        // restored is selected.
        const auto& result = m_model.metadataPatchRevertLastResult();
        if (result && result->originalBatchId == batch->batchId)
            banner(result->summaryLine(), QStringLiteral("arrow.uturn.backward.circle.fill"), green, 0.1,
                   [this] { m_model.setMetadataPatchRevertLastResult(std::nullopt); }, QStringLiteral("metadataPatchHistoryRestoredBanner"));
        const QString error = m_model.metadataPatchHistoryLastError().value_or(QString());
        if (!error.isEmpty())
            banner(error, QStringLiteral("exclamationmark.triangle"), orange, 0.08,
                   [this] { m_model.setMetadataPatchHistoryLastError(std::nullopt); }, QStringLiteral("metadataPatchHistoryErrorBanner"));
    }
    // Hidden when empty, because a visible empty container would still cost the column's 16px of
    // spacing above the header.
    m_banners->setVisible(!m_banners->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    rebuildHeader();
    rebuildTrackChanges();
    // A rebuilt control that held the focus is gone: the focus goes back to the list.
    keepFocus();
}

// Also run on its own when a restore starts or ends and when the track changes arrive, so it
// starts from an empty container and reads everything from the model again. With no batch it stays
// empty.
void MetadataPatchHistoryView::rebuildHeader()
{
    clearChildren(m_header);
    const auto batch = selectedBatch();
    if (!batch)
        return;
    // The cast is unchecked: it needs the vertical layout that column() installed on this
    // container in the constructor. The same holds for m_trackChanges.
    auto* layout = static_cast<QVBoxLayout*>(m_header->layout());
    const QString label = MetadataPatchAuditSourceFormatting::displayLabel(batch->source);
    auto* title = textLabel(label, m_header, TextRole::title2, Tone::primary, QFont::DemiBold);
    title->setObjectName(QStringLiteral("metadataPatchHistoryBatchTitle"));
    layout->addWidget(title);
    layout->addWidget(textLabel(completeDateTime(batch->appliedAt, QLocale()), m_header, TextRole::subheadline, Tone::secondary));
    auto* count = textLabel(QString::number(batch->trackCount) + QStringLiteral(" tracks \u00b7 library index updated"), m_header,
                            TextRole::subheadline);
    count->setObjectName(QStringLiteral("metadataPatchHistoryBatchCount"));
    layout->addWidget(count);
    // Empty until the track changes are in the model, and then no chips are made; their arrival
    // rebuilds the header.
    const QList<MetadataFacetChangeCount> facets = metadataFacetChangeCounts(m_model.metadataPatchAuditTrackChanges());
    if (!facets.isEmpty())
        layout->addWidget(new MetadataPatchFacetSummaryChips(facets, m_header));
    const auto note = [&](const QString& symbolName, const QString& text, const QString& name) {
        auto* line = new QWidget(m_header);
        line->setObjectName(name);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(symbol(symbolName, Tone::secondary, 12, line));
        row->addWidget(textLabel(text, line, TextRole::caption, Tone::secondary), 1);
        layout->addWidget(line);
    };
    if (batch->requestedEmbeddedFileWrite)
        note(QStringLiteral("doc.badge.gearshape"), QStringLiteral("File tag writes were requested \u2014 restore affects Kavro\u2019s index only"),
             QStringLiteral("metadataPatchHistoryFileWriteNote"));
    // A restored batch gets the note and nothing below it, so the window offers no second restore.
    if (batch->wasRestored) {
        note(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Library index already restored for this batch"),
             QStringLiteral("metadataPatchHistoryAlreadyRestored"));
        return;
    }
    auto* restoreRow = new QWidget(m_header);
    restoreRow->setToolTip(QStringLiteral("Roll back Kavro\u2019s library index to the snapshot before this batch"));
    auto* row = new QHBoxLayout(restoreRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* restore = new QPushButton(QStringLiteral("Restore library index\u2026"), restoreRow);
    restore->setObjectName(QStringLiteral("metadataPatchHistoryRestore"));
    // The button is disabled rather than left out during a restore, so it keeps its place beside
    // the busy bar.
    restore->setEnabled(!m_model.metadataPatchRevertInFlight());
    connect(restore, &QPushButton::clicked, this, &MetadataPatchHistoryView::requestRestore);
    row->addWidget(restore);
    if (m_model.metadataPatchRevertInFlight())
        row->addWidget(busyBar(restoreRow));
    row->addStretch();
    layout->addWidget(restoreRow);
}

// Loading is tested before the changes themselves, so whatever the model still holds from an
// earlier batch does not appear under the new one.
void MetadataPatchHistoryView::rebuildTrackChanges()
{
    clearChildren(m_trackChanges);
    if (!selectedBatch())
        return;
    auto* layout = static_cast<QVBoxLayout*>(m_trackChanges->layout());
    const QList<MetadataPatchAuditTrackChange>& changes = m_model.metadataPatchAuditTrackChanges();
    if (m_model.metadataPatchHistoryDetailLoading()) {
        auto* line = new QWidget(m_trackChanges);
        line->setObjectName(QStringLiteral("metadataPatchHistoryDetailLoading"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(busyBar(line));
        row->addWidget(textLabel(QStringLiteral("Loading track details\u2026"), line, TextRole::caption, Tone::secondary));
        row->addStretch();
        layout->addWidget(line);
    } else if (!changes.isEmpty()) {
        // Counts the changes listed below it, not the batch's trackCount, so the number matches
        // the cards.
        auto* heading = textLabel(QStringLiteral("Tracks changed (") + QString::number(changes.size()) + QLatin1Char(')'), m_trackChanges,
                                  TextRole::headline, Tone::primary, QFont::DemiBold);
        heading->setObjectName(QStringLiteral("metadataPatchHistoryTracksHeading"));
        layout->addWidget(heading);
        for (const MetadataPatchAuditTrackChange& change : changes)
            layout->addWidget(new MetadataPatchTrackChangeCard(change, m_trackChanges));
    } else {
        auto* none = textLabel(QStringLiteral("No per-track diffs available for this batch."), m_trackChanges, TextRole::caption,
                               Tone::secondary);
        none->setObjectName(QStringLiteral("metadataPatchHistoryNoDiffs"));
        layout->addWidget(none);
    }
}

// Without a selected batch there is no count to quote, so the question is put in general terms.
QString MetadataPatchHistoryView::restoreDialogTitle() const
{
    const auto batch = selectedBatch();
    if (!batch)
        return QStringLiteral("Restore library index for this change?");
    return QStringLiteral("Restore library index for ") + QString::number(batch->trackCount) + QStringLiteral(" tracks?");
}

QString MetadataPatchHistoryView::restoreDialogMessage() const
{
    // Two sentences that hold for every batch come first, then the warning about file tags if such
    // writes were requested, and last the rule on tracks edited since. Joining with spaces makes
    // three or four sentences into one paragraph.
    QStringList sentences{QStringLiteral("Puts Kavro\u2019s library index back how it was before this batch."),
                          QStringLiteral("Audio files on disk are not changed.")};
    const auto batch = selectedBatch();
    if (batch && batch->requestedEmbeddedFileWrite)
        sentences.append(QStringLiteral("This batch requested file tag writes \u2014 restoring the index may leave Kavro and your files out "
                                        "of sync until you fix tags again."));
    sentences.append(QStringLiteral("Tracks edited again after this batch are skipped."));
    return sentences.join(u' ');
}

// Nothing is changed here: the restore runs only from the callback given to the confirmation.
// Progress and outcome come back through the model's signals.
void MetadataPatchHistoryView::requestRestore()
{
    // A confirmation is already there, so another click opens no second one.
    if (m_restoreConfirm)
        return;
    m_restoreConfirm = openDestructiveConfirmation(this, restoreDialogTitle(), restoreDialogMessage(), QStringLiteral("Restore library index"),
                                                   [this] {
                                                       // With no batch selected when the callback runs, the
                                                       // model is not asked to revert anything.
                                                       if (m_selectedBatchId)
                                                           m_model.revertMetadataPatchBatch(*m_selectedBatchId);
                                                   });
    m_restoreConfirm->setObjectName(QStringLiteral("metadataPatchHistoryRestoreConfirmation"));
    // The question is the prompt's text; a title bar as narrow as the prompt cut it as a window title.
    m_restoreConfirm->setWindowTitle(QStringLiteral("Restore Library Index"));
}

} // namespace kavro
