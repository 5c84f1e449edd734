/*
 * Builds the metadata review window: a toolbar over a splitter, with the findings sidebar on the
 * left and the chosen finding's detail on the right. The library model owns the findings and scan
 * state; its change signals lead to small refresh methods that read the model again, so they can
 * run in any order once the widgets are built. The window keeps only the selected finding's id,
 * which select() writes and passes to the list and the detail side. A finding that disappears is
 * deselected by a posted check. The ribbon above the list paints its own per-kind counts and fixes
 * its own height from its width.
 */
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/AccessibleWindow.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/Support/ClampedTextLabel.h"

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataReviewBadges.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"
#include "KavroApp/MetadataTools/MetadataScanProgressChrome.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/MetadataTools/TableHierarchyProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace ReviewText = MetadataToolsText;

namespace {

constexpr int kRibbonPaddingV = 6;
constexpr int kRibbonPaddingH = 10;
constexpr int kRibbonSpacing = 6;
constexpr int kGridRowSpacing = 4;
constexpr int kGridPaddingH = 2;
constexpr int kGridColumnSpacing = 8;
constexpr int kSidebarWidth = 300;

// The thin divider between sidebar and detail, painted rather than style-sheeted: a style sheet on
// the splitter would keep the palette of the scheme it was set in for everything inside it.
class DividerSplitter final : public QSplitter {
public:
    using QSplitter::QSplitter;
    // The border token; without one, the quaternary fill of the scheme shown.
    void setLine(const QColor& line)
    {
        // The handles do the painting, not the splitter, so each of them has to be updated for a
        // new colour to show.
        m_line = line;
        for (int i = 0; i < count(); ++i)
            handle(i)->update();
    }
    // The fallback is worked out at each paint rather than stored, so it follows the handle's
    // current palette.
    QColor line(const QWidget* handle) const { return m_line.isValid() ? m_line : ReviewText::quaternaryFill(handle, 1); }

protected:
    QSplitterHandle* createHandle() override;

private:
    // Default-constructed and therefore invalid until setLine() is given a valid colour, which is
    // what selects the fallback fill.
    QColor m_line;
};

// The cast in paintEvent() relies on these handles being created only by
// DividerSplitter::createHandle(); under a plain QSplitter it would be undefined behaviour.
class DividerHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), static_cast<const DividerSplitter*>(splitter())->line(this));
    }
};

// Defined outside the class because it needs DividerHandle complete, while that class in turn
// needs DividerSplitter complete for its cast.
QSplitterHandle* DividerSplitter::createHandle() { return new DividerHandle(orientation(), this); }

// Shared by gridHeight() and paintEvent(), so the height reserved for the rows matches the font
// they are drawn in.
QFont cellFont(const QWidget* widget)
{
    return ReviewText::roleFont(widget, ReviewText::Role::caption2);
}

} // namespace

// ---- Summary ribbon

