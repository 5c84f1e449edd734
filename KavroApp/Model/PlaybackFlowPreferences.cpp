/*
 * Turns the playback flow widget's stored settings into usable values and finds the screen the
 * widget belongs on. Readers take a SettingsStore, parse text through fromText or numbers through
 * numberValue, and replace missing or unknown values with a default, so callers get a usable
 * choice even from an empty store. Widths are clamped both when written and when read, and the
 * collapsed width's range depends on the style stored beside it. Screens are described from Qt's
 * live list, each with an id computed to survive restarts, and a stored id is matched against that
 * list with fallbacks. One shared source object signals when the screens change.
 */
#include "KavroApp/Model/PlaybackFlowPreferences.h"

#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>

namespace kavro {

namespace {

// One anchor with its stored name and the title shown to the user. The stored name must stay
// stable, since settings already written hold it; the title can change freely.
struct AnchorRow {
    PlaybackFlowWidgetAnchor anchor;
    const char16_t* text;
    const char16_t* title;
};
// Rows must stand in the order of the enum's integer values: toText and title index this table
// with int(anchor), so a row out of place would yield another anchor's text. fromText searches by
// content and does not depend on the order.
constexpr AnchorRow kAnchors[] = {
    {PlaybackFlowWidgetAnchor::bottomCenter, u"bottomCenter", u"Bottom center"},
    {PlaybackFlowWidgetAnchor::bottomTrailing, u"bottomTrailing", u"Bottom right"},
    {PlaybackFlowWidgetAnchor::bottomLeading, u"bottomLeading", u"Bottom left"},
    {PlaybackFlowWidgetAnchor::topCenter, u"topCenter", u"Top center"},
    {PlaybackFlowWidgetAnchor::topTrailing, u"topTrailing", u"Top right"},
    {PlaybackFlowWidgetAnchor::topLeading, u"topLeading", u"Top left"},
};

QString key(QStringView k) { return k.toString(); }

// Ints and doubles both count as numbers; anything else gives none.
std::optional<double> numberValue(const SettingsStore& store, QStringView k)
{
    if (const auto d = store.doubleValue(key(k)))
        return d;
    if (const auto i = store.intValue(key(k)))
        return double(*i);
    return std::nullopt;
}

double widthValue(const SettingsStore& store, QStringView k, double fallback, WidthRange range)
{
    // The fallback is clamped too, so a default outside the range still comes out inside it.
    return range.clamp(numberValue(store, k).value_or(fallback));
}

} // namespace

double WidthRange::clamp(double value) const
{
    // std::clamp requires lower <= upper; a range built the other way round is undefined
    // behaviour.
    return std::clamp(value, lower, upper);
}

QString toText(PlaybackFlowWidgetAnchor anchor)
{
    return QString::fromUtf16(kAnchors[int(anchor)].text);
}

QString toText(PlaybackFlowCollapsedStyle style)
{
    return style == PlaybackFlowCollapsedStyle::artworkTicker ? QStringLiteral("artworkTicker") : QStringLiteral("minimalBar");
}

QString toText(PlaybackFlowExpandedStyle style)
{
    return style == PlaybackFlowExpandedStyle::card ? QStringLiteral("card") : QStringLiteral("bar");
}

// Exact, case-sensitive match against the stored names. Empty or unknown text gives none, which
// the settings readers turn into their default.
template <> std::optional<PlaybackFlowWidgetAnchor> fromText(QStringView text)
{
    for (const AnchorRow& row : kAnchors)
        if (text == QStringView(row.text))
            return row.anchor;
    return std::nullopt;
}

template <> std::optional<PlaybackFlowCollapsedStyle> fromText(QStringView text)
{
    if (text == u"minimalBar")
        return PlaybackFlowCollapsedStyle::minimalBar;
    if (text == u"artworkTicker")
        return PlaybackFlowCollapsedStyle::artworkTicker;
    return std::nullopt;
}

template <> std::optional<PlaybackFlowExpandedStyle> fromText(QStringView text)
{
    if (text == u"bar")
        return PlaybackFlowExpandedStyle::bar;
    if (text == u"card")
        return PlaybackFlowExpandedStyle::card;
    return std::nullopt;
}

QString title(PlaybackFlowWidgetAnchor anchor)
{
    return QString::fromUtf16(kAnchors[int(anchor)].title);
}

QString title(PlaybackFlowCollapsedStyle style)
{
    return style == PlaybackFlowCollapsedStyle::artworkTicker ? QStringLiteral("Artwork & scrolling track") : QStringLiteral("Minimal bar");
}

QString title(PlaybackFlowExpandedStyle style)
{
    return style == PlaybackFlowExpandedStyle::card ? QStringLiteral("Card") : QStringLiteral("Playback bar");
}

bool isTopAnchor(PlaybackFlowWidgetAnchor anchor)
{
    return anchor == PlaybackFlowWidgetAnchor::topCenter || anchor == PlaybackFlowWidgetAnchor::topTrailing
        || anchor == PlaybackFlowWidgetAnchor::topLeading;
}

namespace PlaybackFlowPreferences {

QStringList resetKeys()
{
    return {key(enabledKey), key(alwaysShowInitialBarKey), key(anchorKey), key(collapsedStyleKey), key(collapsedBarWidthKey),
            key(expandedStyleKey), key(expandedBarWidthKey), key(cardWidthKey), key(displayIDKey), key(alwaysExpandedKey)};
}

// Both styles keep their width under one key, so the same stored number reads differently by
// style: 300 stays 300 for artworkTicker but becomes 120 for minimalBar.
WidthRange collapsedWidthRange(PlaybackFlowCollapsedStyle style)
{
    return style == PlaybackFlowCollapsedStyle::artworkTicker ? WidthRange{160, 400} : WidthRange{40, 120};
}

double collapsedWidthOnPick(PlaybackFlowCollapsedStyle style)
{
    return collapsedWidthRange(style).lower;
}

bool isEnabled(const SettingsStore& defaults)
{
    return defaults.boolValue(key(enabledKey)).value_or(false);
}

bool alwaysShowInitialBar(const SettingsStore& defaults)
{
    return defaults.boolValue(key(alwaysShowInitialBarKey)).value_or(true);
}

bool alwaysExpanded(const SettingsStore& defaults)
{
    return defaults.boolValue(key(alwaysExpandedKey)).value_or(false);
}

PlaybackFlowWidgetAnchor anchor(const SettingsStore& defaults)
{
    return fromText<PlaybackFlowWidgetAnchor>(defaults.stringValue(key(anchorKey)).value_or(QString()))
        .value_or(PlaybackFlowWidgetAnchor::topCenter);
}

PlaybackFlowCollapsedStyle collapsedStyle(const SettingsStore& defaults)
{
    return fromText<PlaybackFlowCollapsedStyle>(defaults.stringValue(key(collapsedStyleKey)).value_or(QString()))
        .value_or(PlaybackFlowCollapsedStyle::minimalBar);
}

PlaybackFlowExpandedStyle expandedStyle(const SettingsStore& defaults)
{
    return fromText<PlaybackFlowExpandedStyle>(defaults.stringValue(key(expandedStyleKey)).value_or(QString()))
        .value_or(PlaybackFlowExpandedStyle::bar);
}

double collapsedBarWidth(const SettingsStore& defaults)
{
    // The fallback of 40 suits minimalBar; with artworkTicker stored and no width, the clamp
    // raises it to 160.
    return widthValue(defaults, collapsedBarWidthKey, 40, collapsedWidthRange(collapsedStyle(defaults)));
}

double expandedBarWidth(const SettingsStore& defaults)
{
    return widthValue(defaults, expandedBarWidthKey, 360, expandedBarWidthRange);
}

double cardWidth(const SettingsStore& defaults)
{
    return widthValue(defaults, cardWidthKey, 216, cardWidthRange);
}

quint32 displayID(const SettingsStore& defaults)
{
    // Read as 64 bits so that ids above the signed 32-bit range survive. A negative value, or one
    // above 4294967295, becomes 0, which the screen lookup takes as no choice.
    const qint64 stored = defaults.intValue(key(displayIDKey)).value_or(0);
    return stored < 0 || stored > qint64(0xFFFFFFFFu) ? 0 : quint32(stored);
}

void setCollapsedBarWidth(SettingsStore& defaults, double width)
{
    // The range comes from the style in the store at this moment, so a new style has to be stored
    // before a width meant for it.
    defaults.setDouble(key(collapsedBarWidthKey), collapsedWidthRange(collapsedStyle(defaults)).clamp(width));
}

void setExpandedBarWidth(SettingsStore& defaults, double width)
{
    defaults.setDouble(key(expandedBarWidthKey), expandedBarWidthRange.clamp(width));
}

void setCardWidth(SettingsStore& defaults, double width)
{
    defaults.setDouble(key(cardWidthKey), cardWidthRange.clamp(width));
}

void pickCollapsedStyle(SettingsStore& defaults, PlaybackFlowCollapsedStyle style)
{
    // Replaces the width along with the style, because the previous one belongs to another range:
    // going from a 100 wide minimalBar to artworkTicker stores 160, and going back stores 40, not
    // 100.
    defaults.setString(key(collapsedStyleKey), toText(style));
    defaults.setDouble(key(collapsedBarWidthKey), collapsedWidthOnPick(style));
}

void increaseCounter(SettingsStore& defaults, QStringView k)
{
    // A counter not stored yet starts from 0, so the first call stores 1.
    defaults.setInt(key(k), defaults.intValue(key(k)).value_or(0) + 1);
}

void migrateExpandedBarWidthIfNeeded(SettingsStore& defaults)
{
    // A width already stored wins, which also makes repeated calls harmless: after the first
    // conversion the key exists.
    if (defaults.contains(key(expandedBarWidthKey)))
        return;
    const auto old = numberValue(defaults, legacyTrackInfoWidthKey);
    if (!old)
        return;
    // The converted width is held within 240 to 480: an old 100 gives 352, and an old 300 gives
    // 552, stored as 480.
    double width = *old + 252;
    if (width <= 240)
        width = 240;
    if (width > 480)
        width = 480;
    defaults.setDouble(key(expandedBarWidthKey), width);
}

} // namespace PlaybackFlowPreferences

size_t qHash(const PlaybackFlowWidgetDisplayChoice& choice, size_t seed) noexcept
{
    // Both fields enter the hash, so choices that compare equal must agree in id and label.
    return qHashMulti(seed, choice.id, choice.label);
}

namespace {

// Follows the application's screens: their set, the primary one and every screen's geometry.
class QtFlowWidgetScreenSource final : public FlowWidgetScreenSource {
public:
    QtFlowWidgetScreenSource()
    {
        // Null without an application object, or with one that has no GUI; nothing is connected
        // then and this source never signals a change.
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        // The new screen is watched before the change is announced; otherwise its later geometry
        // changes would go unnoticed.
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watch(screen);
            Q_EMIT changed();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &FlowWidgetScreenSource::changed);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &FlowWidgetScreenSource::changed);
        // Screens connected before this object existed send no screenAdded, so they are hooked up
        // here.
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
    }

