/*
 * Builds a settings pane around one refresh() that redraws everything from the current state:
 * three busy flags, the last health report, the last recovery result and what the library model
 * reports. The three run methods share one pattern: raise a flag, refresh, hand the work to the
 * model, then store the outcome, lower the flag and refresh again when it lands. Repair and reset
 * start from the buttons only through a confirmation box, while a check starts directly, also on
 * show when there is no report yet. The card builders only create widgets; refresh() decides which
 * of them appear and in what order.
 */
#include "KavroApp/Settings/LibraryHealthCheckSection.h"
#include "KavroApp/Support/Alert.h"
#include "KavroApp/Support/ElidedLine.h"
#include "KavroApp/Support/PaletteRedraw.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

using Status = LibraryHealthReport::OverallStatus;

namespace {

// Fixed inks, the same in light and dark schemes. The unavailable status has none here and takes
// the palette's secondary colour instead, which is one reason the cards must be redrawn on a
// scheme switch.
const QColor kGreen(52, 199, 89);
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);

// Gives the symbol name that reportCard() turns into a pixmap. A value outside the four cases
// falls through to an empty name.
QString statusSymbol(Status status)
{
    switch (status) {
    case Status::healthy: return QStringLiteral("checkmark.circle.fill");
    case Status::warning: return QStringLiteral("exclamationmark.triangle.fill");
    case Status::critical: return QStringLiteral("xmark.octagon.fill");
    case Status::unavailable: return QStringLiteral("questionmark.circle.fill");
    }
    return {};
}

// Empties a layout that holds plain widgets. A nested layout added directly would lose its item
// here, but the widgets inside it would stay behind under the host, so refresh() adds only whole
// widgets to the layouts it clears.
void clearLayout(QLayout* layout)
{
    // takeAt(0) moves the remaining items up and returns null once the layout is empty, which ends
    // the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because deleteLater() waits for the event loop; without this the old
            // card would still be painted beside its replacement. The delay also means a widget
            // whose signal is still being handled is not destroyed under its own handler.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the item frees only the layout's bookkeeping, not the widget, which has its own
        // deferred deletion above.
        delete item;
    }
}

// Selectable, wrapping monospaced text for technical output.
QWidget* selectableReportText(const QString& content, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("selectableReportText"));
    view->setReadOnly(true);
    view->setPlainText(content);
    view->setFrameShape(QFrame::NoFrame);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(10);
    view->setFont(mono);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // The height does not grow with the text: a long error scrolls inside the view instead of
    // stretching the card.
    view->setFixedHeight(72);
    return view;
}

} // namespace

// Lays out the permanent widgets and wires them up, leaving everything that depends on state to
// refresh(). The check button, for instance, is created without a label and gets its first one
// there. Content that comes and goes lives in two hosts, one above the buttons for the launch
// failure and one below for cards, so rebuilding it does not disturb the fixed rows.
LibraryHealthCheckSection::LibraryHealthCheckSection(LibraryModel& library, QWidget* parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("libraryHealthCheckSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(12);
    column->addWidget(text(tr("Verifies your Kavro Support library database on this computer: required schema migrations and whether "
                              "album/artist browse links cover your indexed tracks. No terminal commands — results stay on this "
                              "computer until you copy or export them."),
                           this, 12));
    m_path = new ElidedLine(Qt::ElideMiddle, this);
    m_path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_path->setForegroundRole(QPalette::PlaceholderText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setObjectName(QStringLiteral("libraryDatabasePath"));
    column->addWidget(m_path);
    m_bannerHost = new QWidget(this);
    auto* bannerLayout = new QVBoxLayout(m_bannerHost);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bannerHost);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_check = new QPushButton(this);
    m_check->setObjectName(QStringLiteral("checkLibraryDatabase"));
    m_repair = new QPushButton(tr("Repair library database…"), this);
    m_repair->setObjectName(QStringLiteral("repairLibraryDatabase"));
    m_copy = new QPushButton(tr("Copy technical details"), this);
    m_copy->setObjectName(QStringLiteral("copyTechnicalDetails"));
    buttons->addWidget(m_check);
    buttons->addWidget(m_repair);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // On a line of its own: the three side by side are wider than the pane.
    column->addWidget(m_copy, 0, Qt::AlignLeft);
    connect(m_check, &QPushButton::clicked, this, &LibraryHealthCheckSection::runCheck);
    // False asks for a repair, true for a reset; the reset button that passes true is made anew in
    // refresh().
    connect(m_repair, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(technicalDetailsForCopy());
    });

    m_dynamicHost = new QWidget(this);
    m_dynamic = new QVBoxLayout(m_dynamicHost);
    m_dynamic->setContentsMargins(0, 0, 0, 0);
    m_dynamic->setSpacing(12);
    column->addWidget(m_dynamicHost);

    // The loop works because these signals share one pointer type, so a signal with a different
    // signature needs its own connect. Each one changes something refresh() reads: the error,
    // readiness, recovery progress or the indexing state.
    for (auto signal : {&LibraryModel::lastErrorChanged, &LibraryModel::isLibraryCoreReadyChanged,
                        &LibraryModel::libraryDatabaseRecoveryProgressChanged, &LibraryModel::isIndexingChanged})
        connect(&m_library, signal, this, &LibraryHealthCheckSection::refresh);
    // Its cards' inks and symbols are drawn from the palette: a scheme switch draws them again.
    PaletteRedraw::set(this, [this] { refresh(); });
}