MetadataReviewSummaryRibbon::MetadataReviewSummaryRibbon(QWidget* parent)
    : QWidget(parent),
      m_issues(ReviewText::label(QString(), this, ReviewText::Role::subheadline, ReviewText::Tone::primary, QFont::DemiBold, false)),
      m_dot(ReviewText::label(QStringLiteral("\u00b7"), this, ReviewText::Role::subheadline, ReviewText::Tone::tertiary, QFont::Normal, false)),
      m_kinds(ReviewText::label(QString(), this, ReviewText::Role::caption, ReviewText::Tone::secondary, QFont::Medium, false))
{
    setObjectName(QStringLiteral("metadataScanSummaryRibbon"));
    m_issues->setObjectName(QStringLiteral("ribbonIssues"));
    m_kinds->setObjectName(QStringLiteral("ribbonKinds"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The cells are replaced before resizeEvent() is called by hand, because the height computed there
// depends on how many cells there are. That handler never reads its event, so null will do. The
// call is needed since new findings change the label widths and row count without any real resize.
void MetadataReviewSummaryRibbon::setFindings(const QList<MetadataFinding>& findings)
{
    m_cells = MetadataReviewKindBreakdown::of(findings);
    m_issues->setText(MetadataReviewKindBreakdown::issueCountText(findings.size()));
    m_kinds->setText(MetadataReviewKindBreakdown::kindCountText(m_cells.size()));
    setAccessibleName(m_issues->text() + QStringLiteral(" \u00b7 ") + m_kinds->text());
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

// Fits as many columns as the inner width allows, and at least one. n columns need n minimum
// widths and n - 1 gaps; adding one gap to both sides turns that into a plain division. At width
// 300 the inner width is 300 - 20 - 4 = 276, so the result is 284 / (cellMinimumWidth + 8),
// rounded down.
int MetadataReviewSummaryRibbon::columnCount() const
{
    const int inner = width() - 2 * kRibbonPaddingH - 2 * kGridPaddingH;
    return std::max(1, (inner + kGridColumnSpacing) / (cellMinimumWidth + kGridColumnSpacing));
}

int MetadataReviewSummaryRibbon::gridTop() const
{
    return kRibbonPaddingV + m_issues->sizeHint().height() + kRibbonSpacing;
}

// Takes the width as an argument because the size hints ask about widths the ribbon may not have
// yet. The column formula has to stay the same as in columnCount(), or the painted rows would not
// fit the height computed here.
int MetadataReviewSummaryRibbon::gridHeight(int width) const
{
    // Without this, zero rows would count as minus one gap and give a height of -4.
    if (m_cells.isEmpty())
        return 0;
    const int inner = width - 2 * kRibbonPaddingH - 2 * kGridPaddingH;
    const int columns = std::max(1, (inner + kGridColumnSpacing) / (cellMinimumWidth + kGridColumnSpacing));
    // Division rounded up, so a partly filled last row counts: 7 cells in 3 columns give (7 + 2) /
    // 3 = 3 rows, with two gaps of 4 pixels between them.
    const int rows = int((m_cells.size() + columns - 1) / columns);
    return rows * QFontMetrics(cellFont(this)).lineSpacing() + (rows - 1) * kGridRowSpacing;
}

// paintEvent() draws the divider at a distance of kRibbonPaddingV + 1 from the bottom edge, which
// matches the last two terms here; change both together.
int MetadataReviewSummaryRibbon::heightForWidth(int width) const
{
    // Heading, grid, divider (1) with the stack's spacing between them.
    return gridTop() + gridHeight(width) + kRibbonSpacing + 1 + kRibbonPaddingV;
}

// Measures for at least the sidebar's usual width, so a ribbon that is still narrow does not ask
// for the many rows a narrow grid would need.
QSize MetadataReviewSummaryRibbon::sizeHint() const
{
    return {kSidebarWidth, heightForWidth(std::max(width(), kSidebarWidth))};
}

QSize MetadataReviewSummaryRibbon::minimumSizeHint() const
{
    return {cellMinimumWidth + 2 * kRibbonPaddingH, heightForWidth(std::max(width(), cellMinimumWidth))};
}

// Places the three labels by hand on one line, each centred on the height of the issues label. If
// that is 18 pixels high, a 14 pixel label starts at 6 + (18 - 14) / 2 = 8.
void MetadataReviewSummaryRibbon::resizeEvent(QResizeEvent*)
{
    int x = kRibbonPaddingH;
    const int height = m_issues->sizeHint().height();
    for (QLabel* label : {m_issues, m_dot, m_kinds}) {
        const QSize hint = label->sizeHint();
        label->setGeometry(x, kRibbonPaddingV + (height - hint.height()) / 2, hint.width(), hint.height());
        x += hint.width() + 8;
    }
    // Fixing the height triggers another resize and re-enters this handler. The wanted height
    // depends on the width alone, so the second pass finds it already right and the test ends the
    // recursion.
    if (this->height() != heightForWidth(width()))
        setFixedHeight(heightForWidth(width()));
}

void MetadataReviewSummaryRibbon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ReviewText::quaternaryFill(this, 0.35));
    const QFont font = cellFont(this);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(ReviewText::toneColor(this, ReviewText::Tone::secondary));
    const int columns = columnCount();
    const int inner = width() - 2 * kRibbonPaddingH - 2 * kGridPaddingH;
    // The width left after the gaps is shared equally: 276 pixels in two columns give (276 - 8) /
    // 2 = 134 each. Pixels lost to rounding stay empty on the right.
    const int cellWidth = (inner - (columns - 1) * kGridColumnSpacing) / columns;
    QFont digits = font;
    // The counts use a heavier weight than the labels, so they are measured with their own
    // metrics; the label's metrics could reserve too little room.
    digits.setWeight(QFont::Medium);
    const QFontMetrics digitMetrics(digits);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        // Cells fill row by row: with three columns, index 4 lands in column 1 of row 1.
        const int column = int(i % columns);
        const int row = int(i / columns);
        const QRect cell(kRibbonPaddingH + kGridPaddingH + column * (cellWidth + kGridColumnSpacing),
                         gridTop() + row * (metrics.lineSpacing() + kGridRowSpacing), cellWidth, metrics.lineSpacing());
        const QString count = QString::number(m_cells.at(i).second);
        const int countWidth = digitMetrics.horizontalAdvance(count);
        painter.setFont(digits);
        painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, count);
        painter.setFont(font);
        // The label gives up the count's width plus a 6 pixel gap, both in its rectangle and in
        // the elision. In a 134 pixel cell with a 14 pixel count, 114 remain and longer labels end
        // in an ellipsis.
        painter.drawText(cell.adjusted(0, 0, -countWidth - 6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(sidebarLabel(m_cells.at(i).first), Qt::ElideRight,
                                            cell.width() - countWidth - 6));
    }
    // Derived from the palette's text colour at paint time, so the line suits light and dark
    // schemes alike.
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    painter.fillRect(QRect(0, height() - kRibbonPaddingV - 1, width(), 1), line);
}

// ---- The window

MetadataReviewView::MetadataReviewView(BrowseEnvironment& environment, SettingsStore& settings, Scheduler& scheduler,
                                       QWidget* parent)
    : QWidget(parent),
      m_environment(environment),
      m_model(environment.model()),
      m_settings(settings),
      m_scheduler(scheduler)
{
    setWindowTitle(QStringLiteral("Metadata Review"));
    // Applies only without a parent, when this widget is a window of its own rather than part of
    // another.
    if (!parent)
        AccessibleWindow::follow(this);
    setMinimumSize(640, 440);
    auto* layout = ReviewText::column(this, 0);
    buildToolbar(layout);
    layout->addWidget(ReviewText::divider(this));
    m_splitter = new DividerSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("metadataReviewSplit"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter, 1);
    // The sidebar is built first so that it becomes splitter index 0. The stretch factors and
    // sizes below go by index: extra width goes to the detail side, while the sidebar keeps its
    // own.
    buildSidebar();
    buildDetail();
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarWidth, 540});

    // Subscribed after the builders, because setTokens() dereferences the list, the splitter and
    // the overlay. The second callback ignores its flag.
    environment.followThemeAndSkeletons(this, [this](const ThemeTokens& tokens) { setTokens(tokens); }, [](bool) {});

    connect(&m_model, &LibraryModel::metadataFindingsChanged, this, [this] { findingsChanged(); });
    connect(&m_model, &LibraryModel::metadataScanningChanged, this, [this] {
        // A starting scan drops the selection, so the detail side shows its placeholder while the
        // findings are being replaced. The refreshes below run both when a scan starts and when it
        // ends.
        if (m_model.metadataScanning())
            select(std::nullopt);
        refreshSidebar();
        refreshToolbar();
        refreshProgress();
        refreshDetail();
    });
    // Together with the scanning flag handled above, these are the states toolbarBusy() reads; a
    // new condition there needs its signal connected here too.
    for (auto signal : {&LibraryModel::metadataQuietPatchRescanRunningChanged, &LibraryModel::metadataSequentialSuggestedFixRunningChanged,
                        &LibraryModel::repositoryChanged})
        connect(&m_model, signal, this, [this] { refreshToolbar(); });
    for (auto signal : {&LibraryModel::metadataScanPhaseChanged, &LibraryModel::metadataScanIncludesMusicBrainzChanged,
                        &LibraryModel::metadataScanProgressChanged, &LibraryModel::metadataScanStepLabelChanged,
                        &LibraryModel::metadataScanDetailCaptionChanged, &LibraryModel::metadataScanCaptionWarningChanged})
        connect(&m_model, signal, this, [this] { refreshProgress(); });
    connect(&m_model, &LibraryModel::metadataAuditScopeFootnoteChanged, this, [this] { refreshFootnote(); });
    connect(&m_model, &LibraryModel::metadataLastUserAnalyzeTrackCountChanged, this, [this] { refreshSidebar(); });
    connect(&m_model, &LibraryModel::metadataLastActionMessageChanged, this, [this] { refreshStatus(); });
    connect(&m_model, &LibraryModel::metadataPatchApplyLastErrorMessageChanged, this, [this] { refreshStatus(); });
    // The signal fires for other settings as well, so the key is compared first. This one decides
    // both whether the file button shows and what the detail panel allows.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(allowFileWriteKey)) {
            refreshToolbar();
            refreshDetail();
        }
    });

    // Records the starting ids, so a later change signal carrying the same ids does not post a
    // needless selection check.
    m_findingIds.clear();
    for (const MetadataFinding& finding : m_model.metadataFindings())
        m_findingIds.append(finding.id);
    m_list->setFindings(m_model.metadataFindings());
    m_ribbon->setFindings(m_model.metadataFindings());
    refreshFootnote();
    refreshSidebar();
    refreshToolbar();
    refreshProgress();
    refreshStatus();
    refreshDetail();
    debugNSTableProbe(this, QStringLiteral("metadata-review-view"), scheduler);
}

