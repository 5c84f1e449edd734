/*
 * Holds the table of chords and turns their Mac wording into Qt key sequences. A Command leads
 * through entry() to its row, and fromMacChord() reads that row's text as modifiers and one key;
 * sequence(), boundSequence() and displayText() all build on this path. The table is constant and
 * each call parses the text again, so there is no state to keep in step. isDesktopReserved()
 * judges a finished sequence and does not consult the table.
 */
#include "KavroApp/Support/KeyboardShortcuts.h"

#include <algorithm>
#include <array>
#include <QStringList>

namespace kavro::KeyboardShortcuts {

namespace {

using C = Command;

// Each Command has one row here, and entry() depends on that. The size is written out, so a new
// command needs it raised together with its row.
constexpr std::array<Entry, 20> kTable{{
    {C::playPause, u"Space", false},
    {C::nextTrack, u"Command + Right Arrow"},
    {C::previousTrack, u"Command + Left Arrow"},
    {C::seekBackward, u"Command + ["},
    {C::seekForward, u"Command + ]"},
    {C::toggleShuffle, u"Shift + Command + S"},
    {C::cycleRepeat, u"Shift + Command + R"},
    {C::volumeUp, u"Command + Up Arrow"},
    {C::volumeDown, u"Command + Down Arrow"},
    {C::mute, u"Option + Command + M"},
    {C::playSelectedAlbums, u"Command + Return"},
    {C::shuffleSelectedAlbums, u"Option + Command + S"},
    {C::playSelectedNext, u"Shift + Option + Command + N"},
    {C::playSelectedAfter, u"Option + Command + Q"},
    {C::removeSelectedAlbums, u"Command + Delete"},
    {C::visualizer, u"Shift + Command + V"},
    {C::find, u"Command + F"},
    {C::exportCrashReport, u"Shift + Option + Command + E"},
    {C::settings, u"Command + ,"},
    {C::quit, u"Command + Q"},
}};

// Names must match exactly, case included. Outside macOS Qt's ControlModifier is the Ctrl key and
// MetaModifier the Super key, so a chord written with "Control" becomes one that
// isDesktopReserved() reports.
std::optional<Qt::KeyboardModifier> modifier(QStringView name)
{
    if (name == u"Command")
        return Qt::ControlModifier;
    if (name == u"Option")
        return Qt::AltModifier;
    if (name == u"Shift")
        return Qt::ShiftModifier;
    if (name == u"Control")
        return Qt::MetaModifier;
    return std::nullopt;
}

std::optional<Qt::Key> key(QStringView name)
{
    struct Named {
        QStringView name;
        Qt::Key key;
    };
    // The Mac's Delete erases backward, hence Backspace; its Forward Delete is the key Qt calls
    // Delete.
    static const Named named[] = {
        {u"Space", Qt::Key_Space},         {u"Return", Qt::Key_Return},     {u"Delete", Qt::Key_Backspace},
        {u"Forward Delete", Qt::Key_Delete}, {u"Escape", Qt::Key_Escape}, {u"Tab", Qt::Key_Tab},
        {u"Left Arrow", Qt::Key_Left},     {u"Right Arrow", Qt::Key_Right}, {u"Up Arrow", Qt::Key_Up},
        {u"Down Arrow", Qt::Key_Down},     {u"[", Qt::Key_BracketLeft},    {u"]", Qt::Key_BracketRight},
        {u",", Qt::Key_Comma},             {u".", Qt::Key_Period},
    };
    for (const Named& n : named)
        if (n.name == name)
            return n.key;
    // Qt numbers its letter and digit keys in sequence, so the offset carries over: "S" is 18 past
    // "A" and gives Key_A + 18, which is Key_S. Lower case letters are accepted too.
    if (name.size() == 1) {
        const QChar c = name.front().toUpper();
        if (c >= u'A' && c <= u'Z')
            return Qt::Key(Qt::Key_A + (c.unicode() - u'A'));
        if (c >= u'0' && c <= u'9')
            return Qt::Key(Qt::Key_0 + (c.unicode() - u'0'));
    }
    return std::nullopt;
}

} // namespace

std::span<const Entry> table() { return kTable; }

const Entry& entry(Command command)
{
    // The search result is dereferenced without a check for the end, so the command must be in the
    // table.
    return *std::find_if(kTable.begin(), kTable.end(), [command](const Entry& e) { return e.command == command; });
}

std::optional<QKeySequence> fromMacChord(QStringView chord)
{
    // The key comes last; every part before it must be a modifier.
    const QStringList parts = chord.toString().split(QStringLiteral(" + "));
    Qt::KeyboardModifiers modifiers;
    // "Shift + Command + S" has three parts: the loop reads the first two and stops before "S".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto m = modifier(parts.at(i));
        if (!m)
            return std::nullopt;
        modifiers |= *m;
    }
    // An empty chord splits into one empty part, which key() does not know, so it gives nothing.
    const auto k = parts.isEmpty() ? std::nullopt : key(parts.last());
    if (!k)
        return std::nullopt;
    return QKeySequence(QKeyCombination(modifiers, *k));
}

// A chord that cannot be read ends as an empty sequence, which looks the same to the caller as no
// shortcut.
QKeySequence sequence(Command command) { return fromMacChord(entry(command).macChord).value_or(QKeySequence()); }

QKeySequence boundSequence(Command command) { return entry(command).bindsShortcut ? sequence(command) : QKeySequence(); }

// Ignores bindsShortcut, so play/pause still shows "Space" although its boundSequence() is empty.
QString displayText(Command command) { return sequence(command).toString(QKeySequence::NativeText); }

bool isDesktopReserved(const QKeySequence& sequence)
{
    // Only a single chord is judged; an empty sequence or one of several chords counts as not
    // reserved.
    if (sequence.count() != 1)
        return false;
    const QKeyCombination chord = sequence[0];
    const Qt::KeyboardModifiers m = chord.keyboardModifiers();
    const int k = chord.key();
    if (m.testFlag(Qt::MetaModifier) || k == Qt::Key_Print || k == Qt::Key_Super_L || k == Qt::Key_Super_R)
        return true;
    // Shift is not looked at, so Ctrl+Alt+Shift+T is reserved just as Ctrl+Alt+T is.
    const bool ctrlAlt = m.testFlag(Qt::ControlModifier) && m.testFlag(Qt::AltModifier);
    // Virtual terminals, workspaces, logout, killing the X server, terminal, lock, show desktop.
    if (ctrlAlt
        && ((k >= Qt::Key_F1 && k <= Qt::Key_F12) || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up
            || k == Qt::Key_Down || k == Qt::Key_Delete || k == Qt::Key_Backspace || k == Qt::Key_T || k == Qt::Key_L
            || k == Qt::Key_D || k == Qt::Key_Tab))
        return true;
    // Window switching and the window manager's own keys.
    if (m.testFlag(Qt::AltModifier) && !m.testFlag(Qt::ControlModifier)
        && (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Space || k == Qt::Key_Escape || k == Qt::Key_F1
            || k == Qt::Key_F2 || k == Qt::Key_F4 || k == Qt::Key_F7 || k == Qt::Key_F8 || k == Qt::Key_F10))
        return true;
    // An exact comparison, unlike the flag tests above: Ctrl+Escape is reserved, Ctrl+Shift+Escape
    // is not.
    return m == Qt::ControlModifier && k == Qt::Key_Escape;
}

} // namespace kavro::KeyboardShortcuts