    QList<FlowWidgetScreen> screens() const override
    {
        QList<FlowWidgetScreen> result;
        for (const QScreen* screen : QGuiApplication::screens())
            result.append(PlaybackFlowWidgetDisplays::describe(*screen));
        return result;
    }

private:
    void watch(QScreen* screen)
    {
        // Both signals are needed: a desktop panel can shrink the available area while the full
        // geometry stays the same.
        connect(screen, &QScreen::geometryChanged, this, &FlowWidgetScreenSource::changed);
        connect(screen, &QScreen::availableGeometryChanged, this, &FlowWidgetScreenSource::changed);
    }
};

} // namespace

FlowWidgetScreenSource& FlowWidgetScreenSource::standard()
{
    // The QPointer turns null when the application deletes its child, so a later call builds a new
    // source instead of returning a dangling one. Callers must not keep the reference beyond the
    // application's life.
    static QPointer<QtFlowWidgetScreenSource> source;
    if (!source) {
        source = new QtFlowWidgetScreenSource;
        // Goes with the application object, whose screens it follows.
        if (auto* app = QCoreApplication::instance())
            source->setParent(app);
    }
    return *source;
}

namespace PlaybackFlowWidgetDisplays {

quint32 displayID(const QString& name, const QString& serialNumber)
{
    // FNV-1a: stable across runs, unlike qHash's seeded hash; the id is stored in the settings.
    quint32 hash = 2166136261u;
    // The zero character keeps the two parts apart: without it, name "AB" with serial "C" would
    // hash like "A" with "BC". Changing these bytes or the hash changes every id, and stored
    // display choices would no longer match.
    const QByteArray bytes = (name + QChar(u'\0') + serialNumber).toUtf8();
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended
        // and flip the upper bits of the hash as well.
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    // 0 is reserved for no stored choice, so a hash of 0 becomes 1.
    return hash == 0 ? 1 : hash;
}

QString displayName(const QString& model, const QString& name)
{
    const QString fromModel = model.trimmed();
    if (!fromModel.isEmpty())
        return fromModel;
    const QString fromName = name.trimmed();
    return fromName.isEmpty() ? QStringLiteral("Display") : fromName;
}

FlowWidgetScreen describe(const QScreen& screen)
{
    return {displayID(screen.name(), screen.serialNumber()), displayName(screen.model(), screen.name()), screen.geometry(),
            screen.availableGeometry(), QGuiApplication::primaryScreen() == &screen};
}

QList<PlaybackFlowWidgetDisplayChoice> connectedChoices(const QList<FlowWidgetScreen>& screens)
{
    // Names are counted before any label is built, so every screen sharing a name gets its size,
    // the first one included: two named "Display" become "Display · 1920×1080" and "Display ·
    // 2560×1440".
    QHash<QString, int> nameCount;
    for (const FlowWidgetScreen& screen : screens)
        ++nameCount[screen.name];
    QList<PlaybackFlowWidgetDisplayChoice> choices;
    for (const FlowWidgetScreen& screen : screens) {
        QString label = screen.name;
        if (nameCount.value(screen.name) > 1)
            label += QStringLiteral(" \u00B7 %1\u00D7%2").arg(screen.geometry.width()).arg(screen.geometry.height());
        if (screen.isPrimary)
            label += QStringLiteral(" (main)");
        choices.append({screen.id, label});
    }
    return choices;
}

QList<PlaybackFlowWidgetDisplayChoice> connectedChoices()
{
    return connectedChoices(FlowWidgetScreenSource::standard().screens());
}

// Tries the stored display, then the primary screen, then the first in the list; none only when
// the list is empty. The stored id is left alone, so a display that was unplugged is found again
// once it is back.
std::optional<FlowWidgetScreen> screen(quint32 storedDisplayID, const QList<FlowWidgetScreen>& screens)
{
    if (storedDisplayID != 0)
        for (const FlowWidgetScreen& candidate : screens)
            if (candidate.id == storedDisplayID)
                return candidate;
    for (const FlowWidgetScreen& candidate : screens)
        if (candidate.isPrimary)
            return candidate;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

QString floatingPanelUnsupportedReason(const QString& platformName)
{
    // A prefix test, so variants such as "wayland-egl" match too. An empty result means the panel
    // is supported, as for "xcb".
    if (platformName.startsWith(u"wayland"))
        return QStringLiteral("The floating widget needs an X11 session: under Wayland an application cannot place its own "
                              "window above the others. Start Kavro with QT_QPA_PLATFORM=xcb to use it.");
    return {};
}

QString floatingPanelUnsupportedReason()
{
    return floatingPanelUnsupportedReason(QGuiApplication::platformName());
}

} // namespace PlaybackFlowWidgetDisplays
} // namespace kavro
