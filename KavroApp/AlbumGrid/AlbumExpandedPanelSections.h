// The expansion panel's title block and tracks section. The title opens the album's page, the
// artist line the artist's page; the tracks section shows a header (count and length, shuffle),
// then skeleton rows while the tracks load, the list (one or two columns, at most 64 rows, the
// overflow link past that), or a notice when there are none. Each section rebuilds only when its
// own key changes. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QWidget>

#include "KavroApp/AlbumGrid/AlbumExpandedPanelTrackCallbacks.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Model/Track.h"

class QLabel;
class QPushButton;

namespace kavro {

class AlbumExpandedPanelMetadataSection final : public QWidget {
    Q_OBJECT
public:
    struct Key {
        QString expansionIdentity;
        QString displayedAlbumTitle;
        QString displayedAlbumArtist;
        std::optional<QString> yearGenreLine;
        friend bool operator==(const Key&, const Key&) = default;
    };
    explicit AlbumExpandedPanelMetadataSection(QWidget* parent = nullptr);

    // True when the key changed (and the block was redone).
    bool setKey(const Key& key);
    const Key& key() const noexcept { return m_key; }
    void setTokens(const ThemeTokens& tokens);
    void setOnTitle(std::function<void()> action);
    void setOnArtist(std::function<void()> action);
    // The keys' stops over the painted title and artist, which a screen reader reads as links.
    QWidget* titleLink() const noexcept { return m_titleLink; }
    QWidget* artistLink() const noexcept { return m_artistLink; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The title's font after shrinking to fit two lines (down to 82 %), and its lines.
    QFont titleFont(int width) const;
    QRectF titleRect(int width) const;
    QRectF artistRect(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Hit { none, title, artist };
    void placeLinks();
    Hit hitAt(const QPointF& position) const;
    QStringList titleLines(const QFont& font, int width) const;
    QFont artistFont() const;
    QFont lineFont() const;

    Key m_key;
    ThemeTokens m_tokens;
    std::function<void()> m_onTitle;
    std::function<void()> m_onArtist;
    Hit m_pressed = Hit::none;
    QWidget* m_titleLink = nullptr;
    QWidget* m_artistLink = nullptr;
};

class AlbumExpandedPanelTracksSection final : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, empty, notLoaded };

    struct Key {
        QString expansionIdentity;
        bool tracksLoading = false;
        QList<qint64> trackIds;
        std::optional<qint64> expectedTrackCount;
        qint64 albumSummaryTrackCount = 0;
        int columnCount = 1;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Content {
        State state = State::loading;
        QString summaryLine;
        bool shuffleEnabled = false;
        int skeletonRows = 4;
        QString noticeTitle;
        QString noticeDescription;
        std::optional<QString> overflowLink;
    };
    // Builds the list widget for the loaded state (the inline list, or the native table).
    using ListFactory = std::function<QWidget*(QWidget* parent)>;

    explicit AlbumExpandedPanelTracksSection(QWidget* parent = nullptr);

    // Rebuilds only when the key changed; the list factory runs only for the loaded state.
    bool update(const Key& key, const Content& content, const ListFactory& list);
    const Key& key() const noexcept { return m_key; }
    const Content& content() const noexcept { return m_content; }
    State state() const noexcept { return m_content.state; }
    void setTokens(const ThemeTokens& tokens);
    void setOnShuffle(std::function<void()> action) { m_onShuffle = std::move(action); }
    void setOnViewAll(std::function<void()> action) { m_onViewAll = std::move(action); }

    QWidget* list() const noexcept { return m_list; }
    QWidget* skeleton() const noexcept { return m_skeleton; }
    QLabel* summaryLabel() const noexcept { return m_summary; }
    QPushButton* shuffleButton() const noexcept { return m_shuffle; }
    QPushButton* overflowButton() const noexcept { return m_overflow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The height for the current width may have changed.
    void contentHeightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int place(int width, bool apply) const;
    void applyTokens();

    Key m_key;
    bool m_hasKey = false;
    Content m_content;
    ThemeTokens m_tokens;
    std::function<void()> m_onShuffle;
    std::function<void()> m_onViewAll;
    QLabel* m_summary;
    QPushButton* m_shuffle;
    QWidget* m_skeleton = nullptr;
    QWidget* m_list = nullptr;
    QPushButton* m_overflow = nullptr;
};

} // namespace kavro
