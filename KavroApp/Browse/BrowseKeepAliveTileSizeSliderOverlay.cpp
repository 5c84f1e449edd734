/*
 * Keeps a tile size slider in the bottom right corner of its parent, tied to the setting of the
 * section on screen. Changes of section, drill page, track, detail width, relevant settings or
 * parent size all run refresh(), which picks the binding, loads the slider and then shows, hides
 * and places the capsule. Moves of the slider go the other way, into the setting named by the
 * binding. Signals are blocked while refresh() loads the slider, so the two directions do not feed
 * each other.
 */
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>

namespace kavro {

namespace {
const QString kGenresViewModeKey = QStringLiteral("genresBrowseViewMode");
const QString kBarStyleKey = QStringLiteral("playbackBarStyle");
} // namespace

// No binding means no slider, and refresh() then hides the overlay. For genres only the exact
// value "list" does this; other values count as a grid.
std::optional<BrowseKeepAliveTileSizeSliderOverlay::Binding>
BrowseKeepAliveTileSizeSliderOverlay::binding(LibraryNavigation::Section section, const QString& genresViewModeRaw)
{
    using Section = LibraryNavigation::Section;
    switch (section) {
    case Section::albums: return Binding{QStringLiteral("albumGridPreferredTileSize"), 120, 400, 160};
    case Section::artists: return Binding{QStringLiteral("artistGridPreferredTileSize"), 110, 320, 160};
    case Section::genres:
        if (genresViewModeRaw == u"list")
            return std::nullopt;
        return Binding{QStringLiteral("browseTagGridPreferredTileSize"), 110, 220, 140};
    default: return std::nullopt;
    }
}

// The cases run from the least dependent to the most: without a track or with a style other than
// compact the width plays no part, and a width of 100 or less gets a fixed distance before the
// bar's height is asked for.
double BrowseKeepAliveTileSizeSliderOverlay::bottomPadding(bool trackLoaded, const QString& playbackBarStyleRaw,
                                                           double browseDetailContentWidth)
{
    if (!trackLoaded)
        return 16;
    if (playbackBarStyleRaw != u"compact")
        return 20;
    if (browseDetailContentWidth <= 100)
        return 100;
    const double barHeight = CompactPlaybackChrome::barHeight(browseDetailContentWidth);
    // Beside the bar, half of the height above 30 is added to 16; otherwise the slider goes above
    // the bar. A bar 60 high gives 15 + 16 = 31 beside it and 60 + 24 = 84 above it. The max keeps
    // a bar lower than 30 at 16.
    if (CompactPlaybackChrome::sliderFitsBesideBar(browseDetailContentWidth))
        return std::max((barHeight - 30) / 2, 0.0) + 16;
    return barHeight + 24;
}

// Built on the same bottomPadding() that places the capsule, so the reserved space follows its
// position.
double BrowseKeepAliveTileSizeSliderOverlay::reservedHeight(bool trackLoaded, const QString& playbackBarStyleRaw,
                                                             double browseDetailContentWidth)
{
    return bottomPadding(trackLoaded, playbackBarStyleRaw, browseDetailContentWidth) + capsuleHeight + clearanceAbove;
}

BrowseKeepAliveTileSizeSliderOverlay::BrowseKeepAliveTileSizeSliderOverlay(BrowseEnvironment& environment,
                                                                           SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_settings(settings), m_slider(new QSlider(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("tileSizeSlider"));
    // refresh() places the capsule by these same constants and not by its actual size, so the two
    // must agree.
    setFixedSize(capsuleWidth, capsuleHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(0);
    m_slider->setObjectName(QStringLiteral("tileSizeSliderControl"));
    m_slider->setAccessibleName(QStringLiteral("Tile size"));
    m_slider->setFixedSize(sliderWidth, sliderHeight);
    m_slider->setAttribute(Qt::WA_MacMiniSize);
    // Tab reaches the slider, but a click does not take the focus from where it was.
    m_slider->setFocusPolicy(Qt::TabFocus);
    // The style draws its fill in the accent whatever its state.
    fadeWholeWhileDisabled(m_slider);
    row->addWidget(m_slider);
    // Every position is a size: the setting is written as the slider moves.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_binding)
            m_settings.setDouble(m_binding->key, double(value));
    });

    LibraryModel& model = environment.model();
    const auto follow = [this] { refresh(); };
    connect(&model, &LibraryModel::contentSectionChanged, this, follow);
    connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, this, follow);
    connect(&environment.engine(), &PlaybackEngine::currentTrackChanged, this, follow);
    connect(&environment, &BrowseEnvironment::browseDetailContentWidthChanged, this, follow);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        // The slider's own key is passed over while the handle is held, because those changes come
        // from the drag itself. The bar style must be tested before the prefix below, which it
        // also matches: it moves the capsule, while the other playbackBar settings only need a
        // repaint.
        if (key == kGenresViewModeKey || key == kBarStyleKey || (m_binding && key == m_binding->key && !m_slider->isSliderDown()))
            refresh();
        else if (key.startsWith(u"playbackBar"))
            update();
    });
    // Resizes of the parent do not reach a child as events of its own, so the filter is what keeps
    // the capsule in the corner.
    if (parent)
        parent->installEventFilter(this);
    refresh();
}

bool BrowseKeepAliveTileSizeSliderOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void BrowseKeepAliveTileSizeSliderOverlay::refresh()
{
    const LibraryModel& model = m_environment.model();
    const bool drill = model.navigation.drill().has_value();
    const std::optional<Binding> next =
        drill ? std::nullopt
              : binding(model.contentSection(), m_settings.stringValue(kGenresViewModeKey).value_or(QStringLiteral("grid")));
    if (next != m_binding) {
        m_binding = next;
        if (m_binding) {
            // setRange can pull the current value into the new range. With the handle at 350 and a
            // new maximum of 320, an unblocked signal would write 320 under the new section's key.
            const QSignalBlocker quiet(m_slider);
            m_slider->setRange(int(m_binding->minimum), int(m_binding->maximum));
        }
    }
    // A held handle is left where the user has it. Otherwise the stored size is clamped and
    // rounded for display only; the setting keeps its value.
    if (m_binding && !m_slider->isSliderDown()) {
        const QSignalBlocker quiet(m_slider);
        const double stored = m_settings.doubleValue(m_binding->key).value_or(m_binding->defaultValue);
        m_slider->setValue(int(std::lround(std::clamp(stored, m_binding->minimum, m_binding->maximum))));
    }
    // Hidden: no clicks in the corner and nothing for assistive technology.
    setVisible(m_binding.has_value());
    if (!m_binding || !parentWidget())
        return;
    // Measured up from the parent's bottom edge to the capsule's lower edge, which is why the
    // capsule's height is subtracted as well.
    const double b = bottomPadding(m_environment.engine().currentTrack().has_value(),
                                   m_settings.stringValue(kBarStyleKey).value_or(QStringLiteral("bar")),
                                   m_environment.browseDetailContentWidth());
    const QWidget* host = parentWidget();
    move(int(std::lround(host->width() - trailingPadding - capsuleWidth)), int(std::lround(host->height() - b - capsuleHeight)));
    raise();
}

void BrowseKeepAliveTileSizeSliderOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill, tokens and scheme are read anew at each paint, so a theme or bar setting change needs
    // no more than update().
    PlaybackBarMatchedCapsule::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                     PlaybackBarSurfaceFill::settings(m_settings), m_environment.theme().tokens(),
                                     m_environment.theme().colorScheme());
}

} // namespace kavro
