#include "KavroApp/NowPlayingBar/PlayPauseSpaceHotkey.h"

#include "KavroApp/Theme/CardOverlay.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <optional>

namespace kavro::PlayPauseSpaceHotkeyInstaller {

Decision decide(const KeyFacts& facts)
{
    if (facts.key != Qt::Key_Space)
        return Decision::pass;
    if (facts.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return Decision::pass;
    if (facts.menuOpen || facts.focusEditsText || facts.focusTakesSpace || facts.underCard || !facts.trackLoaded)
        return Decision::pass;
    return facts.autoRepeat ? Decision::swallow : Decision::toggle;
}

bool editsText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool takesSpace(const QWidget* widget)
{
    if (!widget)
        return false;
    if (widget->property(takesSpaceProperty).toBool())
        return true;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QTabBar*>(widget);
}

namespace {

class SpaceFilter final : public QObject {
public:
    SpaceFilter(PlaybackEngine& engine, QObject* parent) : QObject(parent), m_engine(&engine) {}
    bool hasEngine() const { return !m_engine.isNull(); }
    void setEngine(PlaybackEngine& engine) { m_engine = &engine; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // A control the pointer focused leaves Space to play and pause: a click on an album's Play
        // and then Space pauses, it does not press Play again.
        if (type == QEvent::FocusIn && watched->isWidgetType())
            m_pointerFocused = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason
                                   ? qobject_cast<QWidget*>(watched)
                                   : nullptr;
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space)
            return false;
        if (type == QEvent::KeyRelease) {
            m_lastReleaseTimestamp = key->timestamp();
            // The release of a press we took: no button clicks on it either.
            if (!m_tookPress)
                return false;
            if (!key->isAutoRepeat())
                m_tookPress = false;
            return true;
        }
        KeyFacts facts;
        facts.key = key->key();
        facts.modifiers = key->modifiers();
        // X sends a held key as release and press pairs sharing one time stamp; the platform marks
        // the press as a repeat only when both were read together, which a busy machine misses.
        // A time stamp of 0 is no time at all (a synthesised event).
        facts.autoRepeat = key->isAutoRepeat()
                           || (key->timestamp() != 0 && m_lastReleaseTimestamp == key->timestamp());
        facts.focusEditsText = editsText(QApplication::focusWidget()) || editsText(qobject_cast<QWidget*>(watched));
        facts.menuOpen = QApplication::activePopupWidget() != nullptr;
        QWidget* focus = QApplication::focusWidget();
        // Only in the player's window: in Settings or the Equalizer a switch clicked and then Space
        // means the switch, not the song playing behind.
        const bool leftToPlayback = focus && focus == m_pointerFocused && focus->window()->inherits("kavro::MainWindow");
        facts.focusTakesSpace = !leftToPlayback && takesSpace(focus);
        // Under a card (the Remove sheet) or a modal dialog Space is theirs, whatever focused its
        // control: a box ticked by a click and then Space paused the song behind and stayed ticked.
        facts.underCard = CardOverlay::holdsKeysOf(focus ? focus : qobject_cast<QWidget*>(watched))
                          || QApplication::activeModalWidget() != nullptr;
        facts.trackLoaded = m_engine && m_engine->currentTrack().has_value();
        switch (decide(facts)) {
        case Decision::pass:
            return false;
        case Decision::swallow:
            m_tookPress = true;
            return true;
        case Decision::toggle:
            m_tookPress = true;
            m_engine->togglePlayPause();
            return true;
        }
        return false;
    }

private:
    QPointer<PlaybackEngine> m_engine;
    QPointer<QWidget> m_pointerFocused;
    bool m_tookPress = false;
    std::optional<quint64> m_lastReleaseTimestamp;
};

QPointer<SpaceFilter>& installed()
{
    static QPointer<SpaceFilter> filter;
    return filter;
}

} // namespace

void installIfNeeded(PlaybackEngine& engine)
{
    if (!qApp)
        return;
    if (SpaceFilter* filter = installed()) {
        // The engine lives as long as the process; only a test's engine goes before the filter.
        if (!filter->hasEngine())
            filter->setEngine(engine);
        return;
    }
    auto* filter = new SpaceFilter(engine, qApp);
    qApp->installEventFilter(filter);
    installed() = filter;
}

bool isInstalled() { return !installed().isNull(); }

} // namespace kavro::PlayPauseSpaceHotkeyInstaller
