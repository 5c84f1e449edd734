// The Search screen's artist and album tiles and the adaptive grid that holds them. A tile draws a
// square artwork and up to three short lines and reports clicks through callbacks; what a click
// opens is the screen's choice. Main thread.
#pragma once

#include <functional>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"

namespace kavro {

class AlbumArtworkWithPlayOverlay;
class ArtistBrowseAvatar;

// Columns of at least 140 points, 12 apart, rows 20 apart; each tile as wide as its column.
class SearchResultGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumColumnWidth = 140;
    static constexpr double kColumnSpacing = 12;
    static constexpr double kRowSpacing = 20;

    explicit SearchResultGrid(QWidget* parent = nullptr);
    // Replaces the tiles (the grid owns them), in order.
    void setTiles(const QList<QWidget*>& tiles);
    const QList<QWidget*>& tiles() const noexcept { return m_tiles; }
    static int columnCount(double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int width);
    QList<QWidget*> m_tiles;
};

class SearchArtistGridCell final : public QWidget {
    Q_OBJECT
public:
    // The avatar is the caller's (null without a window's browse environment: the initial stands in),
    // placed as the square and told when the pointer is over it.
    SearchArtistGridCell(ArtistSummary artist, std::function<void()> onTap, ArtistBrowseAvatar* avatar = nullptr,
                         QWidget* parent = nullptr);

    // "1 track" or "N tracks"; a performer found only through track artists and with no browse
    // artist row adds " · compilations & appearances".
    static QString trackCountLabel(const ArtistSummary& artist);

    const ArtistSummary& artist() const noexcept { return m_artist; }
    void setTokens(const ThemeTokens& tokens);
    bool isArtworkHovered() const noexcept { return m_artworkHovered; }
    // Opens the artist, as a click does (Return and Space on the focused tile too).
    Q_INVOKABLE void activate();
    ArtistBrowseAvatar* avatar() const noexcept { return m_avatar; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setArtworkHovered(bool hovered);

    ArtistSummary m_artist;
    std::function<void()> m_onTap;
    ArtistBrowseAvatar* m_avatar; // child, or null
    ThemeTokens m_tokens;
    bool m_artworkHovered = false;
};

class SearchAlbumGridCell final : public QWidget {
    Q_OBJECT
public:
    // The artwork is the caller's (an album cover with its hover play control), placed as the square.
    SearchAlbumGridCell(AlbumSummary album, QString albumTitle, QString albumArtist, QWidget* artwork,
                        std::function<void()> onOpenAlbum, std::function<void()> onOpenArtist, QWidget* parent = nullptr);

    // "1 track" or "N tracks" for the whole album; albums never get a suffix. A count of the
    // album's matching tracks alone reads "N matching".
    static QString trackCountLabel(qint64 trackCount, bool wholeAlbum = true);
    // Whether the album's trackCount is the whole album's (by default) or its matches'.
    void setCountsWholeAlbum(bool whole);

    const AlbumSummary& album() const noexcept { return m_album; }
    void setTokens(const ThemeTokens& tokens);
    // Where each line is drawn at the cell's current width.
    QRectF titleRect() const;
    QRectF artistRect() const;
    QRectF countRect() const;
    // Opens the album, as a click on its title does (Return and Space on the focused tile too).
    Q_INVOKABLE void activate();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double titleHeight(double width) const;

    AlbumSummary m_album;
    QString m_title;
    QString m_artistLine;
    bool m_countsWholeAlbum = true;
    QWidget* m_artwork;
    std::function<void()> m_onOpenAlbum;
    std::function<void()> m_onOpenArtist;
    ThemeTokens m_tokens;
};

} // namespace kavro
