// The Home section's loading placeholder: bars where the header and the guide cards will be, with
// the browse shimmer. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class BrowseSkeletonTicker;

class HomeBrowseSkeletonView final : public QWidget {
    Q_OBJECT
public:
    explicit HomeBrowseSkeletonView(QWidget* parent = nullptr);
    HomeBrowseSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent = nullptr);
    ~HomeBrowseSkeletonView() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
};

} // namespace kavro
