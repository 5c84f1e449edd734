// The plot's band callout (the band hover callout), as the graph view places it: the graph builds it
// once and hands it the band it shows. Main thread.
#pragma once

#include <functional>
#include <QColor>

#include "KavroTheme/ThemeTokens.h"
#include "Playback/Equalizer/ParametricEQBand.h"

class QWidget;

namespace kavro::ParametricEQGraphCallout {

struct Content {
    int bandIndex = 0;
    ParametricEQBand band;
    QColor accent;
    ThemeTokens chrome;
    std::function<void(bool)> onToggleEnabled;
    std::function<void()> onClose;
};

QWidget* make(QWidget* parent);
void update(QWidget* callout, const Content& content);

} // namespace kavro::ParametricEQGraphCallout
