/*
 * Pins down how library errors become text for the user: which ones are replaced by fixed
 * messages, which gain repair guidance, and which pass through unchanged. The expected texts are
 * written out here in full and compared exactly, so a change of wording, punctuation or line break
 * has to be made on both sides. Tables of cases drive the checks, and each table mixes inputs that
 * must match with near misses that must not.
 */
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <gtest/gtest.h>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Support/Error.h"

using namespace kavro;
namespace LED = kavro::LibraryErrorDescription;

namespace {

// An error with its own user-facing wording (possibly empty).
class WordedError : public Error {
public:
    // The description goes to the base class and the wording stays separate, so a case can make
    // them differ and show which one was used. An absent wording and a present but empty one are
    // distinct inputs, though both are expected to fall back to the description.
    WordedError(QString description, std::optional<QString> wording) : Error(std::move(description)), m_wording(std::move(wording)) {}
    std::optional<QString> userFacingDescription() const override { return m_wording; }

private:
    std::optional<QString> m_wording;
};

const QString kLocked = QString::fromUtf8(
    "Kavro couldn\u2019t open the library database because another program is using it (another Kavro, or a tool such as "
    "sqlite3).\n\n"
    "Quit that program (another Kavro with Ctrl+Q), then try again.");
// Serves both as a whole message and as the suffix that marks a schema mismatch in the UserMessage
// cases.
const QString kGuidance = QString::fromUtf8(
    "Kavro\u2019s library database is missing a required column (library_folder_id), so Artists, Albums, and Songs stay empty.\n\n"
    "Try this, in order:\n"
    "1. Quit Kavro completely (Ctrl+Q), then open it again \u2014 startup runs an automatic repair.\n"
    "2. In Settings \u2192 Library, click \u201cRepair library database\u201d.\n"
    "3. Right-click each folder \u2192 Re-scan to re-link tracks to that folder.\n\n"
    "Your audio files are never deleted. If repair still fails, use Settings \u2192 Library \u2192 \u201cClear library index\u2026\u201d, "
    "then add your folders again with + to rebuild.");
const QString kBookmark = QStringLiteral(
    "The saved folder access (security bookmark) is damaged or no longer valid. "
    "Use Refresh folder access for this folder, or remove it and add it again with +.");
const QString kMissingColumn = QStringLiteral("no such column: tracks.library_folder_id");

} // namespace

TEST(LibraryErrorDescription, FixedTexts)
{
    EXPECT_EQ(LED::lockedDatabaseMessage, kLocked);
    EXPECT_EQ(LED::librarySchemaRecoveryGuidance, kGuidance);
    EXPECT_EQ(LED::damagedSecurityBookmarkMessage, kBookmark);
}

