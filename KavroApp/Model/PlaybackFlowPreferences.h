// The floating playback widget's stored settings: the keys, the three enumerations its parts share,
// the width ranges every reader clamps to, the one migration, and the display choice. Stateless over
// the settings store and the screens; main thread. Lives with the model so the settings pane, the
// widget and the spotlight all read the same vocabulary.
#pragma once

#include "LibraryCore/Model/EnumText.h"

#include <optional>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringView>

class QScreen;

namespace kavro {

class SettingsStore;

enum class PlaybackFlowWidgetAnchor { bottomCenter, bottomTrailing, bottomLeading, topCenter, topTrailing, topLeading };
enum class PlaybackFlowCollapsedStyle { minimalBar, artworkTicker };
enum class PlaybackFlowExpandedStyle { bar, card };

QString toText(PlaybackFlowWidgetAnchor anchor);
QString toText(PlaybackFlowCollapsedStyle style);
QString toText(PlaybackFlowExpandedStyle style);
// Unknown text gives no value; readers fall back as PlaybackFlowPreferences does.
template <> std::optional<PlaybackFlowWidgetAnchor> fromText(QStringView text);
template <> std::optional<PlaybackFlowCollapsedStyle> fromText(QStringView text);
template <> std::optional<PlaybackFlowExpandedStyle> fromText(QStringView text);
// Picker titles ("Bottom center", "Minimal bar", "Card", ...).
QString title(PlaybackFlowWidgetAnchor anchor);
QString title(PlaybackFlowCollapsedStyle style);
QString title(PlaybackFlowExpandedStyle style);
bool isTopAnchor(PlaybackFlowWidgetAnchor anchor);

struct WidthRange {
    double lower = 0;
    double upper = 0;
    double clamp(double value) const;
    friend bool operator==(const WidthRange&, const WidthRange&) = default;
};

namespace PlaybackFlowPreferences {

inline constexpr QStringView enabledKey = u"playbackFlowWidgetEnabled";
inline constexpr QStringView alwaysShowInitialBarKey = u"playbackFlowWidgetAlwaysShowInitialBar";
inline constexpr QStringView anchorKey = u"playbackFlowWidgetAnchor";
inline constexpr QStringView displayIDKey = u"playbackFlowWidgetDisplayID";
inline constexpr QStringView alwaysExpandedKey = u"playbackFlowWidgetAlwaysExpanded";
inline constexpr QStringView collapsedStyleKey = u"playbackFlowCollapsedStyle";
inline constexpr QStringView collapsedBarWidthKey = u"playbackFlowCollapsedBarWidth";
inline constexpr QStringView expandedStyleKey = u"playbackFlowExpandedStyle";
inline constexpr QStringView expandedBarWidthKey = u"playbackFlowExpandedBarWidth";
inline constexpr QStringView cardWidthKey = u"playbackFlowCardWidth";
inline constexpr QStringView barWidthPreviewNonceKey = u"playbackFlowPlaybackBarWidthPreviewNonce";
inline constexpr QStringView positionHintNonceKey = u"playbackFlowWidgetPositionHintNonce";
inline constexpr QStringView focusSettingsTabKey = u"playbackFlowFocusPlaybackSettingsTab";
inline constexpr QStringView legacyTrackInfoWidthKey = u"playbackFlowExpandedTrackInfoWidth";

// The ten keys the settings window's reset-all removes (counters, focus flag and old key stay).
QStringList resetKeys();

WidthRange collapsedWidthRange(PlaybackFlowCollapsedStyle style);   // 40…120, 160…400
double collapsedWidthOnPick(PlaybackFlowCollapsedStyle style);      // 40, 160
inline constexpr WidthRange expandedBarWidthRange{240, 480};
inline constexpr WidthRange cardWidthRange{180, 280};

// Readers: absent or mistyped values give the default, widths come back clamped.
bool isEnabled(const SettingsStore& defaults);            // false
bool alwaysShowInitialBar(const SettingsStore& defaults); // true
bool alwaysExpanded(const SettingsStore& defaults);       // false
PlaybackFlowWidgetAnchor anchor(const SettingsStore& defaults);             // topCenter
PlaybackFlowCollapsedStyle collapsedStyle(const SettingsStore& defaults);   // minimalBar
PlaybackFlowExpandedStyle expandedStyle(const SettingsStore& defaults);     // bar
// Clamped to the range of the collapsed style stored at the moment of reading.
double collapsedBarWidth(const SettingsStore& defaults);
double expandedBarWidth(const SettingsStore& defaults);
double cardWidth(const SettingsStore& defaults);
// 0: the main screen. A stored value outside 0…0xFFFFFFFF counts as 0.
quint32 displayID(const SettingsStore& defaults);

// Writers clamp the same way.
void setCollapsedBarWidth(SettingsStore& defaults, double width);
void setExpandedBarWidth(SettingsStore& defaults, double width);
void setCardWidth(SettingsStore& defaults, double width);
// Stores the style and the width that goes with it.
void pickCollapsedStyle(SettingsStore& defaults, PlaybackFlowCollapsedStyle style);
// Counters only ever grow by one.
void increaseCounter(SettingsStore& defaults, QStringView key);

// Carries the old track-info width over to the bar width once: x + 252, within 240…480.
void migrateExpandedBarWidthIfNeeded(SettingsStore& defaults);

} // namespace PlaybackFlowPreferences

// One screen as the widget sees it: identity, name, full and available geometry (Qt's y grows down).
struct FlowWidgetScreen {
    quint32 id = 0;
    QString name;
    QRect geometry;
    QRect availableGeometry;
    bool isPrimary = false;
    friend bool operator==(const FlowWidgetScreen&, const FlowWidgetScreen&) = default;
};

struct PlaybackFlowWidgetDisplayChoice {
    quint32 id = 0;
    QString label;
    friend bool operator==(const PlaybackFlowWidgetDisplayChoice&, const PlaybackFlowWidgetDisplayChoice&) = default;
};
size_t qHash(const PlaybackFlowWidgetDisplayChoice& choice, size_t seed = 0) noexcept;

// The connected screens, in the platform's order, and a signal when their set, the primary one or
// any geometry changes. The app uses the Qt source; tests hand in fixed screens.
class FlowWidgetScreenSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<FlowWidgetScreen> screens() const = 0;
    // The Qt source, made on first use; lives for the process.
    static FlowWidgetScreenSource& standard();

Q_SIGNALS:
    void changed();
};

