/*
 * Keeps one removal's progress in the observable fields: beginRemoval fills them, updateProgress
 * moves them and resetProgress empties them, after which progressSummary gives nothing.
 */
#include "KavroApp/Model/LibraryRemovalCoordinator.h"

#include <algorithm>

namespace kavro {

void LibraryRemovalCoordinator::beginRemoval(int total, const QString& label)
{
    setIsWorking(true);
    setProgressCompleted(0);
    setProgressTotal(std::max(total, 1));
    setProgressLabel(label);
}

void LibraryRemovalCoordinator::updateProgress(int completed, std::optional<int> total, const std::optional<QString>& label)
{
    // The new total goes in first because the clamp below reads it: with 10 stored,
    // updateProgress(12, 20) gives 12/20, not 10/20.
    if (total)
        setProgressTotal(std::max(*total, 1));
    setProgressCompleted(std::min(completed, progressTotal()));
    if (label)
        setProgressLabel(*label);
}

void LibraryRemovalCoordinator::resetProgress()
{
    setIsWorking(false);
    setProgressCompleted(0);
    setProgressTotal(0);
    setProgressLabel(QString());
}

std::optional<QString> LibraryRemovalCoordinator::progressSummary() const
{
    if (!isWorking() || progressTotal() <= 0)
        return std::nullopt;
    return QString::number(progressCompleted()) + u'/' + QString::number(progressTotal());
}

} // namespace kavro
