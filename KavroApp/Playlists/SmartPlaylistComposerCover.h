// The composer's fixed placeholder artwork: a soft lift shadow, a rounded tile in the quaternary fill
// and the "sparkles" symbol in the secondary style, the same for every session. The tile fills the
// widget less a margin on every side that holds the shadow, so a 148-point cover needs
// kFrameSide. Only the light or dark tokens change its colours; the shadows stay black. Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class SmartPlaylistComposerCover final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCoverSide = 148;
    static constexpr double kTileCornerRadius = 10;
    static constexpr int kSymbolSide = 44;

    static const ArtworkCoverSoftLiftShadow& shadow();
    // Room kept around the tile for the shadow.
    static int shadowMargin();
    // The tile inside a widget rectangle.
    static QRectF tileRect(const QRectF& widgetRect);

    explicit SmartPlaylistComposerCover(QWidget* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeTokens m_tokens;
};

} // namespace kavro
