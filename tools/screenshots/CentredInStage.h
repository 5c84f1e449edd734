// A dialog laid into a shot's stage as the sheet it is stays centred when the stage is resized (the
// walk's 780x520 pass), as the window manager places the window it really is: left at its
// 1280x800 place it would run past the stage. `down` splits the free height: 2 centres, 3 sits higher.
#pragma once

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

namespace kavro::shots {

class CentredInStage final : public QObject {
public:
    CentredInStage(QWidget* sheet, QWidget* stage, int down = 2) : QObject(sheet), m_sheet(sheet), m_down(down)
    {
        stage->installEventFilter(this);
        place(stage->size());
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            place(static_cast<QResizeEvent*>(event)->size());
        return false;
    }

private:
    void place(QSize stage)
    {
        m_sheet->resize(m_sheet->size().boundedTo(stage));
        m_sheet->move((stage.width() - m_sheet->width()) / 2, (stage.height() - m_sheet->height()) / m_down);
    }
    QWidget* m_sheet;
    int m_down;
};

} // namespace kavro::shots