// Starts a check by itself only while no report is held. Once one has landed, showing the pane
// again keeps it and its time, and a new check takes a click on the button.
void LibraryHealthCheckSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_report)
        runCheck();
}

void LibraryHealthCheckSection::runCheck()
{
    // Set before refresh(), which reads it to disable the buttons and show “Checking…” while the
    // work is under way.
    m_isRunning = true;
    refresh();
    // The section may be destroyed before the result arrives. The guarded pointer then reads as
    // null and the handler returns without touching any member.
    const QPointer<LibraryHealthCheckSection> self(this);
    landWhenFinished(m_library.runLibraryHealthCheck(), this, [self](const LibraryHealthReport& report) {
        if (!self)
            return;
        // All state is stored before the closing refresh(), since that call draws from these
        // members and would otherwise show the old report or a pane that is still busy.
        self->m_report = report;
        self->m_isRunning = false;
        self->m_lastCheckedAt = QDateTime::currentDateTime();
        self->refresh();
    });
}

// Follows the same course as runCheck(), but the result carries a health report taken afterwards.
// That report replaces m_report, so the report card and the “Last checked” time are up to date
// without running another check.
void LibraryHealthCheckSection::runRecovery()
{
    m_isRecovering = true;
    refresh();
    const QPointer<LibraryHealthCheckSection> self(this);
    landWhenFinished(m_library.recoverLibraryDatabaseForSupport(), this, [self](const LibraryDatabaseRecoveryResult& result) {
        if (!self)
            return;
        self->m_recoveryResult = result;
        self->m_report = result.healthAfter;
        self->m_lastCheckedAt = QDateTime::currentDateTime();
        self->m_isRecovering = false;
        self->refresh();
    });
}

// Stores its outcome in the same m_recoveryResult as a repair, so the pane shows one result card,
// for whichever of the two finished last.
void LibraryHealthCheckSection::runReset()
{
    m_isResetting = true;
    refresh();
    const QPointer<LibraryHealthCheckSection> self(this);
    landWhenFinished(m_library.resetLibraryDatabaseFileForSupport(), this, [self](const LibraryDatabaseRecoveryResult& result) {
        if (!self)
            return;
        self->m_recoveryResult = result;
        self->m_report = result.healthAfter;
        self->m_lastCheckedAt = QDateTime::currentDateTime();
        self->m_isResetting = false;
        self->refresh();
    });
}

