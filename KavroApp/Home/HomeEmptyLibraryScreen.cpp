/*
 * Lays out the home of an empty library: a backdrop, and over it a scroll area that centres the
 * guide with its add-music and appearance panels. The panels include room for their shadows in
 * their own size, so the margins and gaps here subtract that room to place the visible edges.
 * Choosing a folder records the import choice first, then starts cancellable work on the model,
 * which posts the picker to the event loop.
 */
#include "KavroApp/Home/HomeEmptyLibraryScreen.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Chrome/KavroGlassChrome.h"
#include "KavroApp/Home/HomeEmptyGuidePanel.h"
#include "KavroApp/Home/HomeOnboardingFlowMark.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/LibraryImportControls.h"
#include "KavroApp/Support/ProminentButton.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The prominent, accent-tinted, large button of the add-music panel.
void styleProminentButton(QPushButton* button, const ThemeTokens& theme)
{
    // The label colour is derived from the accent and drawn into the icon, so icon and sheet must
    // be rebuilt together when the theme changes.
    const QColor label = ProminentButton::labelColour(theme.accent);
    button->setIcon(ThemeAssets::symbolIcon(QStringLiteral("folder.badge.plus"), label));
    auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    // The disabled rule is appended after arg has run, so its text takes no part in the marker
    // replacement.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 10px 22px; font-weight: 600; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:pressed { background: %4; }")
                                  .arg(css(theme.accent), css(label), css(theme.accent.lighter(108)),
                                       css(theme.accent.darker(112)))
                              + ProminentButton::disabledRule(theme.accent));
}

// The glass panel around the add-music content.
class AddMusicPanel final : public KavroSidebarSurfacePanel {
public:
    AddMusicPanel(ThemeController& theme, QWidget* parent) : KavroSidebarSurfacePanel(theme, 20, parent) {}
};

} // namespace

HomeEmptyLibraryBackdrop::HomeEmptyLibraryBackdrop(ThemeController& theme, QWidget* parent)
    : QWidget(parent), m_theme(theme)
{
    connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

void HomeEmptyLibraryBackdrop::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_theme.tokens().background);
}

HomeEmptyLibraryGuide::HomeEmptyLibraryGuide(BrowseEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    ThemeController& theme = environment.theme();
    const QMargins shadow = KavroSidebarSurfacePanel::shadowMargins();
    // The panels' shadow room counts toward the width and the gap between them.
    setMaximumWidth(maximumContentWidth + shadow.left() + shadow.right());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Were the shadow margins 6 above and 8 below, a spacing of 4 would be left and the visible
    // gap would be 8 + 4 + 6 = 18. Margins that add up to more than 18 give a spacing of 0, not a
    // negative one.
    column->setSpacing(std::max(0, 18 - shadow.top() - shadow.bottom()));

    auto* addMusic = new AddMusicPanel(theme, this);
    m_addMusicPanel = addMusic;
    auto* stack = new QVBoxLayout(addMusic);
    stack->setContentsMargins(shadow + QMargins(24, 32, 24, 32));
    stack->setSpacing(0);
    m_flowMark = new HomeOnboardingFlowMark(theme, 120, 14, addMusic);
    stack->addWidget(m_flowMark, 0, Qt::AlignHCenter);
    // Takes the chip's shadow room off the 24, since that room already adds to the space under the
    // mark.
    stack->addSpacing(24 - HomeFlowGlassChip::shadowRoom);
    auto* title = new HomeThemeLabel(theme, tr("Not kavroing yet?"), ThemeStyles::font(TextStyle::Title, QFont::DemiBold),
                                     [](const ThemeTokens& t) { return t.foreground; }, addMusic);
    title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addSpacing(12);
    auto* line = new HomeThemeLabel(theme, tr("Import into Kavro Library \u2014 or link a folder on this computer."),
                                    ThemeStyles::font(TextStyle::Body), [](const ThemeTokens& t) { return t.muted; },
                                    addMusic);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    // Both widths are needed: the preferred one makes the centred label ask for 440 instead of the
    // narrower width QLabel would work out for wrapped text, and the maximum stops it growing past
    // that.
    line->setPreferredWidth(440);
    line->setMaximumWidth(440);
    stack->addWidget(line, 0, Qt::AlignHCenter);
    stack->addSpacing(24);
    m_importControls = new LibraryImportOnboardingControls(addMusic);
    m_importControls->setCentred(true);
    m_importControls->setMaximumWidth(420);
    stack->addWidget(m_importControls, 0, Qt::AlignHCenter);
    stack->addSpacing(24);
    m_chooseFolder = new QPushButton(tr("Choose a folder\u2026"), addMusic);
    m_chooseFolder->setCursor(Qt::PointingHandCursor);
    m_chooseFolder->setFont(ThemeStyles::font(TextStyle::Body, QFont::DemiBold));
    m_chooseFolder->setIconSize(QSize(18, 18));
    styleProminentButton(m_chooseFolder, theme.tokens());
    // The button is the connection's context, so the restyling ends with the button; the theme
    // reference is used while the theme itself is emitting.
    connect(&theme, &ThemeController::tokensChanged, m_chooseFolder,
            [this, &theme] { styleProminentButton(m_chooseFolder, theme.tokens()); });
    stack->addWidget(m_chooseFolder, 0, Qt::AlignHCenter);
    connect(m_chooseFolder, &QPushButton::clicked, this, &HomeEmptyLibraryGuide::chooseFolder);
    column->addWidget(addMusic);

    // Created without a parent, because the guide panel on the next line adopts it.
    m_setup = new HomeEmptyInlineSetupPanels(environment);
    m_appearancePanel = new HomeEmptyGuidePanel(theme, tr("Appearance"), QStringLiteral("paintpalette"), m_setup, this);
    column->addWidget(m_appearancePanel);
}