MetadataReviewView::~MetadataReviewView() = default;

void MetadataReviewView::buildToolbar(QVBoxLayout* layout)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("metadataReviewToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* title = ReviewText::label(QStringLiteral("Metadata review"), bar, ReviewText::Role::headline, ReviewText::Tone::primary, QFont::DemiBold, false);
    row->addWidget(title);
    row->addSpacing(8);
    // One line, cut with "…" where the bar ends (the whole sentence is its tooltip).
    m_status = new ClampedTextLabel(bar);
    m_status->setFont(ReviewText::roleFont(m_status, ReviewText::Role::caption));
    m_status->setMaximumLines(1);
    ReviewText::setTextTone(m_status, ReviewText::Tone::secondary);
    m_status->setObjectName(QStringLiteral("metadataReviewStatus"));
    row->addWidget(m_status, 1);
    m_rescan = new QPushButton(QStringLiteral("Rescan"), bar);
    m_rescan->setDefault(true);
    m_applyLowRisk = new QPushButton(QStringLiteral("Apply low-risk (library)"), bar);
    m_applyLowRiskFiles = new QPushButton(QStringLiteral("Apply low-risk + files"), bar);
    for (QPushButton* button : {m_rescan, m_applyLowRisk, m_applyLowRiskFiles})
        row->addWidget(button);
    connect(m_rescan, &QPushButton::clicked, this, [this] {
        // Cleared here as well as in the scanning handler, so the old finding is gone before the
        // scan is even requested.
        select(std::nullopt);
        startUserVisibleScan();
    });
    // The two apply buttons make the same model call; the flag alone tells whether files are
    // included.
    connect(m_applyLowRisk, &QPushButton::clicked, this, [this] { m_model.applyAllLowRiskMetadataFixes(false); });
    connect(m_applyLowRiskFiles, &QPushButton::clicked, this, [this] { m_model.applyAllLowRiskMetadataFixes(true); });
    layout->addWidget(bar);
}

