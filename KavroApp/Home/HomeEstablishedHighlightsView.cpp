#include "KavroApp/Home/HomeEstablishedHighlightsView.h"

namespace kavro {

HomeEstablishedHighlightsView::HomeEstablishedHighlightsView(BrowseEnvironment&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeEstablishedHighlights"));
}

void HomeEstablishedHighlightsView::setHomeContentWidth(double) {}

} // namespace kavro
