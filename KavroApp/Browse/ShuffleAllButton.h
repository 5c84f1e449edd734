// The "Shuffle all" button of track lists' headers: the label with the shuffle symbol, in the font
// the host gives, tinted with the host's accent (else the palette's text colour) and brightened
// while hovered. A host with nothing to shuffle disables it. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QColor>
#include <QPushButton>

namespace kavro {

class ShuffleAllButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ShuffleAllButton(QWidget* parent = nullptr);

    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void setAccentColor(std::optional<QColor> color);
    bool isHovered() const noexcept { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::function<void()> m_action;
    std::optional<QColor> m_accent;
    bool m_hovered = false;
};

} // namespace kavro
