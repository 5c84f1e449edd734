// Kavro Support's General pane over a library file: each stress seed button asks first, Cancel
// leaves the ratings and playlists (read by sqlite3) and the hearts (the settings store) as the user
// had them, and the chosen action reports in the "Browse stress seed" alert.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Support/SqliteShell.h"
#include "SupportTestFlavour.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

namespace kavro {
namespace {

// Puts a real pane, model and playback engine over a library file in the fixture's folders. The
// tests click the pane's buttons and read the file with a separate sqlite3 process, so they
// compare what reached the database and not what the model holds in memory.
class StressSeedConfirmationTest : public testing::SupportFlavourTest {
protected:
    void SetUp() override
    {
        SupportFlavourTest::SetUp();
        // The store becomes the standard one before the model is built, so standard settings used
        // during its start come from the test.
        SettingsStore::setStandard(&store);
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        database = LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(false), false).databaseURL;
        // 12 tracks all rated 5 and a playlist of the user's whose name looks like a stress one.
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('/m', x'00', 'M', 0, 1);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)"
               " INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags, rating)"
               " SELECT '/m/' || i || '.flac', 'Song ' || i, 'Artist', 'Album ' || (i / 4), 180, 1, '{}', 5 FROM n;"
               "INSERT INTO playlists (name, created_at, sort_order) VALUES ('stress · Mine', datetime('now'), 0);"_qs);
        // The rows were written from outside the model, so it has to load them before the pane is
        // built on it.
        model->loadBrowseContentFromDatabase();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, store, devices);
        pane = std::make_unique<GeneralSettingsPane>(*model, *engine, store, [] {});
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building, because the pane was given the model and
        // the engine. The store stops being the standard one only when all three are gone.
        pane.reset();
        engine.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
        SupportFlavourTest::TearDown();
    }
    // Runs one batch in the sqlite3 shell and returns its output without the final newline. A
    // timeout or an error exit marks the test as failed but lets it go on, since the ASSERT macros
    // cannot be used in a function that returns a value.
    QString sqlite(const QString& sql) const
    {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, database, sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // What the user's data looks like: ratings in id order, playlist names, hearts.
    QString userData() const
    {
        // The inner SELECT sets the order in which group_concat() receives the rows. Each
        // statement prints one line, and an absent hearts list counts as 0.
        return sqlite(u"SELECT group_concat(rating, ',') FROM (SELECT rating FROM tracks ORDER BY id);"
                      "SELECT group_concat(name, '|') FROM (SELECT name FROM playlists ORDER BY id);"_qs)
            + u" hearts="_qs + QString::number(store.intListValue(u"favouriteTrackIds"_qs).value_or(QList<qint64>{}).size());
    }
    // A null box gives an empty button list and so a null result. The text has to match exactly.
    static QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
    {
        for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>{})
            if (b->text() == title)
                return b;
        return nullptr;
    }

    InMemorySettingsStore store;
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<GeneralSettingsPane> pane;
    QString database;
};

TEST_F(StressSeedConfirmationTest, EachButtonAsksAndCancelWritesNothing)
{
    const QList<QPushButton*> buttons = pane->seedButtons();
    ASSERT_EQ(buttons.size(), 3);
    // The label as drawn: "&" doubled, so no letter is taken for a mnemonic.
    EXPECT_EQ(buttons[0]->text().replace(u"&&"_qs, u"&"_qs), u"Seed ~1K playlists, favourites & ratings…"_qs);
    EXPECT_TRUE(QKeySequence::mnemonic(buttons[0]->text()).isEmpty());

    const QString before = userData();
    ASSERT_EQ(before, u"5,5,5,5,5,5,5,5,5,5,5,5\nstress · Mine hearts=0"_qs);
    const struct {
        const char16_t* title;
        const char16_t* action;
        QMessageBox::ButtonRole role;
    } asked[] = {
        {u"Seed ~1K playlists, favourites, and ratings?", u"Seed stress data", QMessageBox::AcceptRole},
        {u"Seed heavy stress data (~2K playlists)?", u"Seed heavy stress data", QMessageBox::AcceptRole},
        {u"Purge Stress playlists?", u"Purge Stress playlists", QMessageBox::DestructiveRole},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // click() returns with the box still open, so the question does not block and the test can
        // answer it by clicking a button.
        buttons[i]->click();
        QMessageBox* box = pane->seedConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), QString::fromUtf16(asked[i].title));
        QAbstractButton* action = buttonTitled(box, QString::fromUtf16(asked[i].action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(box->buttonRole(action), asked[i].role);
        // Cancel is the default, so Return does not write over anything either.
        EXPECT_EQ(box->defaultButton()->text(), u"Cancel"_qs);
        buttonTitled(box, u"Cancel"_qs)->click();
        EXPECT_EQ(userData(), before);
        EXPECT_EQ(pane->seedResultAlert(), nullptr);
    }
}

