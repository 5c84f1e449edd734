// One year header row of the album grid while it is in view: the painted year label and album
// count, and its Play and Shuffle round buttons, made as the row enters the view and dropped with
// it. The buttons are child widgets of the grid's viewport, placed at every layout pass. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

// The one place the header's round buttons are made.
QAbstractButton* makeYearHeaderControlButton(const QString& symbolName, const QString& accessibleName,
                                             const ThemeTokens& tokens, QWidget* parent);

class AlbumGridYearSectionHeader final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const AlbumBrowseYearSection&)> onPlay;
        std::function<void(const AlbumBrowseYearSection&)> onShuffle;
    };

    AlbumGridYearSectionHeader(const AlbumBrowseYearSection& section, bool isFirstInGrid, Actions actions,
                               const ThemeTokens& tokens, QWidget* viewport);
    ~AlbumGridYearSectionHeader() override;

    const AlbumBrowseYearSection& section() const noexcept { return m_section; }
    bool isFirstInGrid() const noexcept { return m_isFirstInGrid; }
    QAbstractButton* playButton() const { return m_play; }
    QAbstractButton* shuffleButton() const { return m_shuffle; }
    // Whether this header shows this section (same year and albums).
    bool shows(const AlbumBrowseYearSection& section, bool isFirstInGrid) const;

    // Places the buttons for the row's rect in the viewport (its full height, padding included).
    void place(const QRectF& rowRect, const AlbumGridMetrics& metrics);
    void paint(QPainter& painter, const QRectF& rowRect, const ThemeTokens& tokens) const;
    void setTokens(const ThemeTokens& tokens);

    static QFont yearFont();
    static QFont countFont();
    static QString countText(qsizetype count);

private:
    // The content box (after the paddings) for a row rect.
    QRectF contentBox(const QRectF& rowRect, const AlbumGridMetrics& metrics) const;

    AlbumBrowseYearSection m_section;
    bool m_isFirstInGrid;
    Actions m_actions;
    AlbumGridMetrics m_metrics;
    QPointer<QAbstractButton> m_play;
    QPointer<QAbstractButton> m_shuffle;
};

} // namespace kavro
