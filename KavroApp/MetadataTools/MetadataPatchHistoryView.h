// The "Recent metadata changes" window: the recorded apply batches newest first in a sidebar, the
// chosen batch's fields changed per track beside it, and the restore of the library index to how
// it stood before that batch. Batches, changes, flags, errors and the restore result are the
// model's; the window keeps its selection and its confirmation. Widgets on the main thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditDiff.h"

class QAction;
class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace kavro {

class LibraryModel;

// The wrapping row of "label · count" chips of a batch's changed fields.
class MetadataPatchFacetSummaryChips final : public QWidget {
    Q_OBJECT

public:
    explicit MetadataPatchFacetSummaryChips(const QList<MetadataFacetChangeCount>& facets, QWidget* parent = nullptr);
    // The chips' texts, in order.
    QStringList chipTexts() const;
};

// One track's changes: its file name and folder, then each field's value before and after.
class MetadataPatchTrackChangeCard final : public QWidget {
    Q_OBJECT

public:
    explicit MetadataPatchTrackChangeCard(const MetadataPatchAuditTrackChange& change, QWidget* parent = nullptr);
    const MetadataPatchAuditTrackChange& change() const noexcept { return m_change; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MetadataPatchAuditTrackChange m_change;
};

class MetadataPatchHistoryView final : public QWidget {
    Q_OBJECT

public:
    explicit MetadataPatchHistoryView(LibraryModel& model, QWidget* parent = nullptr);
    ~MetadataPatchHistoryView() override;

    const std::optional<QString>& selectedBatchId() const noexcept { return m_selectedBatchId; }
    // The sidebar's selection; every change loads the batch's changes (or empties them for none).
    void setSelectedBatchId(const std::optional<QString>& batchId);
    std::optional<MetadataPatchAuditBatchSummary> selectedBatch() const;

    QString restoreDialogTitle() const;
    QString restoreDialogMessage() const;
    // The restore confirmation while it is open.
    QMessageBox* restoreConfirmation() const;

    // "Dec 19, 2026, 17:40" in the user's locale (the sidebar's), or with the weekday and full month (the header's).
    static QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale);
    static QString completeDateTime(const QDateTime& when, const QLocale& locale);

protected:
    void showEvent(QShowEvent* event) override;
    // Each opening starts without a selection or a dialog; the model keeps the history.
    void hideEvent(QHideEvent* event) override;

private:
    void syncOnAppear();
    void loadSelectedDetails();
    void batchesChanged();
    void focusedBatchChanged();
    void refreshToolbar();
    void keepFocus();
    void refreshSidebar();
    void rebuildBatchList();
    void refreshDetail();
    void rebuildHeader();
    void rebuildTrackChanges();
    void requestRestore();
    QWidget* buildBatchRow(const MetadataPatchAuditBatchSummary& batch, QWidget* parent) const;

    LibraryModel& m_model;
    std::optional<QString> m_selectedBatchId;
    QPointer<QMessageBox> m_restoreConfirm;
    bool m_syncingList = false;
    // The list takes the focus once each time the window opens, whatever Qt's own show gave it.
    bool m_listFocusGiven = false;

    QAction* m_refresh;
    QSplitter* m_splitter;
    QStackedWidget* m_listArea;
    QListWidget* m_batchList;
    QLabel* m_loadErrorMessage;
    QStackedWidget* m_detailArea;
    QScrollArea* m_detailScroll;
    QVBoxLayout* m_detailLayout;
    QWidget* m_banners;
    QWidget* m_header;
    QWidget* m_trackChanges;
};

} // namespace kavro
