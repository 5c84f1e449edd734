/*
 * Turns a list of timed phase events into a plain-text table and writes it to a C stream. Printing
 * takes its lines from the report, which formats a copy of the recorder's list; the formatter
 * itself needs only the events passed to it.
 */
#include "LibraryCore/Indexing/IndexingTimelineRecorder.h"

#include "LibraryCore/Support/DateText.h"

namespace kavro {

namespace {

// Pads with spaces or cuts to exactly width characters.
QString fitted(const QString& text, int width)
{
    // The last argument turns on cutting, without which a longer text would push the later columns
    // to the right.
    return text.leftJustified(width, QLatin1Char(' '), true);
}

QString progressText(const IndexingTimelineRecorder::Event& event)
{
    if (usesFileProgress(event.phase) && event.total >= 1)
        return QString::number(event.completed) + QLatin1Char('/') + QString::number(event.total);
    return QStringLiteral("\u2014");
}

} // namespace

IndexingTimelineRecorder::IndexingTimelineRecorder(const Clock& clock)
    : m_started(DateText::secondsSinceReferenceDate(clock.now()))
{
}

void IndexingTimelineRecorder::record(const IndexingProgress& progress)
{
    // Samples are not kept: the session report stays the empty-timeline line.
    Q_UNUSED(progress);
}

QList<IndexingTimelineRecorder::Event> IndexingTimelineRecorder::snapshot() const
{
    // The lock covers just the copy, so formatting and slow stream output run without holding it.
    std::lock_guard guard(m_lock);
    return m_events;
}

QStringList IndexingTimelineRecorder::formattedReportLines() const
{
    return formatLines(snapshot());
}

void IndexingTimelineRecorder::printReport(std::FILE* stream) const
{
    for (const QString& line : formattedReportLines()) {
        // The byte count comes from the encoded form, since a character such as the dash in the
        // progress column takes several bytes in UTF-8.
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
        std::fputc('\n', stream);
    }
}

QStringList IndexingTimelineRecorder::formatLines(const QList<Event>& events)
{
    if (events.isEmpty())
        return {QStringLiteral("(no indexing events recorded)")};

    QStringList lines;
    lines.append(QStringLiteral("Indexing timeline (") + QString::number(events.size()) + QStringLiteral(" samples)"));
    lines.append(QStringLiteral(" elapsed   phase                      progress     detail"));
    double previous = 0;
    for (const Event& event : events) {
        // Only numbers go through the format string; the detail is appended as it stands, so a
        // percent sign in it is harmless. Events at 1.50 and 4.00 seconds end in "(+1.50s)" and
        // "(+2.50s)", the first being measured from zero.
        lines.append(QString::asprintf("%6.2fs  ", event.elapsedSeconds) + fitted(toText(event.phase), 26)
                     + QStringLiteral("  ") + fitted(progressText(event), 12) + QStringLiteral("  ")
                     + event.detail.value_or(QString())
                     + QString::asprintf(" (+%.2fs)", event.elapsedSeconds - previous));
        previous = event.elapsedSeconds;
    }
    // The early return for an empty list makes this access valid. The total is the last event's
    // elapsed time, not a sum.
    const Event& last = events.last();
    lines.append(QString::asprintf("Total: %.2fs (last phase: ", last.elapsedSeconds) + toText(last.phase)
                 + QStringLiteral(")"));
    return lines;
}

} // namespace kavro
