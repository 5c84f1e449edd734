// The round previous/next button of paged tile rows (the album and artist strips, Home's rows): a
// chevron symbol in a 28-point circle that fills with the accent while hovered; its label is the
// accessible name only. Main thread.
#pragma once

#include <QAbstractButton>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class AlbumPagerButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 28;
    static constexpr double kSymbolSize = 15;
    static constexpr double kHoverFillOpacity = 0.12;
    static constexpr double kDisabledOpacity = 0.35;

    AlbumPagerButton(const QString& symbolName, const QString& label, QWidget* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);
    const QString& symbolName() const noexcept { return m_symbolName; }
    bool isHovered() const noexcept { return m_hovered; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_symbolName;
    ThemeTokens m_tokens;
    bool m_hovered = false;
};

} // namespace kavro