namespace PlaybackFlowWidgetDisplays {

// A stable, non-zero 32-bit id from the output name and serial number (the same across runs).
quint32 displayID(const QString& name, const QString& serialNumber);
// The model, else the output name, trimmed; "Display" when nothing is left.
QString displayName(const QString& model, const QString& name);
FlowWidgetScreen describe(const QScreen& screen);

// One choice per screen: the name, " · W×H" when another screen shares it, " (main)" on the primary.
QList<PlaybackFlowWidgetDisplayChoice> connectedChoices(const QList<FlowWidgetScreen>& screens);
QList<PlaybackFlowWidgetDisplayChoice> connectedChoices();
// The screen with this id; else (0, or gone) the primary, else the first; none without screens.
std::optional<FlowWidgetScreen> screen(quint32 storedDisplayID, const QList<FlowWidgetScreen>& screens);

// The floating panel needs a window system that lets an application place and raise its own
// windows (X11 or XWayland); native Wayland does not. Empty when supported, else the sentence the
// settings switch shows as its tooltip.
QString floatingPanelUnsupportedReason(const QString& platformName);
QString floatingPanelUnsupportedReason(); // for the running application
inline bool isFloatingPanelSupported() { return floatingPanelUnsupportedReason().isEmpty(); }

} // namespace PlaybackFlowWidgetDisplays
} // namespace kavro