// The log path's caption is pixel-sized: its fixed-pitch font keeps that size, with no warning.
TEST_F(StressSeedConfirmationTest, OpeningGeneralWarnsOfNoFontSize)
{
    // Qt takes the message handler as a plain function pointer, so the lambda can capture nothing
    // and collects into a static list. That list outlives the test and is cleared before use.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    // A second pane is needed because the fixture's own was built before the handler was in place.
    GeneralSettingsPane again(*model, *engine, store, [] {});
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.filter(u"QFont"_qs).isEmpty()) << messages.join(u'\n').toStdString();
    const auto* path = again.findChild<QLabel*>(u"supportLogPath"_qs);
    ASSERT_NE(path, nullptr);
    // Qt returns −1 for the unit a font was not sized in, so one positive value is enough.
    EXPECT_TRUE(path->font().pixelSize() > 0 || path->font().pointSizeF() > 0);
}

TEST_F(StressSeedConfirmationTest, ConfirmedSeedAndPurgeReportInTheAlert)
{
    pane->seedButtons()[0]->click();
    buttonTitled(pane->seedConfirmation(), u"Seed stress data"_qs)->click();
    QMessageBox* alert = pane->seedResultAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), u"Browse stress seed"_qs);
    // 1000 playlists with 5 tracks each make the 5000 links, which means the library's 12 tracks
    // are used many times over.
    EXPECT_EQ(alert->informativeText().split(u'\n').value(0), u"Playlists +1000 (5000 track links)"_qs);
    EXPECT_EQ(alert->informativeText().split(u'\n').value(3), u"Ratings → 12 tracks (1–5 rotating)"_qs);
    // Ratings run from 1 to 5 and start over: the twelfth track gets 11 mod 5 + 1 = 2.
    EXPECT_EQ(sqlite(u"SELECT group_concat(rating, ',') FROM (SELECT rating FROM tracks ORDER BY id)"_qs), u"1,2,3,4,5,1,2,3,4,5,1,2"_qs);
    buttonTitled(alert, u"OK"_qs)->click();

    pane->seedButtons()[2]->click();
    buttonTitled(pane->seedConfirmation(), u"Purge Stress playlists"_qs)->click();
    ASSERT_NE(pane->seedResultAlert(), nullptr);
    EXPECT_EQ(pane->seedResultAlert()->informativeText(), u"Removed 1000 Stress playlists."_qs);
    // The user's playlist begins with the same word, but in lower case and without a generated
    // number, so the purge leaves it.
    EXPECT_EQ(sqlite(u"SELECT group_concat(name, '|') FROM playlists"_qs), u"stress · Mine"_qs);
    EXPECT_EQ(store.intListValue(u"favouriteTrackIds"_qs).value_or(QList<qint64>{}).size(), 12) << "the purge leaves hearts";
}

TEST_F(StressSeedConfirmationTest, WithoutAnOpenLibraryTheAlertSaysSo)
{
    // Without a repository the model has no open library. The question is still asked, and the
    // problem is reported only after the action is confirmed.
    model->setRepository(nullptr);
    pane->seedButtons()[1]->click();
    buttonTitled(pane->seedConfirmation(), u"Seed heavy stress data"_qs)->click();
    ASSERT_NE(pane->seedResultAlert(), nullptr);
    EXPECT_EQ(pane->seedResultAlert()->informativeText(), u"Library isn’t open yet."_qs);
    EXPECT_EQ(pane->seedResultAlert()->icon(), QMessageBox::Warning);
}

} // namespace
} // namespace kavro