void MetadataReviewView::buildSidebar()
{
    m_sidebar = new QWidget(m_splitter);
    m_sidebar->setObjectName(QStringLiteral("metadataReviewSidebar"));
    m_sidebar->setMinimumWidth(220);
    auto* stack = ReviewText::column(m_sidebar, 0);
    m_footnote = ReviewText::label(QString(), m_sidebar, ReviewText::Role::caption, ReviewText::Tone::secondary, QFont::Medium);
    m_footnote->setObjectName(QStringLiteral("metadataAuditScopeFootnote"));
    ReviewText::makeSelectable(m_footnote);
    m_footnote->setContentsMargins(10, 8, 10, 8);
    m_footnote->setAutoFillBackground(true);
    // From the sidebar's ink once the scheme's palette has reached it.
    ParentPaletteWatch::follow(m_footnote, [this] {
        QPalette footnote = m_footnote->palette();
        footnote.setColor(QPalette::Window, ReviewText::quaternaryFill(m_sidebar, 0.35));
        m_footnote->setPalette(footnote);
    });
    stack->addWidget(m_footnote);
    m_ribbon = new MetadataReviewSummaryRibbon(m_sidebar);
    stack->addWidget(m_ribbon);
    m_emptyStates = new QStackedWidget(m_sidebar);
    m_list = new MetadataReviewFindingsList([](MetadataFindingKind kind) { return sidebarLabel(kind); }, m_emptyStates);
    // A click only reports an id. select() stores it and passes it back through setSelectedId(),
    // so the list's highlight follows the window's selection.
    connect(m_list, &MetadataReviewFindingsList::rowClicked, this, [this](const QString& id) { select(id); });
    m_emptyStates->addWidget(m_list);
    auto* empty = new QWidget(m_emptyStates);
    auto* emptyLayout = ReviewText::column(empty, 0, {16, 16, 16, 16});
    // This trailing stretch stays for good: refreshSidebar() replaces whatever stands before it
    // and counts on it being the last item.
    emptyLayout->addStretch(1);
    m_emptyStates->addWidget(empty);
    m_emptyState = empty;
    stack->addWidget(m_emptyStates, 1);

    // A child of the sidebar but in none of its layouts, so that it can float over the list.
    // placeOverlay() therefore has to set its geometry.
    m_overlay = new ReviewText::RoundedPanel(QColor(), m_sidebar, 8);
    m_overlay->setObjectName(QStringLiteral("metadataReviewScanOverlay"));
    auto* overlayColumn = ReviewText::column(m_overlay, 10, {12, 12, 12, 12});
    m_chrome = new MetadataScanProgressChrome(true, m_overlay);
    overlayColumn->addWidget(m_chrome, 0, Qt::AlignHCenter);
    m_overlay->hide();
    // Installed once the overlay exists, because the filter leads to placeOverlay(), which
    // dereferences it.
    m_sidebar->installEventFilter(this);
    m_splitter->addWidget(m_sidebar);
}

