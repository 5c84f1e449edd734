/*
 * Builds the settings window's contents and answers whether a given window is a settings window.
 * SettingsView pairs a sidebar of painted rows with a scroll area; a click on a row, or a stored
 * focus request read on show, goes through selectTab to rebuildPane, which discards the old pane
 * and asks makePane for a new one. The static tab list fixes the order of the rows, so row i and
 * tab i must stay in step. Panes get references to the model, playback engine and settings held by
 * the view, so those objects must outlive it.
 */
#include "KavroApp/Settings/SettingsWindow.h"

#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroTheme/ThemeStyles.h"

#include "KavroApp/Settings/AppearanceSettingsPane.h"
#include "KavroApp/Settings/AudioAnalysisSettingsPane.h"
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroApp/Settings/KavroLibrarySyncSettingsPane.h"
#include "KavroApp/Settings/KavroWidgetSettingsPane.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Scheduler.h"
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "KavroApp/Settings/MetadataSettingsPane.h"
#include "KavroApp/Settings/PlaybackSettingsPane.h"
#include "KavroApp/Settings/ServicesSettingsPane.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Support/AccessibleTabs.h"
#include "KavroApp/Support/AccessibleWindow.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kavro {

namespace {

// One sidebar row: symbol and title, filled when selected or hovered.
class SettingsNavRow final : public QAbstractButton {
public:
    // The button gives click, key and checked behaviour, while the look comes wholly from
    // paintEvent. WA_Hover makes Qt repaint the row as the pointer enters and leaves; without it
    // the hover fill could stay behind or come late.
    SettingsNavRow(const SettingsTabInfo& info, QWidget* parent) : QAbstractButton(parent), m_symbol(info.symbol)
    {
        setText(info.label);
        setCheckable(true);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {136, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        if (isChecked() || underMouse()) {
            // Checked wins over hovered, so the selected row keeps its full highlight under the
            // pointer and other rows get the half-strength border colour.
            QColor fill = isChecked() ? colours.color(QPalette::Highlight) : withOpacity(colours.color(QPalette::Mid), 0.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor ink = isChecked() ? colours.color(QPalette::Link) : colours.color(QPalette::WindowText);
        // Centres the 16-pixel symbol in the row: at height 28 its top is (28 - 16) / 2 = 6. The
        // pixel ratio is passed along so that the symbol is drawn for the screen the row is on.
        painter.drawPixmap(QRect(8, (height() - 16) / 2, 16, 16),
                           ThemeAssets::symbolPixmap(m_symbol, 16, ink, devicePixelRatioF()));
        painter.setPen(colours.color(QPalette::WindowText));
        QFont font = painter.font();
        font.setWeight(isChecked() ? QFont::Medium : QFont::Normal);
        painter.setFont(font);
        // The title starts at 32, which is the 8-pixel margin, the 16-pixel symbol and a gap of 8.
        // The 6 pixels taken off the right keep it clear of the rounded edge.
        painter.drawText(rect().adjusted(32, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

// The sidebar column: the theme's surface colour.
class SettingsSidebar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        // The divider: the border colour at 35 %.
        painter.fillRect(QRect(width() - 1, 0, 1, height()), withOpacity(palette().color(QPalette::Mid), 0.35));
    }
};

// A titled pane that has nothing to set yet.
QWidget* emptyPane(const QString& title)
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 0, 16, 0);
    auto* label = new QLabel(title, pane);
    label->setFont(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold));
    layout->addWidget(label);
    layout->addStretch();
    return pane;
}

} // namespace

// Built on first use and then shared, so references to its entries stay valid. The constructor
// adds rows in this order and rebuildPane checks them by index, so moving an entry moves its row
// and its selection together.
const QList<SettingsTabInfo>& SettingsView::allTabs()
{
    static const QList<SettingsTabInfo> tabs{
        {SettingsTab::appearance, QStringLiteral("Appearance"), QStringLiteral("paintpalette")},
        {SettingsTab::general, QStringLiteral("General"), QStringLiteral("gearshape")},
        {SettingsTab::playback, QStringLiteral("Playback"), QStringLiteral("speaker.wave.2")},
        {SettingsTab::kavroWidget, QStringLiteral("Kavro widget"), QStringLiteral("macwindow.on.rectangle")},
        {SettingsTab::services, QStringLiteral("Services"), QStringLiteral("dot.radiowaves.left.and.right")},
        {SettingsTab::library, QStringLiteral("Library"), QStringLiteral("folder")},
        {SettingsTab::kavroLibrarySync, QStringLiteral("Sync"), QStringLiteral("arrow.triangle.2.circlepath")},
        {SettingsTab::audioAnalysis, QStringLiteral("Analysis"), QStringLiteral("waveform")},
        {SettingsTab::metadata, QStringLiteral("Metadata"), QStringLiteral("tag")},
    };
    return tabs;
}

SettingsView::SettingsView(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                           PlaybackFormatPreferencesStore& formatPreferences, ThemeController* theme, QWidget* parent)
    : QWidget(parent), m_library(library), m_playback(playback), m_settings(settings), m_formatPreferences(formatPreferences),
      m_theme(theme)
{
    // Qt holds back the resize event of a widget that is not yet shown, so resizeEvent, which uses
    // m_background, does not run before the next line has set it.
    setFixedSize(fixedWidth, fixedHeight);
    m_background = new SettingsPaneMaterialBackground(this);
    // Kept at the bottom of the stacking order, or it would cover the sidebar and the scroll area.
    // It is not in the layout, so resizeEvent gives it its size.
    m_background->lower();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new SettingsSidebar(this);
    sidebar->setFixedWidth(sidebarWidth);
    auto* rows = new QVBoxLayout(sidebar);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(2);
    for (const SettingsTabInfo& info : allTabs()) {
        auto* button = new SettingsNavRow(info, sidebar);
        // The tab is copied into the lambda, so the connection does not depend on the loop's
        // reference.
        connect(button, &QAbstractButton::clicked, this, [this, tab = info.tab] { selectTab(tab); });
        rows->addWidget(button);
        m_rows.append(button);
    }
    rows->addStretch();
    row->addWidget(sidebar);
    // The keys and a screen reader meet the rows as tabs: one Tab stop on the pane shown, the arrows
    // and Ctrl+Tab switch, and the row shown stays marked when pressed again.
    AccessibleTabs::follow(sidebar, QStringLiteral("Settings sections"), m_rows, this);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: the pane's controls are the stops, and the area scrolls to the one focused.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The frame takes the width of the viewport, up to 560 - 160 = 400 pixels, and grows in height
    // with its pane. With the horizontal bar off, a pane that needs more width is cut off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A bar that fades while idle hid that the longer panes go on below the window's edge.
    OverlayScrollbarStyle::keepBarsShown(*m_scroll);
    // The window's tint shows through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);
    // Comes last because it checks the rows and fills the scroll area made above. It is called
    // directly, as there is no earlier pane to compare with.
    rebuildPane();
}

// Choosing the tab already shown keeps its pane, with its scroll position and half-entered input.
// Code that wants fresh values for the same tab calls rebuildPane instead.
void SettingsView::selectTab(SettingsTab tab)
{
    if (tab == m_selectedTab && m_pane)
        return;
    m_selectedTab = tab;
    rebuildPane();
}

// Can be called from within the pane it replaces, since the General pane holds a callback to it.
// The old frame is therefore freed with deleteLater, after control has returned to the event loop,
// and not while its own code is still running.
void SettingsView::rebuildPane()
{
    // Goes up by one for each build, also when the same tab is built again, so a caller can tell a
    // new pane from the old one even if the tab is unchanged.
    ++m_generation;
    // setChecked does not emit clicked, so marking the rows here does not lead back into
    // selectTab.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(allTabs()[i].tab == m_selectedTab);
    // The old pane goes with its transient state (open confirmations and all).
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    auto* frame = new QWidget;
    frame->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 10, 0, 10);
    m_pane = makePane(m_selectedTab);
    // Read by a screen reader as the section its tab shows, not as an unnamed pane.
    for (const SettingsTabInfo& info : allTabs())
        if (info.tab == m_selectedTab && m_pane->accessibleName().isEmpty())
            m_pane->setAccessibleName(info.label);
    layout->addWidget(m_pane);
    layout->addStretch();
    // The scroll area now owns the frame, and the frame owns the pane through its layout. Taking
    // the frame out on the next build therefore removes both.
    m_scroll->setWidget(frame);
}

// Returns a pane without a parent; rebuildPane gives it one when it adds it to the frame's layout.
QWidget* SettingsView::makePane(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::playback:
        return new PlaybackSettingsPane(m_library, m_playback, m_settings, m_formatPreferences);
    case SettingsTab::metadata:
        return new MetadataSettingsPane(m_library, m_settings);
    case SettingsTab::kavroWidget:
        return new KavroWidgetSettingsPane(m_settings);
    case SettingsTab::general:
        // The callback lets this pane have the shown pane built anew, itself included, after it
        // has changed stored values.
        return new GeneralSettingsPane(m_library, m_playback, m_settings, [this] { rebuildPane(); });
    case SettingsTab::appearance:
        return new AppearanceSettingsPane(m_settings, m_theme);
    case SettingsTab::services:
        return new ServicesSettingsPane(m_playback, m_settings);
    case SettingsTab::kavroLibrarySync:
        return new KavroLibrarySyncSettingsPane(m_library, m_library.lanHub, Scheduler::main());
    case SettingsTab::library:
        return new LibraryFolderSettingsPane(m_library, m_settings);
    case SettingsTab::audioAnalysis:
        return new AudioAnalysisSettingsPane(m_library, m_settings);
    default:
        break;
    }
    for (const SettingsTabInfo& info : allTabs())
        if (info.tab == tab)
            return emptyPane(info.label);
    return emptyPane({});
}