// Turns a failure to resolve the storage folders into an empty optional, on which refresh() hides
// the path line rather than showing an error.
std::optional<QString> LibraryHealthCheckSection::libraryDatabasePath()
{
    try {
        return LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true).databaseURL;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A recovery result takes precedence over the plain report for as long as one is held. With
// neither the text is empty, and refresh() hides the copy button in just that case.
QString LibraryHealthCheckSection::technicalDetailsForCopy() const
{
    if (m_recoveryResult)
        return m_recoveryResult->technicalReport();
    if (m_report)
        return m_report->technicalReport();
    return {};
}

// One sign of trouble is enough: the library is not open, the last check could not inspect the
// file, or a migration error or the model's last error reads like corruption. refresh() uses the
// answer to offer the reset button.
bool LibraryHealthCheckSection::suggestsDatabaseFileReset() const
{
    // An absent text counts as not corrupt, so both optional errors can be passed in without
    // checking them first. The inspection error is not put through this test: any text in it
    // counts, while an empty string does not.
    const auto corrupt = [](const std::optional<QString>& text) {
        return text && LibraryDatabaseRecovery::isCorruptOrUnreadableDatabaseMessage(*text);
    };
    return !m_library.isLibraryCoreReady() || (m_report && m_report->inspectionError && !m_report->inspectionError->isEmpty())
        || (m_recoveryResult && corrupt(m_recoveryResult->migrationError)) || corrupt(m_library.lastError());
}

// The heading and the closing line are added unconditionally, and reportCard() styles the lines by
// those two positions, so new advice belongs between them. With an open library, no missing
// migrations, consistent links and a healthy status the list has four lines: heading, two for the
// healthy case, closing line.
QStringList LibraryHealthCheckSection::recommendations(const LibraryHealthReport& report) const
{
    QStringList lines{tr("What to try")};
    if (!m_library.isLibraryCoreReady() || !report.missingRequiredMigrations.isEmpty())
        lines << tr("• Use “Repair library database…” above (or Library tab → Repair library database)");
    // Inconsistent browse links matter only when there are tracks to browse, so a library with
    // none visible gets no advice about them.
    if (report.visibleTrackCount >= 1 && !report.browseForeignKeysConsistent)
        lines << tr("• “Repair library database…” usually fixes missing browse links without wiping tracks")
              << tr("• Otherwise: Library tab → Re-scan all folders")
              << tr("• If still broken: Clear library index… then re-add your music folder");
    if (report.overallStatus() == Status::healthy)
        lines << tr("• Repair is optional when the check already passed — it verifies schema quickly without rebuilding 22k+ track links")
              << tr("• Settings → General → Export Diagnostic Report… after reproducing Albums issues");
    lines << tr("• Nuclear option: quit Kavro Support, delete the entire Application Support folder shown above, reopen, and index fresh");
    return lines;
}

QString LibraryHealthCheckSection::statusTitle(Status status)
{
    switch (status) {
    case Status::healthy: return tr("Looks healthy");
    case Status::warning: return tr("Browse index inconsistent");
    case Status::critical: return tr("Missing database updates");
    case Status::unavailable: return tr("Couldn’t verify");
    }
    return {};
}

// Being static, it has no palette to ask, so the caller passes in the neutral colour. It serves
// both the unavailable status and any value outside the enum.
QColor LibraryHealthCheckSection::statusColor(Status status, const QColor& secondary)
{
    switch (status) {
    case Status::healthy: return kGreen;
    case Status::warning: return kOrange;
    case Status::critical: return kRed;
    case Status::unavailable: return secondary;
    }
    return secondary;
}

// Yields a resolved colour for pixmaps and style sheets, which cannot follow a palette role the
// way the labels from text() do.
QColor LibraryHealthCheckSection::secondaryColor() const
{
    return palette().color(QPalette::PlaceholderText);
}

// Labels are secondary unless the caller passes false; such a label keeps the normal window text
// role, which the coloured headings then override in their own palette.
QLabel* LibraryHealthCheckSection::text(const QString& content, QWidget* parent, int pointSize, bool secondary, QFont::Weight weight)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    // Keeps angle brackets in errors, paths or summaries as literal characters instead of letting
    // QLabel guess that they are markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeAssets::uiFont(pointSize, weight));
    // A role, not a colour: the label follows a scheme switch.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Returns a rounded frame that already has a vertical layout, which callers reach through
// layout(). The style names the frame by its object name, so the background does not spread to the
// labels inside; renaming a card without changing its style would therefore lose the background.
QWidget* LibraryHealthCheckSection::card(const QColor& background, int spacing)
{
    auto* frame = new QFrame(m_dynamicHost);
    frame->setObjectName(QStringLiteral("healthCard"));
    // The opacity is written with three decimals and a point whatever the locale, so 0.08 becomes
    // 0.080 and the style sheet can be parsed.
    frame->setStyleSheet(QStringLiteral("QFrame#healthCard { background: rgba(%1, %2, %3, %4); border-radius: 8px; }")
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(background.alphaF(), 0, 'f', 3));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    return frame;
}

QWidget* LibraryHealthCheckSection::launchFailureBanner(const QString& message)
{
    QWidget* banner = card(withOpacity(kRed, 0.10), 8);
    // card() parents its frame to the lower host, but the banner belongs above the buttons.
    banner->setParent(m_bannerHost);
    auto* title = new QHBoxLayout;
    auto* symbol = new QLabel(banner);
    symbol->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("xmark.octagon.fill"), 15, kRed, devicePixelRatioF()));
    title->addWidget(symbol);
    QLabel* heading = text(tr("Library failed to open at launch"), banner, 13, false, QFont::DemiBold);
    // The ink goes into the label's own palette because text() can choose only between two roles,
    // not a colour.
    QPalette p = heading->palette();
    p.setColor(QPalette::WindowText, kRed);
    heading->setPalette(p);
    title->addWidget(heading, 1);
    banner->layout()->addItem(title);
    banner->layout()->addWidget(text(tr("Kavro Support couldn’t open the library database when it started — usually a migration or "
                                        "SQL error. Details below match what Settings → Library shows under “Library database”."),
                                     banner, 12));
    banner->layout()->addWidget(selectableReportText(message, banner));
    banner->setObjectName(QStringLiteral("launchFailureBanner"));
    // The object name has just changed, so the selector must change with it or the red background
    // would no longer match.
    banner->setStyleSheet(banner->styleSheet().replace(QStringLiteral("#healthCard"), QStringLiteral("#launchFailureBanner")));
    return banner;
}

