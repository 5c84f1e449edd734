// The header of a running metadata scan: the phase line ("Step 1 of 2 · Local first"), the
// percentage beside a bar, the step label and the optional caption, orange while the caption warns
// of MusicBrainz trouble. The compact form (centred, bar at most 220 pt, texts at most 280 pt) sits
// over the review window's sidebar; the full form spans the fix window's scanning block. It keeps
// no state of its own: the caller copies the model's scan state in. Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Model/MetadataScanProgressRelay.h"

class QLabel;
class QProgressBar;

namespace kavro {

class MetadataScanProgressChrome final : public QWidget {
    Q_OBJECT

public:
    static constexpr int compactBarWidth = 220;
    static constexpr int compactTextWidth = 280;

    explicit MetadataScanProgressChrome(bool compact, QWidget* parent = nullptr);

    void update(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, double progress, const QString& stepLabel,
                const QString& caption, bool captionWarning);

    static QString phaseLine(MetadataAnalyzeScanPhase phase, bool includesMusicBrainz, bool captionWarning);
    // 0…100: the fraction capped at 1 and rounded half away from zero; below 0 or NaN gives 0.
    static int percentage(double progress);

    bool compact() const noexcept { return m_compact; }
    QLabel* phaseLineLabel() const noexcept { return m_phaseLine; }
    QLabel* percentLabel() const noexcept { return m_percent; }
    QProgressBar* bar() const noexcept { return m_bar; }
    QLabel* stepLabel() const noexcept { return m_stepLabel; }
    QLabel* captionLabel() const noexcept { return m_caption; }

private:
    void applyInks();

    bool m_compact;
    bool m_warning = false;
    QLabel* m_phaseLine;
    QLabel* m_percent;
    QProgressBar* m_bar;
    QLabel* m_stepLabel;
    QLabel* m_caption;
};

} // namespace kavro
