// The label/value column under the album title in the page's wide hero: the format row, then
// "Genre" and "Year" when known. When the album's copies come in more than one format the format
// row is a menu (one entry per format, a check mark on the dominant one); choosing an entry writes
// an album-wide format choice through the playback format preferences, and the page re-reads them.
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "KavroApp/AlbumDetail/AlbumDetailMetadata.h"
#include "LibraryCore/Browse/AlbumTrackSlot.h"

class QLabel;
class QVBoxLayout;

namespace kavro {

class PlaybackFormatPreferencesStore;

// What the format row shows, from the page's AlbumTrackFormatPresentation: labels =
// distinctFormatLabels(), dominantLabel = dominantPlaybackFormatLabel(), activeLabel = that or the
// first label, policyDefaultLabel = policyDefaultDominantFormatLabel(), albumKey and slots as given.
struct AlbumFormatChoices {
    QStringList labels;                       // the distinct format labels, in menu order
    std::optional<QString> activeLabel;       // the menu title: the dominant label, else the first
    std::optional<QString> dominantLabel;     // the entry with the check mark (case ignored)
    std::optional<QString> policyDefaultLabel; // what the variant policy alone would pick
    QString albumKey;                         // the album's artwork storage key
    QList<AlbumTrackSlot> slots;              // the album's slots, for the store's writes

    friend bool operator==(const AlbumFormatChoices&, const AlbumFormatChoices&) = default;
};

namespace AlbumFormatChoice {

// Choosing the policy's own default (case ignored) clears the album's overrides; any other label
// overrides every slot that has a copy in it.
void choose(PlaybackFormatPreferencesStore& store, const AlbumFormatChoices& choices, const QString& label);

} // namespace AlbumFormatChoice

class AlbumDetailMetadataFields final : public QWidget {
    Q_OBJECT
public:
    // Format choices write to the store given (the app's shared one by default).
    explicit AlbumDetailMetadataFields(QWidget* parent = nullptr);
    void setPreferences(PlaybackFormatPreferencesStore* store);

    // Rebuilds the rows; rows without data are left out, and with nothing at all the column is empty.
    void setFields(const AlbumFormatChoices& format, const AlbumDetailMetadata& metadata);

    // The format menu's button and menu when the row is a menu, else null (screenshots, tests).
    QToolButton* formatMenuButton() const { return m_menuButton; }
    QMenu* formatMenu() const { return m_menu; }
    // The row texts shown, "Label: value" each, top to bottom.
    QStringList rowTexts() const;

Q_SIGNALS:
    // After the choice went to the store.
    void formatChosen(const QString& label);

private:
    void addRow(const QString& label, QWidget* value);
    QLabel* valueLabel(const QString& text);

    PlaybackFormatPreferencesStore* m_store = nullptr; // null: the shared store
    AlbumFormatChoices m_format;
    AlbumDetailMetadata m_metadata;
    bool m_built = false;
    QVBoxLayout* m_column = nullptr;
    QPointer<QToolButton> m_menuButton;
    QPointer<QMenu> m_menu;
};

} // namespace kavro
