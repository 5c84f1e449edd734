#include "LibraryCore/Repository/MusicBrainzResume.h"

#include <QFuture>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/NamedThreadPool.h"

namespace kavro {

namespace {

QThreadPool& resumeReadPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("Kavro.musicBrainzResume"), 1);
    return *pool;
}

template <typename F>
void bestEffort(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

MusicBrainzResume MusicBrainzResume::read(LibraryRepository& repository, const QList<Track>& tracks,
                                          const MusicBrainzFixRules& rules, const QString& rulesFingerprint,
                                          const QString& scopeFingerprint)
{
    // Reading and decoding the cached findings is most of the wait: it runs beside the clear and the
    // ordering. Neither read sees what the clear changes (they keep to these fingerprints, it drops
    // the others), so the order of the three does not matter.
    QFuture<QList<MetadataFinding>> cached = QtConcurrent::run(&resumeReadPool(), [&repository, rulesFingerprint, scopeFingerprint] {
        QList<MetadataFinding> findings;
        bestEffort([&] { findings = repository.cachedMusicBrainzFindings(rulesFingerprint, scopeFingerprint); });
        return findings;
    });
    // Waited for however this ends: the read uses the repository.
    const auto joinRead = qScopeGuard([&] { cached.waitForFinished(); });
    MusicBrainzResume resume;
    bestEffort([&] { repository.clearMusicBrainzLookupCursor(rulesFingerprint, scopeFingerprint); });
    bestEffort([&] { resume.lookedUpTrackIds = repository.musicBrainzLookedUpTrackIds(rulesFingerprint, scopeFingerprint); });
    resume.eligible = MusicBrainzEnrichment::eligibleTracksPrioritized(tracks, rules);
    resume.batch = MusicBrainzEnrichment::albumAwareBatch(resume.eligible, rules.lookupCap, resume.lookedUpTrackIds);
    resume.cachedFindings = cached.result();
    return resume;
}

} // namespace kavro