QWidget* LibraryHealthCheckSection::busyRow(const QString& content)
{
    auto* row = new QWidget(m_dynamicHost);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* spinner = new QProgressBar(row);
    // An equal minimum and maximum of zero makes Qt show a moving bar with no percentage, for work
    // whose progress is not known yet.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 6);
    layout->addWidget(spinner);
    layout->addWidget(text(content, row, 12), 1);
    return row;
}

QWidget* LibraryHealthCheckSection::progressCard(const LibraryDatabaseRecoveryProgress& progress)
{
    QWidget* frame = card(withOpacity(secondaryColor(), 0.08), 8);
    auto* bar = new QProgressBar(frame);
    bar->setObjectName(QStringLiteral("recoveryProgressBar"));
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // Scales the steps to the bar's range of 0 to 1000: 3 of 8 steps gives 375. A total of 0 is
    // raised to 1 to avoid dividing by zero, and the fraction is capped at 1, so 2 steps of 0
    // gives 1000 rather than a value beyond the range.
    bar->setValue(int(1000 * std::min(1.0, double(progress.completedSteps) / std::max(progress.totalSteps, 1))));
    frame->layout()->addWidget(bar);
    frame->layout()->addWidget(text(progress.phaseLabel(), frame, 12, false, QFont::Medium));
    QLabel* status = text(progress.statusLine(), frame, 11);
    status->setObjectName(QStringLiteral("recoveryStatusLine"));
    frame->layout()->addWidget(status);
    return frame;
}

QWidget* LibraryHealthCheckSection::recoveryResultCard(const LibraryDatabaseRecoveryResult& result)
{
    const bool ok = result.succeeded();
    QWidget* frame = card(withOpacity(kGreen, ok ? 0.08 : 0.04), 8);
    // Marks the card with a property because its object name has to stay the one used in the style
    // from card().
    frame->setProperty("recoveryResultCard", true);
    auto* title = new QHBoxLayout;
    const QColor colour = ok ? kGreen : kOrange;
    auto* symbol = new QLabel(frame);
    symbol->setPixmap(ThemeAssets::symbolPixmap(ok ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                                15, colour, devicePixelRatioF()));
    title->addWidget(symbol);
    QLabel* heading = text(ok ? tr("Repair finished") : tr("Repair completed with issues"), frame, 13, false, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("recoveryResultTitle"));
    QPalette p = heading->palette();
    p.setColor(QPalette::WindowText, colour);
    heading->setPalette(p);
    title->addWidget(heading, 1);
    // The cast relies on card() creating a QVBoxLayout; addLayout() is not available through the
    // plain QLayout pointer.
    static_cast<QVBoxLayout*>(frame->layout())->addLayout(title);
    frame->layout()->addWidget(text(result.userSummary(), frame, 12, false));
    // Depends on the error text alone, not on whether the result counts as a success.
    if (result.migrationError && !result.migrationError->isEmpty())
        frame->layout()->addWidget(selectableReportText(*result.migrationError, frame));
    return frame;
}

