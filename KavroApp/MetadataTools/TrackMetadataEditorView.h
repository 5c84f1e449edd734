// The tag editor sheet: a window-modal dialog over the main window for one editor session, with its
// header, the hero band (carousel, cover well, headlines), the section picker and fields, the error
// line and the footer with the save button. The root view opens one while the model holds a
// session; ending the session (close, Cancel, a one-track save) closes it. It takes the theme in
// effect again at each light/dark switch while open, keeping what the user typed. Main thread.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>

#include "KavroApp/MetadataTools/TrackMetadataEditorController.h"
#include "KavroApp/MetadataTools/TrackMetadataFieldEditors.h"

class QCheckBox;
class QMimeData;
class QLabel;

class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class ThemeController;

// The square cover well: the track's cached cover, a chosen one, or "No cover" (in its palette's
// colours); its pencil button picks a file and it takes dropped pictures.
class MetadataEditorArtworkHero final : public QWidget {
    Q_OBJECT
public:
    MetadataEditorArtworkHero(TrackMetadataEditorController& controller, QWidget* parent);
    QToolButton* pencilButton() const { return m_pencil; }
    bool isDropTarget() const noexcept { return m_isDropTarget; }
    // The picture shown now: the edit's cover, else the track's cached one; null for "No cover".
    const QImage& shownImage() const noexcept { return m_shown; }
    void refresh();
    // The model's conversion of a drop, then a replace edit when it gave a cover.
    void importDroppedArtwork(const QMimeData& drop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void pick();
    void loadCachedCover(const Track& track);
    TrackMetadataEditorController& m_controller;
    QToolButton* m_pencil = nullptr;
    bool m_isDropTarget = false;
    QImage m_shown;
    QImage m_cached;
    qint64 m_cachedForTrack = -1;
    quint64 m_cachedGeneration = 0;
    QThreadPool m_coverPool; // the cached cover's disk and database read, one at a time
};

class TrackMetadataEditorView final : public QDialog {
    Q_OBJECT
public:
    static inline const QString kDiscardTitle = QStringLiteral("Discard changes?");

    TrackMetadataEditorView(LibraryModel& model, const MetadataEditorSession& session, SettingsStore& settings,
                            Scheduler& scheduler, ThemeController& theme, QWidget* parent);
    ~TrackMetadataEditorView() override;

    TrackMetadataEditorController& controller() { return m_controller; }
    MetadataEditorSuggestionCoordinator& suggestionCoordinator() { return m_suggestionCoordinator; }
    MetadataEditorSuggestionFloatingOverlay* suggestionOverlay() const { return m_overlay; }
    // The editable field labelled so in the section shown; null when there is none.
    QLineEdit* field(const QString& label) const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* positionLabel() const { return m_position; }
    QCheckBox* writeTagsCheckBox() const { return m_writeTags; }
    QLabel* indexOnlyFilesNote() const { return m_indexOnly; }
    QCheckBox* applyToAlbumCheckBox() const { return m_applyToAlbum; }
    MetadataEditorArtworkHero* artworkHero() const { return m_artwork; }
    TrackMetadataFieldSectionPicker* sectionPicker() const { return m_picker; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* artworkCaption() const { return m_caption; }
    QWidget* footer() const { return m_footer; }
    QWidget* form() const { return m_form; }
    // The question asked before unsaved edits are dropped, while it shows.
    QMessageBox* discardQuestion() const { return m_discardQuestion; }

    // Escape, the close button and Cancel: an open suggestion list closes first; unsaved changes
    // are confirmed before they are dropped.
    void reject() override;
    // The question's text: "Discard changes to N tracks?".
    static QString discardQuestionText(int changedTracks);
    static QString artworkStatusCaption(const MetadataEditorArtworkEdit& edit, bool albumWide);

protected:
    bool event(QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildHero(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);
    void rebuildSection();
    void refreshTrack();
    void refreshPosition();
    void refreshDrafts();
    void refreshChrome();
    void closeAsking();
    // The keys start on the first field of the section shown, once it is built.
    void placeFirstKeys();
    // The keys back on the field they were last in, else the section's first.
    void returnKeysToForm();
    // Fills the widget with the form's ground of the theme in effect, now and after each switch.
    void followFormBackground(QWidget* widget);

    LibraryModel& m_model;
    Scheduler& m_scheduler;
    ThemeController& m_theme;
    TrackMetadataEditorController m_controller;
    MetadataEditorSuggestionCoordinator m_suggestionCoordinator;
    QThreadPool m_suggestionPool;
    QLabel* m_title = nullptr;
    QLabel* m_indexOnly = nullptr;
    QToolButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_carousel = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_loading = nullptr;
    QWidget* m_trackHeader = nullptr;
    MetadataEditorArtworkHero* m_artwork = nullptr;
    QCheckBox* m_applyToAlbum = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_albumHeadline = nullptr;
    QLabel* m_artistHeadline = nullptr;
    QWidget* m_form = nullptr;
    TrackMetadataFieldSectionPicker* m_picker = nullptr;
    QWidget* m_sectionHost = nullptr;
    QVBoxLayout* m_sectionLayout = nullptr;
    QWidget* m_sectionContent = nullptr;
    QPointer<QWidget> m_firstKeys; // where the sheet put the keys as it opened
    bool m_firstKeysTaken = false;  // and the user moved them since
    QPointer<QWidget> m_lastFieldKeys;
    QString m_lastFieldLabel; // the field's, when it was one of the rows
    QList<TrackMetadataManualFieldRow*> m_rows;
    QCheckBox* m_compilation = nullptr;
    QCheckBox* m_embedArtwork = nullptr;
    QLabel* m_cannotLoad = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_footer = nullptr;
    QCheckBox* m_writeTags = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QProgressBar* m_spinner = nullptr;
    MetadataEditorSuggestionFloatingOverlay* m_overlay = nullptr;
    QPointer<QMessageBox> m_discardQuestion;
    bool m_closeWhenSaved = false; // asked to close while the save ran
    std::optional<MetadataEditorFieldSection> m_builtSection;
    std::optional<qint64> m_builtTrack;
};

} // namespace kavro
