// A widget that stacks the hosting views of kept-alive browse sections, each filling its bounds, and
// reports the width of the detail area actually visible in its window; plus the measurement of the
// sidebar and detail columns of the splitter that encloses a widget. No host installs the container
// today, so activeInstance() stays empty and the width readers take their window path. Main thread.
#pragma once

#include <optional>
#include <QPointer>
#include <QWidget>

namespace kavro {

class BrowseKeepAliveContainer final : public QWidget {
    Q_OBJECT
public:
    explicit BrowseKeepAliveContainer(QWidget* parent = nullptr);
    ~BrowseKeepAliveContainer() override;

    // Mirrors of the detail width and sidebar state handed to browse surfaces, for readers outside
    // the widget tree; set at creation only.
    double browseDetailContentWidth = 0;
    bool browseSidebarCollapsed = false;

    // The container that now sits in a window, if any.
    static BrowseKeepAliveContainer* activeInstance();

    // The proposed size with its width limited to the room left of the window's right edge (when that
    // room is over 100 and smaller); the height passes unchanged.
    QSize clampedFrameSize(QSize proposed) const;
    void setFrameSize(QSize proposed) { resize(clampedFrameSize(proposed)); }
    // The intersection of the container with its window's content, 0 without a window.
    double visibleDetailWidth() const;
    // Gives every shown child the container's bounds; does nothing while hidden.
    void layoutChildren();

    struct SplitColumnWidths {
        std::optional<double> sidebarWidth;
        std::optional<double> detailWidth;
        friend bool operator==(const SplitColumnWidths&, const SplitColumnWidths&) = default;
    };
    // Walks from the widget (itself first) up to the splitters around it; the first one whose columns
    // read as a sidebar (160–420 pt) beside a detail column (over 400 pt) answers.
    static SplitColumnWidths splitColumnWidths(const QWidget* view);
    // One splitter's answer from its column widths, the column holding the measured view (if any) and
    // the window content width; none sends the walk on to the enclosing splitter.
    static std::optional<SplitColumnWidths> splitColumnAnswer(const QList<double>& widths,
                                                              std::optional<qsizetype> measuredColumn,
                                                              double windowContentWidth);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateWindowMembership();
};

} // namespace kavro