void MetadataReviewView::buildDetail()
{
    m_detailStack = new QStackedWidget(m_splitter);
    m_detailStack->setObjectName(QStringLiteral("metadataReviewDetail"));
    m_selectPlaceholder = ReviewText::emptyState(QStringLiteral("Select a finding"), QStringLiteral("text.magnifyingglass"), QString(),
                                     m_detailStack);
    auto* placeholderPage = new QWidget(m_detailStack);
    auto* placeholderColumn = ReviewText::column(placeholderPage, 0);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(m_selectPlaceholder);
    placeholderColumn->addStretch(1);
    // Has to be the first page added, since refreshDetail() selects the placeholder as index 0.
    m_detailStack->addWidget(placeholderPage);

    // The panel scrolls itself; the finding's summary stays above it as the column's title.
    m_detailPage = new QWidget(m_detailStack);
    auto* page = ReviewText::column(m_detailPage, 0);
    m_detailTitle = ReviewText::label(QString(), m_detailPage, ReviewText::Role::title3, ReviewText::Tone::primary, QFont::DemiBold);
    m_detailTitle->setObjectName(QStringLiteral("metadataReviewDetailTitle"));
    m_detailTitle->setContentsMargins(20, 14, 20, 4);
    ReviewText::makeSelectable(m_detailTitle);
    page->addWidget(m_detailTitle);
    m_panel = new MetadataReviewFindingDetailPanel(m_environment, m_detailPage);
    page->addWidget(m_panel, 1);
    m_detailStack->addWidget(m_detailPage);
    m_splitter->addWidget(m_detailStack);
}

