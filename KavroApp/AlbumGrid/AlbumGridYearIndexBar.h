// The small year scrubber floating over the top of a year-sorted album grid: a window of at most
// five years centred on the focused one. A click picks a year; a horizontal drag steps through the
// years relative to the one focused when it began. The bar scrolls nothing itself: it reports the
// pick through selected() and the grid scrolls. Main thread.
#pragma once

#include <optional>
#include <utility>
#include <QList>
#include <QString>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QVariantAnimation;

namespace kavro {

class AlbumGridYearIndexBar final : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString id;    // the year section's id
        QString label; // the year, or an em dash for albums without one
        std::optional<qint64> year;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr qsizetype kDefaultWindowSize = 5;
    static constexpr double kDefaultDragPointsPerYear = 36;
    static constexpr double kDragThreshold = 4;
    // Room around the capsule for its shadow: the capsule's top is this far below the widget's.
    static constexpr int kShadowMargin = 10;

    // The indices shown around a focused index: min(count, windowSize) consecutive entries, the
    // focused one centred except near the ends.
    static std::pair<qsizetype, qsizetype> windowIndices(qsizetype focusedIndex, qsizetype count, qsizetype windowSize);
    // Entry steps for a horizontal drag: the nearest whole number, halves away from zero.
    static qint64 dragSteps(double translationX, double pointsPerYear);
    // The id to focus for these entries: kept when an entry has it, else the first entry's; unchanged
    // without entries.
    static QString reconciledFocus(const QString& focusedId, const QList<Entry>& entries);

    explicit AlbumGridYearIndexBar(QWidget* parent = nullptr, qsizetype windowSize = kDefaultWindowSize,
                                   double dragPointsPerYear = kDefaultDragPointsPerYear);

    const QList<Entry>& entries() const noexcept { return m_entries; }
    // New entries; the focus is reconciled with them.
    void setEntries(const QList<Entry>& entries);
    const QString& focusedId() const noexcept { return m_focusedId; }
    // Focus set from outside (the grid following its scroll); emits nothing.
    void setFocusedId(const QString& id);
    bool isScrubbing() const noexcept { return m_dragOriginIndex.has_value(); }
    void setTokens(const ThemeTokens& tokens);
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

    // The index of the focused entry; 0 when none matches.
    qsizetype focusedIndex() const;
    std::pair<qsizetype, qsizetype> visibleWindow() const { return windowIndices(focusedIndex(), m_entries.size(), m_windowSize); }
    // Click target of an entry in the window, in the bar's coordinates; empty outside the window.
    QRectF itemRect(qsizetype entryIndex) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The user picked this entry (a click, or each new step of a drag); the focus already moved.
    void selected(const QString& id);
    void focusedIdChanged(const QString& id);
    void scrubbingChanged(bool scrubbing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Item {
        qsizetype entry = 0;
        QRectF rect; // label box: click target
        double fontSize = 10;
        bool focused = false;
        double opacity = 1; // of the muted colour; 1 for the focused entry
    };
    QList<Item> layoutItems() const;
    void focusAndSelect(qsizetype entryIndex);
    void endDrag();

    QList<Entry> m_entries;
    QString m_focusedId;
    qsizetype m_windowSize;
    double m_dragPointsPerYear;
    ThemeTokens m_tokens;
    bool m_reduceMotion = false;
    std::optional<QPointF> m_pressAt;
    std::optional<qsizetype> m_dragOriginIndex;
    std::optional<QString> m_lastEmittedId;
    // Focus changes slide the window: items are drawn between their last and their new places.
    QVariantAnimation* m_slide;
    QList<Item> m_slideFrom;
};

} // namespace kavro
