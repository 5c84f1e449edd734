/*
 * Turns a duplicate finding into a row of fixed-width cards built from the tracks the repository
 * returns. setFinding compares fingerprints and, on a change, load refills m_resolved and
 * showCards rebuilds the row from it. A theme change enters at showCards alone, so it costs no
 * repository read. A card keeps its own copy of the track and fits its texts in the constructor,
 * against the fixed width, before any layout has run.
 */
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailViews.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/MetadataTools/MetadataTrackArtworkView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;

} // namespace

QString DuplicateTrackComparisonCard::artistAndAlbum(const Track& track)
{
    return track.artist + QStringLiteral(" \u00b7 ") + track.album;
}

QString DuplicateTrackComparisonCard::clampedPath(const QString& path, const QFontMetrics& metrics, int lineWidth)
{
    // Three lines' worth less a margin for where the wraps fall; the start and the file name stay.
    // A zero-width space after each separator lets the label wrap a path, which has no spaces.
    QString clamped = metrics.elidedText(path, Qt::ElideMiddle, std::max(1, lineWidth * 3 - metrics.averageCharWidth() * 6));
    // Done after the cut, so the elision measures the plain path without the added marks. With a
    // line width of 252 and an average character of 6, the path was cut to 252 * 3 - 36 = 720
    // pixels.
    clamped.replace(u'/', QStringLiteral("/\u200b"));
    return clamped;
}

DuplicateTrackComparisonCard::DuplicateTrackComparisonCard(BrowseEnvironment& environment, const Track& track, QWidget* parent)
    : QWidget(parent), m_track(track)
{
    setObjectName(QStringLiteral("duplicateTrackComparisonCard"));
    setFixedWidth(cardWidth);
    setAccessibleName(track.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    auto* artwork = new MetadataTrackArtworkView(environment, track, 141.44, 8, false, this);
    layout->addWidget(artwork, 0, Qt::AlignHCenter);
    layout->addSpacing(2);

    auto* title = clampedLabel(track.title, this, Role::subheadline, 2, Tone::primary, QFont::DemiBold);
    title->setObjectName(QStringLiteral("duplicateCardTitle"));
    layout->addWidget(title);
    // 272 less the two side margins of 10 leaves 252. The labels have no laid-out width yet, so
    // the texts below are measured against this number.
    const int inner = cardWidth - 20;
    auto* names = label(QString(), this, Role::caption, Tone::secondary, QFont::Normal, false);
    names->setObjectName(QStringLiteral("duplicateCardArtistAlbum"));
    // The label is made empty first because its own font is needed to measure the cut; the tooltip
    // keeps the full text.
    names->setText(names->fontMetrics().elidedText(artistAndAlbum(track), Qt::ElideRight, inner));
    names->setToolTip(artistAndAlbum(track));
    layout->addWidget(names);
    auto* duration = label(TrackListHelpers::format(track.durationSeconds), this, Role::caption2, Tone::tertiary, QFont::Normal, false);
    duration->setObjectName(QStringLiteral("duplicateCardDuration"));
    QFont mono = duration->font();
    mono.setFamily(QStringLiteral("Geist Mono"));
    duration->setFont(mono);
    layout->addWidget(duration);
    auto* path = label(QString(), this, Role::caption2, Tone::tertiary);
    path->setObjectName(QStringLiteral("duplicateCardPath"));
    path->setFont(mono);
    path->setWordWrap(true);
    path->setToolTip(track.path);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Paths have no spaces to wrap at: break anywhere, at most three lines, measured as the label
    // lays them out (the zero-width spaces come from a fallback font with lines of their own height).
    path->setText(QStringLiteral("/\u200b\n/\u200b\n/\u200b"));
    // The probe text has three lines with the same fallback-font characters a clamped path
    // contains, so its height is the limit to test against.
    const int threeLines = path->heightForWidth(inner);
    const int step = path->fontMetrics().averageCharWidth() * 4;
    // Each pass gives up four average characters a line until the label fits: with a character of
    // 6 the room goes 252, 228, 204 and so on. If no pass fits, the shortest text tried stays and
    // the maximum height below cuts it off.
    for (int room = inner; room > 0; room -= step) {
        path->setText(clampedPath(track.path, path->fontMetrics(), room));
        if (path->heightForWidth(inner) <= threeLines)
            break;
    }
    path->setMaximumHeight(threeLines);
    layout->addWidget(path);

    layout->addSpacing(2);
    auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), this);
    reveal->setObjectName(QStringLiteral("duplicateCardReveal"));
    reveal->setFlat(true);
    reveal->setCursor(Qt::PointingHandCursor);
    reveal->setFont(roleFont(reveal, Role::caption));
    reveal->setStyleSheet(linkButtonStyleSheet());
    ReadableLink::follow(reveal);
    layout->addWidget(reveal, 0, Qt::AlignLeft);
    m_revealFailure = label(QString(), this, Role::caption2);
    m_revealFailure->setObjectName(QStringLiteral("duplicateCardRevealFailure"));
    setTextColor(m_revealFailure, red);
    m_revealFailure->hide();
    layout->addWidget(m_revealFailure);
    layout->addStretch();
    LibraryModel& model = environment.model();
    // The handler holds the model by reference, so the model must outlive the card. With the card
    // as context, the connection ends when the card is deleted.
    connect(reveal, &QPushButton::clicked, this, [this, &model] {
        m_revealFailure->hide();
        // Checked at the click, since the file may have gone after the card was made. The message
        // of an earlier click is hidden first, so an old failure doesn't stand beside a new
        // attempt.
        if (!QFileInfo::exists(m_track.path)) {
            m_revealFailure->setText(QStringLiteral("This file is no longer there."));
            m_revealFailure->show();
            return;
        }
        // showCards can delete this card before the failure is reported; the guarded pointer then
        // turns the callback into a no-op.
        model.revealInFileManager(m_track.path, [alive = QPointer(this)] {
            if (!alive)
                return;
            alive->m_revealFailure->setText(QStringLiteral("No file manager could show this file."));
            alive->m_revealFailure->show();
        });
    });
}

void DuplicateTrackComparisonCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quaternaryFill(this, 0.35));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

DuplicateComparisonStrip::DuplicateComparisonStrip(BrowseEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("duplicateComparisonStrip"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(2, 6, 2, 6);
    m_row->setSpacing(12);
    // This stretch stays the last item of the row for good: it pushes the cards to the left, and
    // showCards counts on it when inserting.
    m_row->addStretch();
    setWidget(content);
    // The cards take their inks when made: a scheme switch makes them again, once the windows hold
    // the new palette.
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &DuplicateComparisonStrip::showCards, Qt::QueuedConnection);
}

// A finding with 30 ids gives its first 24, in their given order; a shorter list comes back whole.
QList<qint64> DuplicateComparisonStrip::cappedIds(const QList<qint64>& ids)
{
    return ids.size() <= trackCap ? ids : ids.first(trackCap);
}

// Order counts: "f|3,7" and "f|7,3" differ and cause a new read, while a change beyond the cap
// does not.
QString DuplicateComparisonStrip::loadFingerprint(const MetadataFinding& finding)
{
    QStringList ids;
    for (qint64 id : cappedIds(finding.affectedTrackIds))
        ids.append(QString::number(id));
    return finding.id + u'|' + ids.join(u',');
}

// The content widget's children are the only record of the cards, so there is no second list to
// keep in step when they are deleted.
QList<DuplicateTrackComparisonCard*> DuplicateComparisonStrip::cards() const
{
    return widget()->findChildren<DuplicateTrackComparisonCard*>(QString(), Qt::FindDirectChildrenOnly);
}

void DuplicateComparisonStrip::setFinding(const MetadataFinding& finding)
{
    const QString fingerprint = loadFingerprint(finding);
    if (fingerprint == m_fingerprint)
        return;
    // Stored before the read and whatever its outcome, so setting the same finding again does not
    // go back to the repository.
    m_fingerprint = fingerprint;
    load(cappedIds(finding.affectedTrackIds));
}

void DuplicateComparisonStrip::load(const QList<qint64>& ids)
{
    // Cleared first, so that without a repository or ids the previous finding's cards still go.
    // The local shared pointer keeps the repository alive during the read.
    m_resolved.clear();
    const std::shared_ptr<LibraryRepository> repository = m_environment.model().repository();
    if (repository && !ids.isEmpty()) {
        try {
            m_resolved = repository->tracksMatchingOrderedIds(ids);
        } catch (const std::exception&) {
            // A failed read leaves the strip empty; the finding's own text still names the tracks.
            m_resolved.clear();
        }
    }
    showCards();
}

void DuplicateComparisonStrip::showCards()
{
    // No card starts a load: the old ones can go at once, with their artwork requests.
    qDeleteAll(cards());
    if (m_resolved.isEmpty())
        return;
    // Inserting at count - 1 keeps the cards in track order before the stretch: with two cards in
    // place the count is 3 and the next goes to index 2.
    for (const Track& track : std::as_const(m_resolved))
        m_row->insertWidget(m_row->count() - 1, new DuplicateTrackComparisonCard(m_environment, track, widget()), 0, Qt::AlignTop);
    // The vertical bar is off, so content that is too tall could not be reached. Room for the
    // horizontal bar is added whether or not it shows, and it then covers no card.
    setFixedHeight(widget()->sizeHint().height() + (horizontalScrollBar() ? horizontalScrollBar()->sizeHint().height() : 0));
}

} // namespace kavro
