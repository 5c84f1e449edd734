/*
 * Turns a family of environment variables into typed answers for the resize stress run. A getter
 * hands its variable's name to environmentValue(), and a pure parser makes a flag, a number or an
 * enum of the text; text a parser doesn't know ends in a default or no value, not an error. The
 * master switch is kept after its first read, while the other getters read the environment again
 * at each call. The run's shared state and the bus are single objects built on first use.
 */
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include <limits>
#include <QtGlobal>

namespace kavro::BrowseGridResizeStress {

namespace {

bool flagOf(const char* name) { return parseFlag(environmentValue(name)); }

// Only the switches that ask the master switch first give their default while it is off.
template <class T>
T whenEnabled(T value, T fallback)
{
    // The argument is worked out before the call, so the variable is read and parsed even with the
    // master switch off; its result is then dropped.
    return isEnabled() ? value : fallback;
}

QString trimmedLower(const std::optional<QString>& value, const QString& fallback)
{
    // The fallback stands in for an unset variable alone; one that is set but blank comes out
    // empty and matches none of the names compared with it.
    return value.value_or(fallback).trimmed().toLower();
}

} // namespace

// bisectFromText() compares against these texts, so changing one changes what the environment
// variable accepts.
QString rawValue(DetailBisectMode mode)
{
    switch (mode) {
    case DetailBisectMode::full: return QStringLiteral("full");
    case DetailBisectMode::bare: return QStringLiteral("bare");
    case DetailBisectMode::navstack: return QStringLiteral("navstack");
    case DetailBisectMode::noInsets: return QStringLiteral("noInsets");
    case DetailBisectMode::noGeo: return QStringLiteral("noGeo");
    case DetailBisectMode::test3direct: return QStringLiteral("test3direct");
    case DetailBisectMode::test3fixed: return QStringLiteral("test3fixed");
    }
    return QStringLiteral("full");
}

// Each text, given to suiteFromText(), yields the same mode again: "section-jump" gives
// sectionJump and "sidebar" gives sidebarToggle. A text changed here needs its match there to keep
// that.
QString logName(SuiteMode mode)
{
    switch (mode) {
    case SuiteMode::full: return QStringLiteral("full");
    case SuiteMode::legacy: return QStringLiteral("legacy");
    case SuiteMode::corners: return QStringLiteral("corners");
    case SuiteMode::sectionJump: return QStringLiteral("section-jump");
    case SuiteMode::liveMorph: return QStringLiteral("livemorph");
    case SuiteMode::realDrag: return QStringLiteral("realdrag");
    case SuiteMode::gutter: return QStringLiteral("gutter");
    case SuiteMode::sidebarToggle: return QStringLiteral("sidebar");
    }
    return QStringLiteral("full");
}

bool parseFlag(const std::optional<QString>& value) { return value && *value == u"1"; }

// Builds the digits up as a positive value and applies the sign last: "-42" goes 4, 42, then -42.
// A lone sign, or a space anywhere, gives no value.
std::optional<qint64> parseInteger(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    QStringView text(*value);
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 result = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. At a result of
        // 922337203685477580 the digit 7 still fits and gives the maximum, while 8 lowers the
        // bound to 922337203685477579 and is refused. The type's lowest value is therefore refused
        // too, and the negation below can't overflow.
        if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

std::optional<qint64> parsePositiveInteger(const std::optional<QString>& value)
{
    const auto parsed = parseInteger(value);
    // "0" and "-3" parse but come back absent, so a caller sees them as it sees an unset variable.
    return parsed && *parsed >= 1 ? parsed : std::nullopt;
}

SuiteMode suiteFromText(const std::optional<QString>& value)
{
    // The names below must be in lower case, since the value is lowered first: " Live-Morph "
    // becomes "live-morph" and selects liveMorph. An unknown name selects the full suite.
    const QString v = trimmedLower(value, QStringLiteral("full"));
    if (v == u"legacy")
        return SuiteMode::legacy;
    if (v == u"corners" || v == u"corner" || v == u"corner-fast")
        return SuiteMode::corners;
    if (v == u"section-jump" || v == u"jump" || v == u"small-jump")
        return SuiteMode::sectionJump;
    if (v == u"livemorph" || v == u"live-morph" || v == u"live_morph" || v == u"morph")
        return SuiteMode::liveMorph;
    if (v == u"realdrag" || v == u"real-drag" || v == u"real_drag")
        return SuiteMode::realDrag;
    if (v == u"gutter" || v == u"gutters" || v == u"padding")
        return SuiteMode::gutter;
    if (v == u"sidebar" || v == u"sidebar-toggle")
        return SuiteMode::sidebarToggle;
    return SuiteMode::full;
}

// Text that names no section here, such as "playlists", gives test, just as an unset variable
// does.
LibraryNavigation::Section sectionFromText(const std::optional<QString>& value)
{
    using S = LibraryNavigation::Section;
    const QString v = trimmedLower(value, QStringLiteral("test"));
    if (v == u"albums")
        return S::albums;
    if (v == u"artists")
        return S::artists;
    if (v == u"genres")
        return S::genres;
    if (v == u"composers")
        return S::composers;
    if (v == u"songs")
        return S::songs;
    if (v == u"favourites" || v == u"favorites")
        return S::favourites;
    if (v == u"home")
        return S::home;
    if (v == u"test3")
        return S::test3;
    if (v == u"test4")
        return S::test4;
    return S::test;
}

DetailBisectMode bisectFromText(const std::optional<QString>& value)
{
    const QString v = value.value_or(QString()).trimmed();
    // The texts of rawValue() hold capitals, hence the comparison without case: "noinsets" finds
    // noInsets. A mode left out of this list can't be chosen by the variable and falls through to
    // full.
    for (const DetailBisectMode mode : {DetailBisectMode::full, DetailBisectMode::bare, DetailBisectMode::navstack,
                                        DetailBisectMode::noInsets, DetailBisectMode::noGeo, DetailBisectMode::test3direct,
                                        DetailBisectMode::test3fixed})
        if (v.compare(rawValue(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return DetailBisectMode::full;
}

QString hypothesisFromText(const std::optional<QString>& value)
{
    const QString v = value.value_or(QString()).trimmed();
    return v.isEmpty() ? QStringLiteral("baseline") : v;
}

std::optional<QString> environmentValue(const char* name)
{
    // Keeps a variable that is set but empty apart from an unset one; qEnvironmentVariable() alone
    // gives empty text for both.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

bool isEnabled()
{
    static const bool enabled = flagOf("KAVRO_GRID_RESIZE_STRESS");
    return enabled;
}

SuiteMode suiteMode() { return suiteFromText(environmentValue("KAVRO_GRID_RESIZE_STRESS_SUITE")); }
LibraryNavigation::Section section() { return sectionFromText(environmentValue("KAVRO_GRID_RESIZE_STRESS_SECTION")); }
QString hypothesisLabel() { return hypothesisFromText(environmentValue("KAVRO_GRID_RESIZE_STRESS_HYPOTHESIS")); }
bool stripChrome() { return flagOf("KAVRO_GRID_RESIZE_STRESS_STRIP_CHROME"); }
bool collapseSidebar() { return flagOf("KAVRO_GRID_RESIZE_STRESS_COLLAPSE_SIDEBAR") || stripChrome(); }
bool minimalShell() { return flagOf("KAVRO_GRID_RESIZE_STRESS_MINIMAL_SHELL"); }
bool freezeTestLayoutDuringResize() { return flagOf("KAVRO_GRID_RESIZE_STRESS_FREEZE_TEST_LAYOUT"); }
bool blankTestGrid() { return flagOf("KAVRO_GRID_RESIZE_STRESS_BLANK"); }
bool hideBrowseToolbar() { return flagOf("KAVRO_GRID_RESIZE_STRESS_HIDE_BROWSE_TOOLBAR"); }
bool sidebarSnapshotDuringDetach() { return flagOf("KAVRO_GRID_RESIZE_STRESS_SIDEBAR_SNAPSHOT"); }
bool detachSplitOnLiveResize() { return flagOf("KAVRO_GRID_RESIZE_STRESS_DETACH_SPLIT_ON_LIVE") || sidebarSnapshotDuringDetach(); }
// With none of the three variables set, detaching is off and the split is kept. The sidebar
// snapshot alone turns detaching on and this off; adding the keep variable makes both answers
// true.
bool keepSplitOnLiveResize() { return flagOf("KAVRO_GRID_RESIZE_STRESS_KEEP_SPLIT_ON_LIVE") || !detachSplitOnLiveResize(); }
bool pinDetailWidthDuringResize() { return flagOf("KAVRO_GRID_RESIZE_STRESS_PIN_DETAIL_WIDTH"); }
bool emptySplitShell() { return flagOf("KAVRO_GRID_RESIZE_STRESS_EMPTY_SPLIT"); }
bool hstackShell() { return flagOf("KAVRO_GRID_RESIZE_STRESS_HSTACK_SHELL"); }
bool clearSidebarInSplit() { return flagOf("KAVRO_GRID_RESIZE_STRESS_CLEAR_SIDEBAR"); }
bool bareSidebarInSplit() { return flagOf("KAVRO_GRID_RESIZE_STRESS_BARE_SIDEBAR"); }
bool freezeSidebarInSplit() { return flagOf("KAVRO_GRID_RESIZE_STRESS_FREEZE_SIDEBAR"); }
bool scrollBareSidebarInSplit() { return flagOf("KAVRO_GRID_RESIZE_STRESS_SCROLL_BARE_SIDEBAR"); }
bool sidebarCollapseSections() { return flagOf("KAVRO_GRID_RESIZE_STRESS_SIDEBAR_COLLAPSE_SECTIONS"); }
DetailBisectMode detailBisectMode() { return bisectFromText(environmentValue("KAVRO_GRID_RESIZE_STRESS_DETAIL_BISECT")); }
std::optional<qint64> albumCapDuringStress()
{
    return whenEnabled(parsePositiveInteger(environmentValue("KAVRO_GRID_RESIZE_STRESS_ALBUM_CAP")), std::optional<qint64>());
}
std::optional<qint64> songsCapDuringStress()
{
    return whenEnabled(parsePositiveInteger(environmentValue("KAVRO_GRID_RESIZE_STRESS_SONGS_CAP")), std::optional<qint64>());
}
bool leanCellsDuringStress() { return whenEnabled(flagOf("KAVRO_GRID_RESIZE_STRESS_LEAN_CELLS"), false); }
bool albumsDirectInSplit() { return whenEnabled(flagOf("KAVRO_GRID_RESIZE_STRESS_ALBUMS_DIRECT"), false); }
std::optional<qint64> favouritesSeedCount()
{
    return whenEnabled(parsePositiveInteger(environmentValue("KAVRO_GRID_RESIZE_STRESS_FAVOURITES_SEED")), std::optional<qint64>());
}
bool tightTiming() { return flagOf("KAVRO_GRID_RESIZE_STRESS_TIGHT"); }
bool setFrameDisplays() { return !flagOf("KAVRO_GRID_RESIZE_STRESS_NO_DISPLAY"); }

bool isSongsStressSection() { return trimmedLower(environmentValue("KAVRO_GRID_RESIZE_STRESS_SECTION"), QStringLiteral("test")) == u"songs"; }

bool scoresDensitySliderChrome()
{
    // Compares the text, not section(): sectionFromText() doesn't know "search", "library" or
    // "playlists" and would turn them into test, which is scored.
    static const QStringList unscored{QStringLiteral("songs"), QStringLiteral("favourites"), QStringLiteral("home"),
                                      QStringLiteral("search"), QStringLiteral("library"), QStringLiteral("playlists")};
    return !unscored.contains(trimmedLower(environmentValue("KAVRO_GRID_RESIZE_STRESS_SECTION"), QStringLiteral("test")));
}

State& state()
{
    static State s;
    return s;
}

void resetRunFigures()
{
    State& s = state();
    // Assigning through the base clears the counters alone; didRun, library, the frame-saving hold
    // and the Favourites override keep their values. A counter added to FailureCounters is cleared
    // here by itself, but a figure added to State needs its own line below.
    static_cast<FailureCounters&>(s) = FailureCounters{};
    s.scoredLiveSampleCount = s.lastScoredLiveCols = 0;
    s.lastScoredLiveTile = s.lastScoredLiveWidth = 0;
}

StressBus& StressBus::shared()
{
    // A QObject belongs to the thread that creates it, so the first call decides the bus's thread.
    // Being static, it must not be deleted or given a parent.
    static StressBus bus;
    return bus;
}

} // namespace kavro::BrowseGridResizeStress
