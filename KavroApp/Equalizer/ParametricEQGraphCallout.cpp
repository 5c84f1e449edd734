#include "KavroApp/Equalizer/ParametricEQGraphCallout.h"

#include "KavroTheme/ThemeAssets.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace kavro::ParametricEQGraphCallout {

namespace {
// Holds the callout's place until the band callout control is in: a card with the band's title.
class CalloutPlaceholder final : public QWidget {
public:
    using QWidget::QWidget;
    Content content;
    QSize sizeHint() const override { return {100, 68}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(card, withOpacity(content.chrome.surface, 0.96));
        p.setPen(QPen(withOpacity(content.accent, 0.6), 1));
        p.drawPath(card);
        p.setPen(content.accent);
        p.setFont(ThemeAssets::uiFont(11, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Band %1").arg(content.bandIndex + 1));
    }
};
} // namespace

QWidget* make(QWidget* parent)
{
    auto* callout = new CalloutPlaceholder(parent);
    callout->setObjectName(QStringLiteral("parametricEQBandCallout"));
    return callout;
}

void update(QWidget* callout, const Content& content)
{
    if (auto* placeholder = dynamic_cast<CalloutPlaceholder*>(callout)) {
        placeholder->content = content;
        placeholder->setAccessibleName(QStringLiteral("Band %1").arg(content.bandIndex + 1));
        placeholder->update();
    }
}

} // namespace kavro::ParametricEQGraphCallout
