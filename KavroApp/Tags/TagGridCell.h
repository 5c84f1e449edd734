// One tile of the Genres or Composers grid, pooled and rebound as rows scroll in and out.
// A genre cell (surfaces with pinning): the genre's round artwork, its name leading-aligned under
// it, a dark corner scrim while the pointer is over the cell, a favourite star in the artwork's top
// trailing corner (shown while pinned or hovered; a click toggles the pin) and the genre's menu on a
// right click; an image dropped on the genre's artwork becomes its picture. A tag button (other surfaces): the tag's artwork (the placeholder disc for composers)
// with the scrim while the pointer is over it and the name centred under it. A click anywhere opens
// the tag. The accessible name is the tag's name. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>

#include "KavroApp/Tags/TagTileArtwork.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"

namespace kavro {

class GenreTileArtworkView;
class LibraryModel;
class PlaybackEngine;
class SettingsStore;

class TagGridCell final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { genreCell, tagButton };

    static constexpr double kGenreArtToCaption = 8;
    static constexpr double kCircularArtToCaption = 6;
    static constexpr double kStarSymbolSize = 13;
    static constexpr double kStarPadding = 6; // inside the star's circle, and again around it
    static constexpr double kScrimExtent = 0.54;
    static constexpr double kScrimPeak = 0.5;

    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onTogglePin;
    };

    // model may be null only where no menu or stored picture is wanted (the engine always may);
    // settings holds the genre art theme (the standard store when null).
    TagGridCell(Look look, TagTileArtwork::Look art, LibraryModel* model, PlaybackEngine* engine,
                QWidget* parent = nullptr, SettingsStore* settings = nullptr);

    // The gap between artwork and caption: 6 under a round placeholder, else 8.
    static double artToCaption(Look look, const TagTileArtwork::Look& art);
    // The headline font's line box, rounded up.
    static double captionLineHeight();
    static double tileHeight(double diameter, double gap) { return diameter + gap + captionLineHeight(); }

    // A pooled cell taken for a tag (or the same tag again with a new pin state or diameter).
    void bind(const BrowseTagSummary& tag, bool isPinned, double diameter, Actions actions);
    void setDiameter(double diameter);
    void setTokens(const ThemeTokens& tokens);

    Look look() const noexcept { return m_look; }
    const BrowseTagSummary& tag() const noexcept { return m_tag; }
    double diameter() const noexcept { return m_diameter; }
    bool isPinned() const noexcept { return m_isPinned; }
    bool isHovered() const noexcept { return m_hovered; }
    // The favourite star of a genre cell; null on a tag button.
    QAbstractButton* favouriteStar() const noexcept;
    GenreTileArtworkView* genreArtwork() const noexcept { return m_artwork; }
    // The name as painted: one line, elided at the tail to the tile's width.
    QString displayedName() const;

    ~TagGridCell() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    // The genre artwork takes no pointer input of its own: its drags come through here.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Star;
    class Scrim;
    void setHovered(bool hovered);
    void placeChildren();
    void syncStar();

    Look m_look;
    TagTileArtwork::Look m_art;
    LibraryModel* m_model;
    PlaybackEngine* m_engine;
    ThemeTokens m_tokens;
    BrowseTagSummary m_tag;
    Actions m_actions;
    double m_diameter = 0;
    bool m_isPinned = false;
    bool m_hovered = false;
    GenreTileArtworkView* m_artwork = nullptr;
    Scrim* m_scrim = nullptr;
    Star* m_star = nullptr;
};

} // namespace kavro
