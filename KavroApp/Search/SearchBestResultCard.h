// Search's best result as one stop: read as a button named by its track, Return or Space plays it
// (as a click on its cover's play control does) and Shift+F10 or the menu key opens its menu (as a
// right click does). Main thread.
#pragma once

#include <functional>
#include <QWidget>

namespace kavro {

class SearchBestResultCard final : public QWidget {
    Q_OBJECT
public:
    explicit SearchBestResultCard(QWidget* parent = nullptr);

    std::function<void()> onPlay;

    // What a press does: plays the track.
    Q_INVOKABLE void activate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kavro