TEST(LibraryErrorDescription, UserMessage)
{
    struct Case {
        const char* name;
        // A callable rather than a stored exception: each case throws its own concrete type, which
        // a table of base-class values would slice away.
        std::function<void()> raise;
        QString expected;
    };
    // The rows fix the order of precedence. A busy code alone is enough, whatever the message;
    // extended codes count too, since SQLITE_BUSY_SNAPSHOT (517) has SQLITE_BUSY (5) in its low
    // byte. Locked wording counts in any letter case, but only inside a DatabaseError: the same
    // words in a plain Error come back unchanged. A DatabaseError with no message falls back to
    // SQLite's own text for its code.
    const Case cases[] = {
        {"busy with any message", [] { throw DatabaseError(SQLITE_BUSY, QStringLiteral("whatever")); }, kLocked},
        {"busy snapshot (extended code)", [] { throw DatabaseError(SQLITE_BUSY_SNAPSHOT, std::nullopt); }, kLocked},
        {"locked wording, any case", [] { throw DatabaseError(SQLITE_ERROR, QStringLiteral("Database Is LOCKED now")); }, kLocked},
        {"locked wording outside a database error", [] { throw Error(QStringLiteral("database is locked")); }, QStringLiteral("database is locked")},
        {"database error, missing column", [] { throw DatabaseError(SQLITE_ERROR, kMissingColumn); }, kMissingColumn + "\n\n" + kGuidance},
        {"database error, other missing column", [] { throw DatabaseError(SQLITE_ERROR, QStringLiteral("no such column: tracks.rating")); },
         QStringLiteral("no such column: tracks.rating")},
        {"database error without message", [] { throw DatabaseError(SQLITE_CORRUPT, std::nullopt); }, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT))},
        {"plain error, missing column", [] { throw Error(QStringLiteral("No Such Column: Library_Folder_Id")); },
         QStringLiteral("No Such Column: Library_Folder_Id") + "\n\n" + kGuidance},
        {"standard exception, missing column", [] { throw std::runtime_error("no such column: library_folder_id"); },
         QStringLiteral("no such column: library_folder_id") + "\n\n" + kGuidance},
        {"own wording wins", [] { throw WordedError(QStringLiteral("generic"), QStringLiteral("Track not found.")); }, QStringLiteral("Track not found.")},
        {"own wording with missing column", [] { throw WordedError(QStringLiteral("generic"), kMissingColumn); }, kMissingColumn + "\n\n" + kGuidance},
        {"empty own wording falls through", [] { throw WordedError(QStringLiteral("generic text"), QString()); }, QStringLiteral("generic text")},
        {"absent own wording falls through", [] { throw WordedError(QStringLiteral("generic text"), std::nullopt); }, QStringLiteral("generic text")},
        {"empty description stays empty", [] { throw Error(QString()); }, QString()},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only if the callable returns without throwing. FAIL also leaves the test
            // function, so later rows are not run.
            FAIL() << c.name;
        } catch (const std::exception& error) {
            // Catching by reference to the standard base keeps the dynamic type, so the code under
            // test can still tell a DatabaseError or an Error from other exceptions.
            EXPECT_EQ(LED::userMessage(error), c.expected) << c.name;
            // The expected flag is derived from the expected text, which ties the two functions
            // together: guidance is appended exactly when a mismatch is reported. The row with
            // description "generic" and the missing column in its own wording therefore expects
            // true, so the check must consider that wording and not just the description.
            EXPECT_EQ(LED::isLibrarySchemaMismatch(error), c.expected.endsWith(kGuidance)) << c.name;
        }
    }
}

TEST(LibraryErrorDescription, SchemaMismatchMessage)
{
    struct Case { QString text; bool expected; };
    // Both the "no such column" phrase and the column name are required, in any letter case. The
    // third row has only the phrase and the fourth only the name, so both expect false.
    const Case cases[] = {
        {kMissingColumn, true},
        {QStringLiteral("NO SUCH COLUMN: LIBRARY_FOLDER_ID"), true},
        {QStringLiteral("no such column: tracks.rating"), false},
        {QStringLiteral("library_folder_id is fine"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LED::isLibrarySchemaMismatchMessage(c.text), c.expected) << c.text.toStdString();
}

TEST(LibraryErrorDescription, SecurityBookmarkMessage)
{
    struct Case { QString description; QString expected; };
    // Matching ignores letter case but not the apostrophe: "couldn’t be opened" with the curly
    // form is replaced, while the straight form in the last row is returned as it came. Unrelated
    // failures such as a denied permission also keep their own description.
    const Case cases[] = {
        {QString::fromUtf8("The file \u201cMusic\u201d couldn\u2019t be opened."), kBookmark},
        {QStringLiteral("The file could not be opened."), kBookmark},
        {QString::fromUtf8("The data isn\u2019t in the correct format."), kBookmark},
        {QStringLiteral("The data IS NOT IN THE CORRECT FORMAT."), kBookmark},
        {QStringLiteral("Permission Denied for /Music"), QStringLiteral("Permission Denied for /Music")},
        {QStringLiteral("couldn't be opened (straight apostrophe)"), QStringLiteral("couldn't be opened (straight apostrophe)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LED::securityBookmarkUserMessage(Error(c.description)), c.expected) << c.description.toStdString();
}
