// The two summaries at the head of the Fix metadata window's findings: how many issues of each kind
// the scan found, and the patch fields its suggestions touch, each with a box that allows or forbids
// fixing that field. The boxes edit the window's switched-off facet keys, which it saves on every
// change and every later apply leaves out. Also the short label of each finding kind. Main thread.
#pragma once

#include <functional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include "LibraryCore/Metadata/MetadataFinding.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavro {

// "Missing track numbers", "Whitespace cleanup", …: one label per kind, all different even when
// case is ignored.
QString issueKindLabel(MetadataFindingKind kind);

class MetadataFixScanSummaries final : public QWidget {
    Q_OBJECT

public:
    // The window's switched-off keys: read, and replaced as a whole.
    struct DisabledFacetKeysBinding {
        std::function<QSet<QString>()> get;
        std::function<void(const QSet<QString>&)> set;
    };
    struct KindRow {
        MetadataFindingKind kind;
        int count = 0;
        friend bool operator==(const KindRow&, const KindRow&) = default;
    };

    MetadataFixScanSummaries(const QList<MetadataFinding>& findings, DisabledFacetKeysBinding disabledRepairFacetKeys,
                             bool issuesDetectedExpanded, bool patchFacetsExpanded, QWidget* parent = nullptr);

    void setFindings(const QList<MetadataFinding>& findings);
    // Reads the switched-off keys again (after a change made elsewhere).
    void refreshFacetBoxes();

    // One row per kind found, ordered by label ignoring case; the count takes no part.
    static QList<KindRow> kindRows(const QList<MetadataFinding>& findings);
    // "Art" for the artwork path, "#" for the track number, else the column title.
    static QString facetBoxLabel(const QString& key);

    const QList<KindRow>& shownKindRows() const noexcept { return m_kindRows; }
    const QStringList& scanFacetKeys() const noexcept { return m_facetKeys; }
    QToolButton* issuesDisclosure() const noexcept { return m_issuesToggle; }
    QToolButton* patchFieldsDisclosure() const noexcept { return m_facetsToggle; }
    QWidget* issuesContent() const noexcept { return m_issuesContent; }
    QWidget* patchFieldsContent() const noexcept { return m_facetsContent; }
    QLabel* noPatchFieldsLabel() const noexcept { return m_noFacets; }
    QPushButton* allowAllButton() const noexcept { return m_allowAll; }
    QPushButton* disallowAllButton() const noexcept { return m_disallowAll; }
    QCheckBox* facetBox(const QString& key) const { return m_facetBoxes.value(key); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* disclosure(const QString& title, QLabel*& count, QWidget*& header);
    void setExpanded(QToolButton* toggle, QWidget* content, bool expanded);
    void rebuildKindRows();
    void rebuildFacetBoxes();
    void layOutFacetBoxes();
    void setFacetAllowed(const QString& key, bool allowed);

    QList<MetadataFinding> m_findings;
    DisabledFacetKeysBinding m_binding;
    QList<KindRow> m_kindRows;
    QStringList m_facetKeys;
    QToolButton* m_issuesToggle = nullptr;
    QWidget* m_issuesHeader = nullptr;
    QLabel* m_issuesCount = nullptr;
    QWidget* m_issuesContent = nullptr;
    QVBoxLayout* m_kindLines = nullptr;
    QToolButton* m_facetsToggle = nullptr;
    QWidget* m_facetsHeader = nullptr;
    QLabel* m_facetsCount = nullptr;
    QWidget* m_facetsContent = nullptr;
    QLabel* m_noFacets = nullptr;
    QWidget* m_facetButtons = nullptr;
    QPushButton* m_allowAll = nullptr;
    QPushButton* m_disallowAll = nullptr;
    QWidget* m_facetGrid = nullptr;
    QGridLayout* m_facetGridLayout = nullptr;
    QHash<QString, QCheckBox*> m_facetBoxes;
    int m_facetColumns = 0;
};

} // namespace kavro
