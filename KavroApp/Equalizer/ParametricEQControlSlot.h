// Holds the place of an equaliser control that is not in yet: a disabled, dashed frame with the
// control's title and the value it would show. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class ParametricEQControlSlot final : public QWidget {
    Q_OBJECT
public:
    ParametricEQControlSlot(const QString& title, QSize size, QWidget* parent = nullptr);
    void setValueText(const QString& text);
    void setAccent(const QColor& color);
    QString valueText() const { return m_value; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_value;
    QColor m_accent;
    QSize m_size;
};

} // namespace kavro
