// The search fields' side of the model: the debounced grouped search and browse-surface query, each
// read on the search worker and applied on the main thread under a generation, so a late answer for
// an older text is dropped.
#include "KavroApp/Model/LibraryModel.h"

#include <chrono>

#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {

// Runs a search's read; the user's message for what it threw, if it threw.
template <typename Read>
std::optional<QString> searchReadError(Read&& read)
{
    // An exception must not leave the worker, so it becomes a message here. The read delivers its
    // result through what it captures; when it throws before assigning, the caller's result keeps
    // its default value.
    try {
        read();
        return std::nullopt;
    } catch (const std::exception& e) {
        return LibraryErrorDescription::userMessage(e);
    } catch (...) {
        return QStringLiteral("The search couldn\u2019t be completed.");
    }
}

} // namespace

// Both the grouped search and the browse-surface query run their reads through this runner, so
// replacing it affects both.
void LibraryModel::setGroupedSearchRunnerForTesting(GroupedSearchRunner runner)
{
    m_groupedSearchRunner = std::move(runner);
}

// Stops a search that is still waiting out its delay. One already being read is not touched;
// cancelGroupedSearch drops that too, through the generation.
void LibraryModel::cancelGroupedSearchDebounce()
{
    if (searchDebounceTask)
        searchDebounceTask->cancel();
    searchDebounceTask.reset();
}

void LibraryModel::cancelGroupedSearch()
{
    cancelGroupedSearchDebounce();
    ++m_groupedSearchGeneration;
    // Cleared by hand, because applyGroupedSearch discards the late answer before it gets to
    // finishGroupedSearch.
    m_groupedSearchInFlight = false;
}

// Returns whether a search was scheduled, which happens only in the Search section. Each such call
// restarts the delay: typing "a", "ab" and "abc" within one delay leaves a single search, for
// "abc".
bool LibraryModel::scheduleGroupedSearch(const QString& draft)
{
    if (navigation.section() != Section::search)
        return false;
    cancelGroupedSearchDebounce();
    const CancelToken task;
    searchDebounceTask = task;
    m_scheduler.post(
        [this, task, draft] {
            if (task.isCancelled())
                return;
            searchDebounceTask.reset();
            // performGroupedSearch reads the draft from the model, so it has to be stored first.
            setSearchInputDraft(draft);
            performGroupedSearch();
        },
        kGroupedSearchDebounceSeconds, this);
    return true;
}

void LibraryModel::prewarmGroupedSearch()
{
    if (const std::shared_ptr<LibraryRepository> repo = repository())
        repo->prewarmSearchIndex();
}

void LibraryModel::performGroupedSearch(bool keepExpandedAlbum)
{
    // Whatever is being read now answers an older draft.
    const quint64 generation = ++m_groupedSearchGeneration;
    if (!searchReader) {
        setSearchResults(SearchResults::empty());
        finishGroupedSearch();
        return;
    }
    // Surrounding spaces don't count: " jazz " searches for "jazz", and a draft of spaces alone
    // takes the empty branch without a read.
    const QString query = searchInputDraft().trimmed();
    if (query.isEmpty()) {
        setSearchQuery(query);
        setSearchResults(SearchResults::empty());
        finishGroupedSearch();
        return;
    }
    if (albumsExpanded && !keepExpandedAlbum)
        collapseAlbumsExpansion(false);
    m_groupedSearchInFlight = true;
    // The worker's own reference keeps this reader alive if the model changes to another one
    // during the read.
    const std::shared_ptr<LibraryReading> reader = searchReader;
    Scheduler* scheduler = &m_scheduler;
    m_groupedSearchRunner([this, scheduler, reader, query, generation] {
        const auto started = std::chrono::steady_clock::now();
        SearchResults results;
        const std::optional<QString> error = searchReadError([&] { results = reader->searchGrouped(query); });
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        scheduler->post([this, generation, query, results = std::move(results), error, elapsed] {
            applyGroupedSearch(generation, query, results, error, elapsed);
        }, 0, this);
    });
}