void MetadataReviewView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_list->setTokens(tokens);
    static_cast<DividerSplitter*>(m_splitter)->setLine(tokens.border);
    if (auto* overlay = static_cast<ReviewText::RoundedPanel*>(m_overlay)) {
        // Falls back to the window colour when the theme gives no surface. At 94 percent opacity
        // the list shows faintly through the scan overlay.
        QColor fill = tokens.surface.isValid() ? tokens.surface : palette().color(QPalette::Window);
        fill.setAlphaF(0.94);
        overlay->setFill(fill);
    }
}

// The list and ribbon are refilled on every signal, since a finding's content can change under the
// same id. The selection check is posted only when the ids differ; the comparison includes order,
// so going from a, b to b, a counts as a change, though the selection survives it.
void MetadataReviewView::findingsChanged()
{
    const QList<MetadataFinding>& findings = m_model.metadataFindings();
    QStringList ids;
    ids.reserve(findings.size());
    for (const MetadataFinding& finding : findings)
        ids.append(finding.id);
    m_list->setFindings(findings);
    m_ribbon->setFindings(findings);
    if (ids != m_findingIds) {
        m_findingIds = ids;
        validateSelectionSoon();
    }
    refreshSidebar();
    // If the selected finding has just vanished, detailFinding() returns null and the placeholder
    // appears at once, without waiting for the posted check.
    refreshDetail();
}

// A missing repository counts as busy, so the buttons stay disabled until there is a library to
// work on.
bool MetadataReviewView::toolbarBusy() const
{
    return m_model.metadataScanning() || m_model.metadataQuietPatchRescanRunning() || m_model.metadataSequentialSuggestedFixRunning()
           || !m_model.repository();
}

// A setting that was never stored counts as no, so writing to files has to be turned on
// explicitly.
bool MetadataReviewView::allowFileWrite() const
{
    return m_settings.boolValue(QLatin1String(allowFileWriteKey)).value_or(false);
}

void MetadataReviewView::select(const std::optional<QString>& id)
{
    // Clicking the selected row again, or clearing an empty selection, ends here without
    // refreshing the detail panel.
    if (m_selection == id)
        return;
    // Stored before refreshDetail() runs, because that looks up the finding through this member.
    m_selection = id;
    m_list->setSelectedId(id);
    refreshDetail();
}

void MetadataReviewView::validateSelectionSoon()
{
    // The task captures neither the selection nor the findings but reads both when it runs, so a
    // selection made in the meantime is judged against the list of that moment.
    m_scheduler.post([this] {
        if (!m_selection)
            return;
        for (const MetadataFinding& finding : m_model.metadataFindings())
            if (finding.id == *m_selection)
                return;
        select(std::nullopt);
    }, 0, this);
}

void MetadataReviewView::startUserVisibleScan()
{
    m_model.scanMetadataFindingsAsync(LibraryModel::MetadataFindingsScanPresentation::userVisibleAnalyze);
}

void MetadataReviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; they
    // must not start a scan or move the focus.
    if (event->spontaneous())
        return;
    // Tests for findings, not for an earlier scan, so a library without issues is scanned again
    // each time the program shows this window.
    if (m_model.metadataFindings().isEmpty())
        startUserVisibleScan();
    validateSelectionSoon();
    takeFocusIfNone();
}

