// A parked section painted once off screen before it is first shown, at the size it will be shown
// at, one band of rows per turn of the main loop: its layout at that size and what a first paint
// fills only once (shadow and symbol images, glyphs, composed pictures) are ready when the user
// opens it, so that first frame costs what a later one does. A section that shows or goes meanwhile
// ends it (its own paint does the rest). Main thread.
#pragma once

#include <functional>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace kavro {

// A section whose content lands after it is built (an order made on a worker) tells the warm-up to
// wait: a first frame painted before would hold none of what the user first sees.
class BrowseFirstPaintReadiness {
public:
    virtual ~BrowseFirstPaintReadiness() = default;
    virtual bool readyForFirstPaint() const = 0;
};

class BrowseFirstPaintWarmup final : public QObject {
    Q_OBJECT
public:
    // A band's rows: the next band grows while one paints in under a millisecond and shrinks after
    // one that took over two and a half, so each turn stays well inside a frame on busy cores too.
    // At most 24: Qt splits a fill of more rows (an antialiased shape of more than about 30) onto
    // its helper threads and waits for them, and on busy cores that wait is most of a band's turn.
    static constexpr int firstBandHeight = 24;
    static constexpr int minimumBandHeight = 12;
    static constexpr int maximumBandHeight = 24;
    static constexpr qint64 growUnderNs = 1000000;
    static constexpr qint64 shrinkOverNs = 2500000;
    // How often and how long a section that is not ready yet is asked again before it is painted anyway.
    static constexpr int readinessPollMs = 50;
    static constexpr int readinessPolls = 60;

    // Begins on the next turn; `done` runs once, after the last band, or when the section shows or
    // is deleted first.
    static BrowseFirstPaintWarmup* start(QWidget& section, QSize size, std::function<void()> done);

    ~BrowseFirstPaintWarmup() override;

    int bandsPainted() const noexcept { return m_bandsPainted; }

private:
    BrowseFirstPaintWarmup(QWidget& section, QSize size, std::function<void()> done);
    void step();
    void finish();

    QPointer<QWidget> m_section;
    QSize m_size;
    std::function<void()> m_done;
    bool m_resized = false;
    int m_readinessPolls = 0;
    int m_bandsPainted = 0;
    int m_top = 0; // the first row not painted yet
    int m_bandHeight = firstBandHeight;
};

} // namespace kavro
