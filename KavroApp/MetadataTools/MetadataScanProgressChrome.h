// The progress of a running metadata scan: the step line ("Step 1 of 2 · Local first"), a bar
// with the percentage, the step label and the caption, orange while the caption warns. The plain
// form the fix window shows until the review window's own header replaces it.
#pragma once

#include <QWidget>

#include "KavroApp/Model/MetadataScanProgressRelay.h"

class QLabel;
class QProgressBar;

namespace kavro {

class MetadataScanProgressChrome final : public QWidget {
    Q_OBJECT

public:
    explicit MetadataScanProgressChrome(QWidget* parent = nullptr);

    void update(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, double progress, const QString& stepLabel,
                const QString& caption, bool captionWarning);
    static QString stepLine(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, bool captionWarning);

    QLabel* stepLineLabel() const noexcept { return m_stepLine; }
    QProgressBar* bar() const noexcept { return m_bar; }
    QLabel* stepLabel() const noexcept { return m_stepLabel; }
    QLabel* captionLabel() const noexcept { return m_caption; }

private:
    QLabel* m_stepLine;
    QProgressBar* m_bar;
    QLabel* m_stepLabel;
    QLabel* m_caption;
};

} // namespace kavro
