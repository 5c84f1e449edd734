/*
 * Builds the titled panel of the empty home and the appearance controls inside it. A click on a
 * segment writes its tag to the settings store; the store's change signal then leads to refresh(),
 * which sets both pickers and the bar miniature from the stored values, so edits made elsewhere
 * take the same path. The store is thus the single source of the selection. Labels, symbols and
 * pickers restyle themselves on each token change, and the divider repaints.
 */
#include "KavroApp/Home/HomeEmptyGuidePanel.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Chrome/ThemePresetPicker.h"
#include "KavroApp/NowPlayingBar/PlaybackBarStylePreview.h"
#include "KavroApp/Support/ChosenOptionGroup.h"
#include "KavroApp/Settings/PlaybackSettingsPane.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The divider of the setup content: a hairline in the border colour at 0.45.
class SetupDivider final : public QWidget {
public:
    SetupDivider(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
    {
        setFixedHeight(1);
        // The empty qOverload picks the update() without arguments; the tokens the signal carries
        // are dropped, since paintEvent reads the current ones.
        connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(m_theme.tokens().border, 0.45));
    }

private:
    ThemeController& m_theme;
};

// A symbol pixmap in a theme colour that follows theme changes.
class SetupSymbol final : public QLabel {
public:
    SetupSymbol(ThemeController& theme, QString symbol, int side, QWidget* parent)
        : QLabel(parent), m_theme(theme), m_symbol(std::move(symbol)), m_side(side)
    {
        setFixedSize(side, side);
        restyle();
        connect(&m_theme, &ThemeController::tokensChanged, this, [this] { restyle(); });
    }

private:
    void restyle()
    {
        // The accent is drawn into the pixmap itself, so a theme change needs a new pixmap and not
        // just a repaint. Rendering at the device pixel ratio keeps the symbol sharp on scaled
        // displays.
        setPixmap(ThemeAssets::symbolPixmap(m_symbol, m_side, m_theme.tokens().accent, devicePixelRatioF()));
    }
    ThemeController& m_theme;
    QString m_symbol;
    int m_side;
};

} // namespace

// The role is a function and not a fixed colour, so restyle() can ask it again for each new set of
// tokens. Plain text format shows markup characters in a title literally.
HomeThemeLabel::HomeThemeLabel(ThemeController& theme, const QString& text, const QFont& font, Role role, QWidget* parent)
    : QLabel(text, parent), m_theme(theme), m_role(std::move(role))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    restyle();
    connect(&m_theme, &ThemeController::tokensChanged, this, &HomeThemeLabel::restyle);
}

QSize HomeThemeLabel::sizeHint() const
{
    // Zero or less means no width was asked for and QLabel decides. Otherwise the height follows
    // from wrapping at that width: a preferred width of 440 asks for 440 by as many lines as the
    // text then needs.
    if (m_preferredWidth <= 0)
        return QLabel::sizeHint();
    return {m_preferredWidth, heightForWidth(m_preferredWidth)};
}

void HomeThemeLabel::restyle()
{
    // Starts from the label's present palette, so the other colour roles stay as they are.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_role(m_theme.tokens()));
    setPalette(palette);
}

