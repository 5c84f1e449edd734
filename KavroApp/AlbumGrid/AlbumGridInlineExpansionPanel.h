// The inline expansion panel under the expanded album's row: a host exactly one tile band wide at the
// leading padding, holding the album's panel. AlbumExpandedPanel is, for now, an empty themed panel
// of fixed height. The grid places the host and moves the rows below by its height. Main thread.
#pragma once

#include <optional>
#include <QWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

class AlbumExpandedPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 240;
    explicit AlbumExpandedPanel(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return kHeight; }
    void setColors(const QColor& fill, const QColor& border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
};

class AlbumGridInlineExpansionPanel final : public QWidget {
    Q_OBJECT
public:
    explicit AlbumGridInlineExpansionPanel(QWidget* parent = nullptr);

    AlbumExpandedPanel& content() const { return *m_content; }
    // The row the panel sits under; the first time it shows under any row it tells appeared(row).
    void setAnchoredRowIndex(qint64 row);
    qint64 anchoredRowIndex() const noexcept { return m_row; }
    int panelHeight(int width) const { return m_content->heightForWidth(width); }

Q_SIGNALS:
    void appeared(qint64 row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AlbumExpandedPanel* m_content;
    qint64 m_row = -1;
    bool m_hasLoggedMount = false;
};

} // namespace kavro
