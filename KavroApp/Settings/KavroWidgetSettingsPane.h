// The settings window's widget tab: the switch of the floating widget and, while it is on, where it
// sits (display and screen edge), how it looks collapsed and open, and how wide. Every control edits
// the stored settings directly; the widget follows them. While the widget is on, opening the pane and
// moving the open widget's width or look ask the widget to open for a moment so the change shows.
// The display list is read again whenever the pane shows and whenever the screens change; a stored
// display that is gone falls back to the main screen. Main thread.
#pragma once

#include <memory>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace kavro {

class FlowWidgetScreenSource;
class SettingsStore;
struct PlaybackFlowWidgetDisplayChoice;

class KavroWidgetSettingsPane final : public QWidget {
    Q_OBJECT
public:
    // Sliders move in tenths of a point: continuous for the eye, exact for the stored value.
    static constexpr int sliderStepsPerPoint = 10;

    // Lists the screens of the source (the application's by default).
    explicit KavroWidgetSettingsPane(SettingsStore& settings, QWidget* parent = nullptr);
    KavroWidgetSettingsPane(SettingsStore& settings, FlowWidgetScreenSource& screens, QWidget* parent = nullptr);
    ~KavroWidgetSettingsPane() override;

    // Lists the screens again; a stored display that is not among them becomes 0 (the main screen).
    void refreshConnectedDisplays();
    const QList<PlaybackFlowWidgetDisplayChoice>& connectedDisplays() const;

    // The stored display when it is 0 or listed, else 0.
    quint32 displayIdBinding() const;

    QCheckBox* enabledToggle() const { return m_enabled; }
    QWidget* optionsSections() const { return m_options; }
    QComboBox* displayPicker() const { return m_display; }
    QComboBox* edgePicker() const { return m_edge; }
    QCheckBox* initialBarToggle() const { return m_initialBar; }
    QCheckBox* alwaysExpandedToggle() const { return m_alwaysExpanded; }
    QComboBox* collapsedStylePicker() const { return m_collapsedStyle; }
    QSlider* collapsedWidthSlider() const { return m_collapsedWidth; }
    QWidget* collapsedRows() const { return m_collapsedRows; }
    QComboBox* expandedStylePicker() const { return m_expandedStyle; }
    QSlider* barWidthSlider() const { return m_barWidth; }
    QSlider* cardWidthSlider() const { return m_cardWidth; }
    QLabel* barWidthCaption() const { return m_barCaption; }
    QLabel* cardWidthCaption() const { return m_cardCaption; }
    QWidget* barWidthRows() const { return m_barRows; }
    QWidget* cardWidthRows() const { return m_cardRows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void bumpPreviewNonce();

    SettingsStore& m_settings;
    FlowWidgetScreenSource& m_screens;
    std::unique_ptr<QList<PlaybackFlowWidgetDisplayChoice>> m_displays;
    QCheckBox* m_enabled = nullptr;
    QWidget* m_options = nullptr;
    QComboBox* m_display = nullptr;
    QComboBox* m_edge = nullptr;
    QCheckBox* m_initialBar = nullptr;
    QCheckBox* m_alwaysExpanded = nullptr;
    QWidget* m_collapsedRows = nullptr;
    QComboBox* m_collapsedStyle = nullptr;
    QSlider* m_collapsedWidth = nullptr;
    QComboBox* m_expandedStyle = nullptr;
    QWidget* m_barRows = nullptr;
    QSlider* m_barWidth = nullptr;
    QLabel* m_barCaption = nullptr;
    QWidget* m_cardRows = nullptr;
    QSlider* m_cardWidth = nullptr;
    QLabel* m_cardCaption = nullptr;
};

} // namespace kavro