void MetadataReviewView::takeFocusIfNone()
{
    // A window on nothing is silent to a screen reader and its first key lands nowhere. It opens
    // scanning, its buttons disabled: so the findings list, or the first stop once they are enabled.
    // The window itself holds the focus only while it has no stop yet (its buttons disabled by a scan).
    QWidget* focus = focusWidget();
    // A focus widget that is hidden or disabled counts as none, as does the window itself. Being
    // invisible also ends it here, so the refreshToolbar() call in the constructor moves no focus.
    if (!isVisible() || (focus && focus != this && focus->isVisible() && focus->isEnabled()))
        return;
    // The list is hidden while the empty page shows, and during a scan that has no earlier
    // findings; focus then goes through PageFocus.
    if (m_list->isVisible() && m_list->isEnabled())
        m_list->setFocus(Qt::OtherFocusReason);
    else
        PageFocus::enter(this);
}

bool MetadataReviewView::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event goes on to the base class, so the sidebar still handles its own
    // resize and layout.
    if (watched == m_sidebar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}

void MetadataReviewView::placeOverlay()
{
    const QRect area = m_sidebar->rect();
    // Leaves 12 pixels on each side, up to a width of 320: a 300 pixel sidebar gives 276, a 400
    // pixel one gives 320.
    const int width = std::min(area.width() - 24, 320);
    const int height = m_overlay->hasHeightForWidth() ? m_overlay->heightForWidth(width) : m_overlay->sizeHint().height();
    const QSize size(width, height);
    QRect place(QPoint(), size);
    place.moveCenter(area.center());
    m_overlay->setGeometry(place);
    // Keeps the overlay above its siblings, which share the same area.
    m_overlay->raise();
}

// Reads the title back from the label on screen, so no separate member has to track which empty
// state is shown. Empty until the first one is built.
QString MetadataReviewView::emptyStateTitle() const
{
    if (auto* title = m_emptyState->findChild<QLabel*>(QStringLiteral("placeholderTitle")))
        return title->text();
    return {};
}

void MetadataReviewView::refreshSidebar()
{
    const bool scanning = m_model.metadataScanning();
    const bool any = !m_model.metadataFindings().isEmpty();
    m_ribbon->setVisible(!scanning && any);
    // With findings, the list stays visible under the overlay during a scan. With none, the stack
    // is hidden while scanning and only the overlay shows; once idle, it shows the empty page.
    m_emptyStates->setVisible(any || !scanning);
    if (any) {
        m_emptyStates->setCurrentWidget(m_list);
    } else if (!scanning) {
        const std::optional<int> analyzed = m_model.metadataLastUserAnalyzeTrackCount();
        QString title, symbolName, description;
        // No value means no count of analysed tracks has been recorded, zero means there was
        // nothing to check, and any other count means the checks ran and left no findings.
        if (!analyzed) {
            title = QStringLiteral("Scan the library");
            symbolName = QStringLiteral("sparkles");
            description = QStringLiteral("Use Rescan to check indexed tracks for metadata issues.");
        } else if (*analyzed == 0) {
            title = QStringLiteral("No indexed music");
            symbolName = QStringLiteral("music.note.list");
            description = QStringLiteral("This scope has no indexed tracks. If the folder contains audio, rescan it from Settings "
                                         "\u2192 Library first.");
        } else {
            title = QStringLiteral("No issues found");
            symbolName = QStringLiteral("checkmark.circle");
            description = QStringLiteral("Indexed metadata passes the current checks.");
        }
        // The three titles differ, so the title alone identifies the state, and an unchanged one
        // is not rebuilt.
        if (emptyStateTitle() != title) {
            auto* layout = static_cast<QVBoxLayout*>(m_emptyState->layout());
            // Removes everything but the trailing stretch. A layout item does not own its widget,
            // so both are deleted; for the leading stretch widget() is null, and deleting null
            // does nothing.
            while (layout->count() > 1) {
                QLayoutItem* item = layout->takeAt(0);
                delete item->widget();
                delete item;
            }
            QWidget* state = MetadataToolsText::emptyState(title, symbolName, description, m_emptyState);
            state->setObjectName(QStringLiteral("metadataReviewEmptyState"));
            // Both inserts go to index 0, so the stretch ends up above the state. With the
            // trailing one below, the state is centred vertically.
            layout->insertWidget(0, state);
            layout->insertStretch(0, 1);
        }
        m_emptyStates->setCurrentWidget(m_emptyState);
    }
    m_overlay->setVisible(scanning);
    if (scanning)
        placeOverlay();
}