// Status decides the symbol, the title and the tint together, while the heading keeps the normal
// text colour. Below them come the figures, the missing migrations and the advice, the first two
// only when there is something to show.
QWidget* LibraryHealthCheckSection::reportCard(const LibraryHealthReport& report)
{
    const Status status = report.overallStatus();
    const QColor colour = statusColor(status, secondaryColor());
    QWidget* frame = card(withOpacity(colour, 0.08), 10);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* symbol = new QLabel(frame);
    symbol->setPixmap(ThemeAssets::symbolPixmap(statusSymbol(status), 16, colour, devicePixelRatioF()));
    title->addWidget(symbol);
    QLabel* heading = text(statusTitle(status), frame, 13, false, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("reportCardTitle"));
    title->addWidget(heading, 1);
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    layout->addLayout(title);
    layout->addWidget(text(report.userSummary(), frame, 12, false));
    // Either count is enough: with 0 visible but 12 total tracks the figures still appear, and
    // only a library with neither leaves them out.
    if (report.visibleTrackCount > 0 || report.totalTrackCount > 0) {
        auto* metrics = new QHBoxLayout;
        metrics->setSpacing(16);
        // This stretch and the one after the last figure share the spare width, which centres the
        // figures in the card.
        metrics->addStretch(1);
        const auto metric = [&](const QString& label, const QString& value) {
            auto* pair = new QVBoxLayout;
            pair->setSpacing(2);
            pair->addWidget(text(label, frame, 11));
            QLabel* v = text(value, frame, 11, false, QFont::Medium);
            // The name contains the translated label, so looking a figure up by name depends on
            // the language in use.
            v->setObjectName(QStringLiteral("metric:") + label);
            pair->addWidget(v);
            metrics->addLayout(pair);
        };
        metric(tr("Visible tracks"), QLocale().toString(report.visibleTrackCount));
        metric(tr("Missing browse links"), QLocale().toString(report.missingBrowseForeignKeyCount));
        metric(tr("Migrations OK"), report.missingRequiredMigrations.isEmpty() ? tr("Yes") : tr("No"));
        metrics->addStretch(1);
        layout->addLayout(metrics);
    }
    if (!report.missingRequiredMigrations.isEmpty()) {
        QLabel* missing = text(tr("Missing: ") + report.missingRequiredMigrations.join(QStringLiteral(", ")), frame, 11);
        missing->setObjectName(QStringLiteral("missingMigrations"));
        missing->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // Ignores the width the text would like to have, so a long run of migration names cannot
        // force the pane wider.
        missing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(missing);
    }
    const QStringList lines = recommendations(report);
    for (int i = 0; i < lines.size(); ++i) {
        const bool heading = i == 0;
        const bool nuclear = i == lines.size() - 1;
        QLabel* line = text(lines[i], frame, 12, nuclear, heading ? QFont::DemiBold : QFont::Normal);
        line->setObjectName(QStringLiteral("recommendation"));
        layout->addWidget(line);
    }
    return frame;
}

// Asks before either operation and returns at once; the work starts later from the box's finished
// signal. Only a click on the destructive button starts anything, so cancelling or dismissing the
// box changes nothing.
void LibraryHealthCheckSection::confirm(bool reset)
{
    const QString title = reset ? tr("Reset library database file?") : tr("Repair library database?");
    auto* box = new Alert(QMessageBox::Warning, title, title, this);
    box->setObjectName(reset ? QStringLiteral("confirmReset") : QStringLiteral("confirmRepair"));
    box->setInformativeText(
        reset ? tr("Deletes Kavro Support’s library.sqlite (and artwork cache). A corrupt copy is backed up alongside it when "
                   "possible. Your music files on disk are not deleted. You will need to add your music folder again in "
                   "Settings → Library and re-index.")
              : tr("Fixes missing schema columns, reconciles failed migrations (v10, v11, v14), and rebuilds browse links when "
                   "needed. If the health check already passed, repair usually finishes in seconds. Large libraries with broken "
                   "browse links may take several minutes. Your audio files on disk are not deleted."));
    QPushButton* go = box->addButton(reset ? tr("Reset Database File") : tr("Repair Library Database"), QMessageBox::DestructiveRole);
    box->setDefault(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
    // The box frees itself after closing. The button comparison below still works because the
    // deletion is deferred past finished, and m_confirmation then turns null by itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, go, reset] {
        if (box->clickedButton() == go)
            reset ? runReset() : runRecovery();
    });
    m_confirmation = box;
    box->open();
}