QSize HomeEmptyLibraryGuide::sizeHint() const
{
    // The wrapped text makes the height depend on the width, so the height is asked for at the
    // maximum width, the same one this hint reports.
    const int width = maximumWidth();
    return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : QWidget::sizeHint().height()};
}

QRect HomeEmptyLibraryGuide::panelsRect() const
{
    // One rectangle spans both panels and the gap between them, so removing the margins trims the
    // outer shadow room alone. The geometries hold once the layout has run.
    const QRect both = m_addMusicPanel->geometry().united(m_appearancePanel->geometry());
    return both.marginsRemoved(KavroSidebarSurfacePanel::shadowMargins());
}

void HomeEmptyLibraryGuide::chooseFolder()
{
    // Recorded before the picker, so the model's own first-folder question does not come up: the
    // controls above are that choice.
    SettingsStore& settings = SettingsStore::standard();
    // A missing value counts as not recorded. The flag is written just when it is not yet true, so
    // later clicks leave the store alone.
    if (!settings.boolValue(choiceRecordedKey).value_or(false))
        settings.setBool(choiceRecordedKey, true);
    LibraryModel& model = m_environment.model();
    // The posted call can run after the model is gone; the guarded pointer then reads null where a
    // plain reference would dangle.
    QPointer<LibraryModel> guarded(&model);
    model.beginCancellableLibraryWork([guarded](const CancelToken& task) {
        // The picker blocks in its own loop: it opens after the click has returned.
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded, task] {
                // Checked when the posted call runs and not when it is posted, as the work may be
                // cancelled or the model destroyed in between.
                if (guarded && !task.isCancelled())
                    guarded->addLibraryFolder();
            },
            Qt::QueuedConnection);
    });
}

HomeEmptyLibraryScreen::HomeEmptyLibraryScreen(BrowseEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      m_backdrop(new HomeEmptyLibraryBackdrop(environment.theme(), this)),
      m_scroll(new QScrollArea(this)),
      m_guide(new HomeEmptyLibraryGuide(environment))
{
    setObjectName(QStringLiteral("HomeEmptyLibraryScreen"));
    auto* layers = new QVBoxLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(m_scroll);
    // Puts the backdrop beneath the scroll area. It is not in the layout, so resizeEvent gives it
    // its size.
    m_backdrop->lower();

    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area fit the content to the viewport, which gives the stretches above and
    // below the guide room to share. Without it the content would keep its own size.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    // The content is at least the visible height with the guide centred in it: centred while it
    // fits, 32 points from the top and scrolling when it does not.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    const QMargins shadow = KavroSidebarSurfacePanel::shadowMargins();
    auto* centring = new QVBoxLayout(content);
    // With a shadow margin of 10 on the left the layout margin is 14, and the visible panel still
    // starts 24 from the side.
    centring->setContentsMargins(24 - shadow.left(), 32 - shadow.top(), 24 - shadow.right(), 32 - shadow.bottom());
    centring->addStretch(1);
    // The layout hands the parentless guide to the content widget, which the scroll area in turn
    // owns after setWidget.
    centring->addWidget(m_guide, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    m_guide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_scroll->setWidget(content);
}

void HomeEmptyLibraryScreen::resizeEvent(QResizeEvent* event)
{
    // Without this the backdrop would keep its old size, since no layout manages it.
    m_backdrop->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace kavro
