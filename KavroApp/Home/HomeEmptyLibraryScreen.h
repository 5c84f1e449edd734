// Home for a library with nothing to show yet: the onboarding flow mark, the greeting, the
// copy-or-link choice and "Choose a folder…", and below it the Appearance panel. Keeps no state
// and reads no model state; the Home host swaps it out once the library has tracks. Main thread.
#pragma once

#include <QWidget>

class QPushButton;
class QScrollArea;

namespace kavro {

class BrowseEnvironment;
class HomeEmptyInlineSetupPanels;
class HomeOnboardingFlowMark;
class LibraryImportOnboardingControls;
class ThemeController;

// Fills its whole area with the theme's background.
class HomeEmptyLibraryBackdrop final : public QWidget {
    Q_OBJECT
public:
    explicit HomeEmptyLibraryBackdrop(ThemeController& theme, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
};

// The add-music panel over the Appearance panel, at most 640 points wide.
class HomeEmptyLibraryGuide final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumContentWidth = 640;
    static inline const QString choiceRecordedKey = QStringLiteral("firstLibraryFolderImportChoiceRecorded");

    explicit HomeEmptyLibraryGuide(BrowseEnvironment& environment, QWidget* parent = nullptr);

    QPushButton* chooseFolderButton() const { return m_chooseFolder; }
    LibraryImportOnboardingControls* importControls() const { return m_importControls; }
    HomeOnboardingFlowMark* flowMark() const { return m_flowMark; }
    HomeEmptyInlineSetupPanels* setupPanels() const { return m_setup; }
    // The visible panels' outer edges (less their shadow room), in guide coordinates.
    QRect panelsRect() const;
    // As wide as it may be: a layout that centres it gives it at most this.
    QSize sizeHint() const override;

    // "Choose a folder…": records that the import choice was made (the controls above show it),
    // then starts the add as cancellable library work; returns at once.
    void chooseFolder();

private:
    BrowseEnvironment& m_environment;
    QWidget* m_addMusicPanel = nullptr;
    QWidget* m_appearancePanel = nullptr;
    HomeOnboardingFlowMark* m_flowMark = nullptr;
    LibraryImportOnboardingControls* m_importControls = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    HomeEmptyInlineSetupPanels* m_setup = nullptr;
};

class HomeEmptyLibraryScreen final : public QWidget {
    Q_OBJECT
public:
    explicit HomeEmptyLibraryScreen(BrowseEnvironment& environment, QWidget* parent = nullptr);

    HomeEmptyLibraryGuide* guide() const { return m_guide; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HomeEmptyLibraryBackdrop* m_backdrop;
    QScrollArea* m_scroll;
    HomeEmptyLibraryGuide* m_guide;
};

} // namespace kavro