// A missing key counts as false. With the audioAnalysis and kavroLibrarySync keys both set, the
// Analysis pane is built first and then replaced by Sync, so the order of this array decides which
// pane stays.
void SettingsView::applyFocusRequests()
{
    const std::pair<QString, SettingsTab> checks[] = {
        {SettingsFocusKeys::kavroWidget, SettingsTab::kavroWidget},
        {SettingsFocusKeys::audioAnalysis, SettingsTab::audioAnalysis},
        {SettingsFocusKeys::kavroLibrarySync, SettingsTab::kavroLibrarySync},
    };
    for (const auto& [key, tab] : checks) {
        if (!m_settings.boolValue(key).value_or(false))
            continue;
        // Cleared before the switch, so one request is served once and the next plain opening
        // keeps the tab last used.
        m_settings.setBool(key, false);
        selectTab(tab);
        // Opened for this pane: its first control has the keys, not the list's tab.
        PageFocus::enter(m_pane);
    }
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Skipping them keeps the user on the tab they were reading.
void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        applyFocusRequests();
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
}

// The window and the view get the same fixed size and the layout has no margins, so the view fills
// the window exactly. The view is a child and goes with the window.
SettingsWindow::SettingsWindow(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                               PlaybackFormatPreferencesStore& formatPreferences, ThemeController* theme, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(KavroAppStorage::displayName() + QStringLiteral(" Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(library, playback, settings, formatPreferences, theme, this);
    layout->addWidget(m_view);
    setFixedSize(SettingsView::fixedWidth, SettingsView::fixedHeight);
    AccessibleWindow::follow(this);
}

// The class name includes the namespace, as in "kavro::SettingsWindow", hence a search within the
// name and no comparison of the whole. A window of another class still counts if its title holds
// the word, such as "Audio settings". Null gives false.
bool isSettingsWindow(const QWidget* window)
{
    if (!window)
        return false;
    if (QString::fromLatin1(window->metaObject()->className()).contains(u"Settings", Qt::CaseInsensitive))
        return true;
    return window->windowTitle().trimmed().contains(u"settings", Qt::CaseInsensitive);
}

} // namespace kavro