// Can be called at any time and as often as needed, because it derives the whole pane from current
// state. Widgets in the two hosts are replaced on each call, so pointers to them must not be kept
// across it.
void LibraryHealthCheckSection::refresh()
{
    const bool busy = m_isRunning || m_isRecovering || m_isResetting;
    const bool indexing = m_library.isIndexing();
    const std::optional<QString> path = libraryDatabasePath();
    m_path->setVisible(path.has_value());
    if (path)
        m_path->setFullText(*path);

    // Cleared before the decision below, so a banner from an earlier failure goes away once the
    // library opens.
    clearLayout(m_bannerHost->layout());
    const auto& error = m_library.lastError();
    // An error alone is not enough: the banner is for a library that did not open, so errors
    // reported while it is ready do not appear here.
    m_bannerHost->setVisible(error && !error->isEmpty() && !m_library.isLibraryCoreReady());
    // Asks whether the host would show if this section did. isVisible() would answer false while
    // the section itself is still hidden, and the banner would then be left out.
    if (m_bannerHost->isVisibleTo(this))
        m_bannerHost->layout()->addWidget(launchFailureBanner(*error));

    m_check->setText(m_isRunning ? tr("Checking…") : m_report ? tr("Run check again") : tr("Check library database…"));
    m_check->setEnabled(!busy);
    // Repair also waits for indexing to end, whereas a check is held back only by this section's
    // own operations.
    m_repair->setEnabled(!busy && !indexing);
    m_copy->setVisible(m_report || m_recoveryResult);

    clearLayout(m_dynamic);
    // The old button was just scheduled for deletion with its card, so resetButton() must not keep
    // handing it out. It stays null unless the reset offer is built again below.
    m_reset = nullptr;
    const auto& progress = m_library.libraryDatabaseRecoveryProgress();
    // Real progress wins over the moving bar. Until the model reports any, a repair or reset shows
    // its own busy row, and the progress signal brings us back here to swap it for the card.
    if ((m_isRecovering || m_isResetting) && progress)
        m_dynamic->addWidget(progressCard(*progress));
    else if (m_isRecovering)
        m_dynamic->addWidget(busyRow(tr("Repairing schema, migrations, and browse index…")));
    if (m_isResetting && !progress)
        m_dynamic->addWidget(busyRow(tr("Replacing unreadable database file…")));
    // The offer stays in place during an operation or indexing, with its button disabled, so the
    // layout does not jump.
    if (suggestsDatabaseFileReset()) {
        auto* offer = new QWidget(m_dynamicHost);
        auto* layout = new QVBoxLayout(offer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(text(tr("Repair keeps your indexed tracks and fixes schema. If the database file is corrupt or won’t open, "
                                  "use reset instead — it deletes Kavro Support’s library index (not your music files) and starts fresh."),
                               offer, 12));
        m_reset = new QPushButton(tr("Reset library database file…"), offer);
        m_reset->setObjectName(QStringLiteral("resetLibraryDatabase"));
        m_reset->setEnabled(!busy && !indexing);
        connect(m_reset, &QPushButton::clicked, this, [this] { confirm(true); });
        layout->addWidget(m_reset, 0, Qt::AlignLeft);
        m_dynamic->addWidget(offer);
    }
    if (m_recoveryResult)
        m_dynamic->addWidget(recoveryResultCard(*m_recoveryResult));
    if (m_report)
        m_dynamic->addWidget(reportCard(*m_report));
    if (m_lastCheckedAt) {
        QLabel* checked = text(tr("Last checked ") + QLocale().toString(*m_lastCheckedAt, QLocale::ShortFormat), m_dynamicHost, 11);
        checked->setObjectName(QStringLiteral("lastChecked"));
        m_dynamic->addWidget(checked);
    }
}

} // namespace kavro