HomeSegmentedPicker::HomeSegmentedPicker(ThemeController& theme, const QString& accessibleLabel,
                                         const QList<std::pair<QString, QString>>& segments, QWidget* parent)
    : QWidget(parent), m_theme(theme), m_group(new QButtonGroup(this))
{
    // The label is not shown; assistive technologies read it.
    setAccessibleName(accessibleLabel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QPushButton(segments[i].first, this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(84);
        // The style sheet rounds the outer corners by this property. It is set before the sheet is
        // first applied, so its selectors match without a repolish; a lone segment counts as
        // "first".
        button->setProperty("segmentPosition", i == 0 ? "first" : i == segments.size() - 1 ? "last" : "middle");
        // The button's id is its index in m_tags. Every lookup between buttons and tags rests on
        // the two being filled in step.
        m_group->addButton(button, i);
        m_tags.append(segments[i].second);
        row->addWidget(button);
    }
    row->addStretch(1);
    // Read as the one-of-many choice it is (radio buttons, the chosen one checked), not check boxes.
    ChosenOptionGroup::follow(m_group);
    // idClicked comes from clicks and not from setChecked, so setSelectedTag() does not emit
    // picked and a refresh from the store cannot write back to it.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT picked(m_tags.value(id)); });
    restyle();
    connect(&m_theme, &ThemeController::tokensChanged, this, &HomeSegmentedPicker::restyle);
}

void HomeSegmentedPicker::setSelectedTag(const QString& tag)
{
    // An unknown tag gives -1, which matches no button because the ids start at 0, so every
    // segment ends up unchecked.
    const int index = m_tags.indexOf(tag);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // states are set. Without this, the old segment would stay checked for a tag no segment
    // carries.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(m_group->id(button) == index);
    m_group->setExclusive(true);
}

QString HomeSegmentedPicker::selectedTag() const
{
    // checkedId() is -1 when nothing is checked.
    return m_group->checkedId() < 0 ? QString() : m_tags.value(m_group->checkedId());
}

QAbstractButton* HomeSegmentedPicker::segment(const QString& tag) const
{
    // Null for a tag no segment carries: its index is -1, an id no button has.
    return m_group->button(int(m_tags.indexOf(tag)));
}

void HomeSegmentedPicker::restyle()
{
    const ThemeTokens& t = m_theme.tokens();
    auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    // The first arg call fills %1 to %9 in one pass and leaves %10, which the second call then
    // fills as the lowest marker left. The negative left margin lays neighbouring borders over
    // each other, so two segments share one line; the first segment resets it. The disabled rules
    // come last to win over the equally specific ones before them.
    setStyleSheet(QStringLiteral(
                      "QPushButton { border: 1px solid %1; background: %2; color: %3; padding: 5px 14px; margin-left: -1px; }"
                      "QPushButton[segmentPosition=\"first\"] { border-top-left-radius: 7px; border-bottom-left-radius: 7px; margin-left: 0; }"
                      "QPushButton[segmentPosition=\"last\"] { border-top-right-radius: 7px; border-bottom-right-radius: 7px; }"
                      "QPushButton:hover { background: %4; }"
                      "QPushButton:checked { background: %5; border-color: %6; color: %3; font-weight: 600; }"
                      "QPushButton:disabled { border-color: %7; color: %8; }"
                      "QPushButton:checked:disabled { background: %9; border-color: %10; }")
                      .arg(css(t.border), css(withOpacity(t.background, 0.35)), css(t.foreground),
                           css(withOpacity(t.border, 0.5)), css(withOpacity(t.accent, 0.22)), css(t.accent),
                           css(withOpacity(t.border, kDisabledControlOpacity)),
                           css(withOpacity(t.foreground, kDisabledControlOpacity)),
                           css(withOpacity(t.accent, 0.22 * kDisabledControlOpacity)))
                      .arg(css(withOpacity(t.accent, kDisabledControlOpacity))));
}

QWidget* makeHomeSetupLabel(ThemeController& theme, const QString& title, const QString& symbol, QWidget* parent)
{
    auto* label = new QWidget(parent);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Sized from the title's font, two pixels larger, so the symbol keeps its proportion to the
    // text if the style's metrics change.
    const int side = ThemeStyles::metrics(TextStyle::Title3).pixelSize + 2;
    row->addWidget(new SetupSymbol(theme, symbol, side, label), 0, Qt::AlignVCenter);
    row->addWidget(new HomeThemeLabel(theme, title, ThemeStyles::font(TextStyle::Title3, QFont::DemiBold),
                                      [](const ThemeTokens& t) { return t.foreground; }, label),
                   0, Qt::AlignVCenter);
    row->addStretch(1);
    return label;
}

HomeEmptyGuidePanel::HomeEmptyGuidePanel(ThemeController& theme, const QString& title, const QString& symbol,
                                         QWidget* content, QWidget* parent)
    : KavroSidebarSurfacePanel(theme, 20, parent)
{
    auto* column = new QVBoxLayout(this);
    // The layout's margins count from the widget's edge, which includes the room for the shadow;
    // adding that room leaves 20 of padding inside the visible panel.
    column->setContentsMargins(shadowMargins() + QMargins(20, 20, 20, 20));
    column->setSpacing(14);
    column->addWidget(makeHomeSetupLabel(theme, title, symbol, this));
    // The panel takes over the content, which may be created without a parent and must not be
    // null.
    content->setParent(this);
    column->addWidget(content);
}

HomeEmptyInlineSetupPanels::HomeEmptyInlineSetupPanels(BrowseEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      m_settings(SettingsStore::standard()),
      m_presets(new ThemePresetPicker(environment.theme(), m_settings, this)),
      m_appearance(new HomeSegmentedPicker(environment.theme(), tr("Light & dark"),
                                           [] {
                                               // Each mode's raw value serves as its segment's tag,
                                               // so the tag picked is the very text stored under
                                               // the settings key.
                                               QList<std::pair<QString, QString>> modes;
                                               for (const AppearanceMode mode : AppearanceModes::allCases)
                                                   modes.append({AppearanceModes::label(mode), AppearanceModes::rawValue(mode)});
                                               return modes;
                                           }(),
                                           this)),
      m_barStyle(new HomeSegmentedPicker(environment.theme(), tr("Style"),
                                         {{tr("Bar"), QStringLiteral("bar")}, {tr("Compact"), QStringLiteral("compact")}},
                                         this)),
      m_preview(new PlaybackBarStylePreview(environment, PlaybackBarStyle::bar, previewViewportWidth, this))
{
    ThemeController& theme = environment.theme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_presets);
    column->addSpacing(12);
    column->addWidget(m_appearance);
    column->addSpacing(8 + 14);
    column->addWidget(new SetupDivider(theme, this));
    column->addSpacing(14);
    column->addWidget(makeHomeSetupLabel(theme, tr("Playback bar"), QStringLiteral("rectangle.bottomthird.inset.filled"), this));
    column->addSpacing(16 + 2);
    column->addWidget(m_barStyle);
    column->addSpacing(12);
    column->addWidget(m_preview);

    // Writes the store and nothing else; the miniature and the pickers are brought in line by
    // refresh().
    connect(m_appearance, &HomeSegmentedPicker::picked, this,
            [this](const QString& tag) { m_settings.setString(AppearanceModes::storageKey, tag); });
    connect(m_barStyle, &HomeSegmentedPicker::picked, this,
            [this](const QString& tag) { m_settings.setString(PlaybackBarStylePreferences::key, tag); });
    // The store reports changes of all its keys, so those that concern neither picker are passed
    // over.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == AppearanceModes::storageKey || key == PlaybackBarStylePreferences::key)
            refresh();
    });
    // Neither picker has a checked segment until this first call.
    refresh();
}

void HomeEmptyInlineSetupPanels::refresh()
{
    // With nothing stored, the pickers show "system" and "bar".
    m_appearance->setSelectedTag(m_settings.stringValue(AppearanceModes::storageKey).value_or(QStringLiteral("system")));
    const QString style = m_settings.stringValue(PlaybackBarStylePreferences::key).value_or(QStringLiteral("bar"));
    m_barStyle->setSelectedTag(style);
    // Any text other than "compact" draws the bar style. A stored value that neither segment
    // carries thus leaves the picker unchecked while the miniature shows the bar.
    m_preview->setStyle(style == QStringLiteral("compact") ? PlaybackBarStyle::compact : PlaybackBarStyle::bar);
}

} // namespace kavro
