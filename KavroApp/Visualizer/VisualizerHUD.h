// The visualizer's heads-up display: a translucent child over the page showing the preset, the
// track and the preset controls (previous, random, next, the lock, full screen, the auto-cycle
// switch). It fills its parent but takes pointer events only where it draws something, so the page
// beneath gets the rest. It changes presets and the lock through the session; the window owns it and
// decides when it shows. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace kavro {

class VisualizerSession;

// A 36 × 36 circle (white at 12 %) with a white symbol; never takes the keyboard focus from the page.
class VisualizerHUDButton final : public QAbstractButton {
    Q_OBJECT
public:
    VisualizerHUDButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setHelp(const QString& help);
    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// The "Auto-cycle" switch: a small pill with its label, white on the dark bar.
class VisualizerHUDSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit VisualizerHUDSwitch(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VisualizerHUD final : public QWidget {
    Q_OBJECT
public:
    // The interval the auto-cycle switch sets when turned on.
    static constexpr double autoCycleOnSeconds = 22;

    explicit VisualizerHUD(VisualizerSession& session, QWidget* parent = nullptr);

    // The title ("Nothing playing" without a track) and the artist (no line when empty).
    void setTrack(const QString& title, const QString& artist);
    void setFullScreen(bool fullScreen);
    std::function<void()> onToggleFullScreen;
    // The pointer moved over the HUD itself (the page beneath does not see it there).
    std::function<void()> onPointerMoved;

    QLabel* presetLabel() const { return m_preset; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* artistLabel() const { return m_artist; }
    VisualizerHUDButton* lockButton() const { return m_lock; }
    VisualizerHUDButton* fullScreenButton() const { return m_fullScreen; }
    VisualizerHUDButton* previousButton() const { return m_previous; }
    VisualizerHUDButton* randomButton() const { return m_random; }
    VisualizerHUDButton* nextButton() const { return m_next; }
    VisualizerHUDSwitch* autoCycleSwitch() const { return m_autoCycle; }
    QWidget* controlBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSession();
    // Posts applyMask() once for any number of changes in one turn of the loop.
    void updateMask();
    void applyMask();

    VisualizerSession& m_session;
    QWidget* m_info = nullptr;
    QLabel* m_preset = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_artist = nullptr;
    VisualizerHUDButton* m_lock = nullptr;
    VisualizerHUDButton* m_fullScreen = nullptr;
    QWidget* m_bar = nullptr;
    VisualizerHUDButton* m_previous = nullptr;
    VisualizerHUDButton* m_random = nullptr;
    VisualizerHUDButton* m_next = nullptr;
    VisualizerHUDSwitch* m_autoCycle = nullptr;
    bool m_maskPending = false;
};

} // namespace kavro
