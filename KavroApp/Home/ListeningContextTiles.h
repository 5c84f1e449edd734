// The two tiles of the listening-context row: the mood tile (pattern art with the preset's symbol
// as a badge, title and match count; its main action shuffles) and the explore tile (a quiet card
// with the symbol large, and the title; its main action browses). Both show a hover play button on
// the art that shuffles, and a context menu with shuffle, browse and save. Every effect goes
// through the three actions. Main thread.
#pragma once

#include "LibraryCore/Playlists/ListeningContextPresets.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <QList>
#include <QWidget>

namespace kavro {

class ArtworkHoverPlayOverlay;
class Scheduler;

class ListeningContextTileView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { mood, explore };
    using Action = std::function<void()>;
    struct Actions {
        Action onPlay;
        Action onBrowse;
        Action onSave;
    };
    struct MenuEntry {
        QString title;
        QString symbol;
        Action action;
    };

    static constexpr double artCornerRadius = 10;
    static constexpr double artTextSpacing = 8;

    // The hover play button: a fraction of the art clamped to the kind's range (mood 0.26 in 32...40,
    // explore 0.28 in 28...36).
    static double playButtonDiameter(Kind kind, double artSize) noexcept;
    // "1 track", else the count and " tracks".
    static QString countText(qint64 matchCount);

    Kind kind() const noexcept { return m_kind; }
    const ListeningContextPreset& preset() const noexcept { return m_preset; }
    // The context menu, in the kind's order.
    QList<MenuEntry> menuEntries() const;
    ArtworkHoverPlayOverlay& art() const noexcept { return *m_art; }
    QWidget& textButton() const noexcept;
    void setTokens(const ThemeTokens& tokens);
    // What a click on the art (outside the play button) and on the text does.
    void activateMainAction() const;
    Q_INVOKABLE void activate() { activateMainAction(); } // the keys' Return

protected:
    ListeningContextTileView(Kind kind, ListeningContextPreset preset, qint64 matchCount, double tileWidth,
                             double artSize, Actions actions, Scheduler& scheduler, QWidget* parent);
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class TextButton;
    void paintArt(QPainter& painter, const QRectF& rect) const;

    Kind m_kind;
    ListeningContextPreset m_preset;
    qint64 m_matchCount;
    double m_artSize;
    Actions m_actions;
    ThemeTokens m_tokens;
    ArtworkHoverPlayOverlay* m_art;
    TextButton* m_text;
};

class ListeningContextMoodTileView final : public ListeningContextTileView {
    Q_OBJECT
public:
    ListeningContextMoodTileView(ListeningContextPreset preset, qint64 matchCount, double tileWidth, double artSize,
                                 Actions actions, Scheduler& scheduler, QWidget* parent = nullptr)
        : ListeningContextTileView(Kind::mood, std::move(preset), matchCount, tileWidth, artSize, std::move(actions),
                                   scheduler, parent)
    {
    }
};

class ListeningContextExploreTileView final : public ListeningContextTileView {
    Q_OBJECT
public:
    ListeningContextExploreTileView(ListeningContextPreset preset, double tileWidth, double artSize, Actions actions,
                                    Scheduler& scheduler, QWidget* parent = nullptr)
        : ListeningContextTileView(Kind::explore, std::move(preset), 0, tileWidth, artSize, std::move(actions),
                                   scheduler, parent)
    {
    }
};

} // namespace kavro
