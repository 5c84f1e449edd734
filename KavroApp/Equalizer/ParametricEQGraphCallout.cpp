#include "KavroApp/Equalizer/ParametricEQGraphCallout.h"

#include "KavroApp/Equalizer/ParametricEQBandHoverCallout.h"

namespace kavro::ParametricEQGraphCallout {

QWidget* make(QWidget* parent)
{
    auto* callout = new ParametricEQBandHoverCallout(parent);
    callout->setObjectName(QStringLiteral("parametricEQBandCallout"));
    return callout;
}

void update(QWidget* callout, const Content& content)
{
    auto* card = qobject_cast<ParametricEQBandHoverCallout*>(callout);
    if (!card)
        return;
    card->setChrome(content.chrome);
    card->setBand(content.bandIndex, content.band, content.accent);
    // Set once: the card runs them while the graph, answering, hands it its band again.
    if (!card->onToggleEnabled)
        card->onToggleEnabled = content.onToggleEnabled;
    if (!card->onClose)
        card->onClose = content.onClose;
}

} // namespace kavro::ParametricEQGraphCallout
