// A pairing offer's QR code as the pairing sheet and the Sync pane show it: the code stretched to a
// square with hard module edges, on a white margin, clipped to a rounded rectangle. Shows nothing
// (and takes no room) when the code cannot be made. Main thread.
#pragma once

#include <optional>
#include <QImage>
#include <QWidget>

#include "LibraryCore/Sync/KavroLANPairing.h"

namespace kavro {

class PairingQRCodeView final : public QWidget {
    Q_OBJECT
public:
    // side: the drawn code's side; margin: the white around it; dimension: the size asked of the
    // image builder.
    PairingQRCodeView(int side, int margin, double cornerRadius, double dimension, QWidget* parent = nullptr);

    void setOffer(const std::optional<KavroLANPairingOffer>& offer);
    bool hasCode() const { return !m_image.isNull(); }
    const QImage& image() const noexcept { return m_image; }
    // The code's square in widget coordinates (inside the margin).
    QRect codeRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
    int m_margin;
    double m_cornerRadius;
    double m_dimension;
    std::optional<KavroLANPairingOffer> m_offer;
    QImage m_image;
};

} // namespace kavro