void MetadataReviewView::refreshToolbar()
{
    const bool busy = toolbarBusy();
    for (QPushButton* button : {m_rescan, m_applyLowRisk, m_applyLowRiskFiles})
        button->setEnabled(!busy);
    m_applyLowRiskFiles->setVisible(allowFileWrite());
    // Runs after the buttons' enabled state is set, because disabling one can take the focus away
    // and enabling them can offer a first place for it.
    takeFocusIfNone();
}

void MetadataReviewView::refreshProgress()
{
    m_chrome->update(m_model.metadataScanPhase(), m_model.metadataScanIncludesMusicBrainz(), m_model.metadataScanProgress(),
                     m_model.metadataScanStepLabel(), m_model.metadataScanDetailCaption(), m_model.metadataScanCaptionWarning());
    // New captions can change the height the overlay needs, so it is measured and centred again
    // while on screen.
    if (m_overlay->isVisible())
        placeOverlay();
}

void MetadataReviewView::refreshFootnote()
{
    const std::optional<QString>& footnote = m_model.metadataAuditScopeFootnote();
    m_footnote->setText(footnote.value_or(QString()));
    // A missing footnote and an empty one are treated alike: the label is hidden, so its filled
    // background leaves no blank strip.
    m_footnote->setVisible(footnote && !footnote->isEmpty());
}

void MetadataReviewView::refreshStatus()
{
    const std::optional<QString>& error = m_model.metadataPatchApplyLastErrorMessage();
    const std::optional<QString>& message = m_model.metadataLastActionMessage();
    // A non-empty error takes precedence over the last action's message; an empty error string
    // counts as no error.
    const QString text = error && !error->isEmpty() ? *error : message.value_or(QString());
    m_status->setFullText(text);
    m_status->setToolTip(text);
    // The colour is set on both paths, as red from an earlier error would otherwise remain on an
    // ordinary message.
    if (error && !error->isEmpty())
        ReviewText::setTextColor(m_status, ReviewText::red);
    else
        ReviewText::setTextTone(m_status, ReviewText::Tone::secondary);
}

// Returns a pointer to an element of the findings list, so it has to be used before the list
// changes and must not be stored. Null means nothing is selected or the id is no longer listed.
const MetadataFinding* MetadataReviewView::detailFinding() const
{
    if (!m_selection)
        return nullptr;
    for (const MetadataFinding& finding : m_model.metadataFindings())
        if (finding.id == *m_selection)
            return &finding;
    return nullptr;
}

void MetadataReviewView::refreshDetail()
{
    const MetadataFinding* finding = detailFinding();
    // Set before either branch, so the panel knows whether file writes are allowed by the time it
    // receives a finding.
    m_panel->setAllowFileWrite(allowFileWrite());
    if (!finding) {
        m_detailStack->setCurrentIndex(0);
        // The hidden panel is emptied too, so it does not hold on to a finding that is no longer
        // selected.
        m_panel->setFinding(std::nullopt);
        return;
    }
    m_detailTitle->setText(finding->summary);
    m_panel->setFinding(*finding);
    // The page is switched last, after the title and panel are filled, so the previous finding is
    // not brought back into view.
    m_detailStack->setCurrentWidget(m_detailPage);
}

} // namespace kavro