void LibraryModel::applyGroupedSearch(quint64 generation, const QString& query, const SearchResults& results,
                                      const std::optional<QString>& error, double elapsedMilliseconds)
{
    // If generation 4 lands after a fifth search began, it is dropped whole. The in-flight flag is
    // left as it is, because it now belongs to the fifth.
    if (generation != m_groupedSearchGeneration)
        return;
    setSearchQuery(query);
    if (error) {
        setSearchResults(SearchResults::empty());
        setLastError(*error);
    } else {
        setSearchResults(results);
        KavroPerf::info(QStringLiteral("searchGrouped %1ms").arg(elapsedMilliseconds, 0, 'f', 1));
    }
    finishGroupedSearch();
}

// The counter moves for empty and failed searches as well as for successful ones, so watching it
// shows that a search ended, not that it found anything.
void LibraryModel::finishGroupedSearch()
{
    m_groupedSearchInFlight = false;
    setGroupedSearchFinishGeneration(groupedSearchFinishGeneration() + 1);
}

// The typed text is stored at once, while the matched text follows only when its answer is
// applied. In between, the updating flag marks the match as belonging to an earlier text.
void LibraryModel::scheduleBrowseSurfaceQueryUpdate(const QString& text)
{
    setBrowseSurfaceQueryText(text);
    if (browseSurfaceQueryTask)
        browseSurfaceQueryTask->cancel();
    browseSurfaceQueryTask.reset();
    const quint64 generation = ++m_browseSurfaceQueryGeneration;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        setBrowseSurfaceQueryIsUpdating(false);
        setBrowseSurfaceQueryMatch(BrowseSurfaceQueryMatch());
        setBrowseSurfaceQueryMatchedText(QString());
        return;
    }
    setBrowseSurfaceQueryIsUpdating(true);
    const CancelToken task;
    browseSurfaceQueryTask = task;
    m_scheduler.post(
        [this, task, text, trimmed, generation] {
            if (task.isCancelled() || browseSurfaceQueryText() != text)
                return;
            // Used both for a missing repository and for a finished read, and run on the main
            // thread. After an error the match passed in is the default one, so the old match does
            // not stay under the new text.
            const auto apply = [this, text, trimmed, generation](const BrowseSurfaceQueryMatch& match,
                                                                 const std::optional<QString>& error) {
                // A newer text or a cancel since the read began: it answers nothing shown.
                if (generation != m_browseSurfaceQueryGeneration || browseSurfaceQueryText() != text)
                    return;
                browseSurfaceQueryTask.reset();
                if (error)
                    setLastError(*error);
                setBrowseSurfaceQueryMatch(match);
                setBrowseSurfaceQueryMatchedText(trimmed);
                setBrowseSurfaceQueryIsUpdating(false);
            };
            const std::shared_ptr<LibraryRepository> library = repository();
            if (!library) {
                apply(BrowseSurfaceQueryMatch(), std::nullopt);
                return;
            }
            // Read on the search worker: a first match after a change may build the search index.
            Scheduler* scheduler = &m_scheduler;
            m_groupedSearchRunner([this, scheduler, library, trimmed, apply] {
                BrowseSurfaceQueryMatch match;
                const std::optional<QString> error =
                    searchReadError([&] { match = library->browseSurfaceQueryMatch(trimmed); });
                scheduler->post([apply, match = std::move(match), error] { apply(match, error); }, 0, this);
            });
        },
        kBrowseSurfaceQueryDebounceSeconds, this);
}

// The token stops a query still in its delay, and the raised generation stops one already being
// read. Either way the code that ends the updating state is skipped, so it is ended here.
void LibraryModel::cancelBrowseSurfaceQueryUpdate()
{
    if (browseSurfaceQueryTask)
        browseSurfaceQueryTask->cancel();
    browseSurfaceQueryTask.reset();
    ++m_browseSurfaceQueryGeneration;
    setBrowseSurfaceQueryText(QString());
    setBrowseSurfaceQueryMatchedText(QString());
    setBrowseSurfaceQueryIsUpdating(false);
    setBrowseSurfaceQueryMatch(BrowseSurfaceQueryMatch());
}

} // namespace kavro
