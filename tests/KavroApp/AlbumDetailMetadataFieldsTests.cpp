/*
 * Checks the album page's metadata rows and its format menu against an in-memory settings store.
 * Rows are read back as plain text, so a row that has nothing to show must be left out rather than
 * appear empty. The menu test runs the full circle: a triggered entry writes overrides to the
 * preferences store, the store emits its change signal, and the connected handler sets the fields
 * again, which builds a new menu. Pointers into a menu are therefore good only until the next
 * trigger.
 */
#include "KavroApp/AlbumDetail/AlbumDetailMetadataFields.h"

#include <gtest/gtest.h>
#include <QMenu>
#include <QToolButton>

#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "LibraryCore/Browse/TrackPlaybackVariantResolver.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

using namespace kavro;

namespace {

using Format = LibraryImportEncoderSettings::OutputFormat;

// The id feeds both path and origin: copy(2, Format::mp3, 320) gets "/Kavro/2.m4a" and origin 102,
// so no two copies share either. The suffix is .m4a for MP3 too, so only the encoding profile
// tells the formats apart.
Track copy(qint64 id, Format format, int bitrate)
{
    Track track;
    track.id = id;
    track.path = QStringLiteral("/Kavro/%1.m4a").arg(id);
    LibraryImportEncoderSettings encoder;
    encoder.format = format;
    encoder.bitrateKbps = bitrate;
    track.originTrackId = 100 + id;
    track.importEncodingProfile = TrackImportEncodingProfile{true, encoder};
    return track;
}

// Two songs, each as ALAC and MP3 320; the policy's own pick is ALAC.
AlbumFormatChoices twoFormats()
{
    AlbumFormatChoices choices;
    choices.labels = {QStringLiteral("ALAC"), QStringLiteral("MP3 320")};
    choices.activeLabel = QStringLiteral("ALAC");
    // Lower case on purpose, unlike the entry in labels: the ALAC check mark further down depends
    // on a comparison that ignores case.
    choices.dominantLabel = QStringLiteral("alac");
    choices.policyDefaultLabel = QStringLiteral("ALAC");
    choices.albumKey = QStringLiteral("album-key");
    // Odd ids are the ALAC copies and even ids the MP3 ones, which is why choosing MP3 320 must
    // store 2 for the first slot and 4 for the second.
    choices.slots = {AlbumTrackSlot{QStringLiteral("1"), {copy(1, Format::alac, 0), copy(2, Format::mp3, 320)}},
                     AlbumTrackSlot{QStringLiteral("2"), {copy(3, Format::alac, 0), copy(4, Format::mp3, 320)}}};
    return choices;
}

QAction* entry(QMenu* menu, const QString& text)
{
    // Matches the text exactly and returns nullptr when no action has it.
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST(AlbumDetailMetadataFields, RowsShowOnlyWhatIsKnown)
{
    AlbumDetailMetadataFields fields;
    fields.setFields({}, {});
    EXPECT_TRUE(fields.rowTexts().isEmpty());

    AlbumFormatChoices single;
    single.labels = {QStringLiteral("FLAC")};
    // The year is text by now, so "0" is a known value and keeps its row.
    fields.setFields(single, AlbumDetailMetadata{QStringLiteral("Jazz"), QStringLiteral("0")});
    EXPECT_EQ(fields.rowTexts(), (QStringList{"Format: FLAC", "Genre: Jazz", "Year: 0"}));
    EXPECT_EQ(fields.formatMenu(), nullptr); // one format: a plain row, no menu

    fields.setFields({}, AlbumDetailMetadata{std::nullopt, QStringLiteral("1999")});
    EXPECT_EQ(fields.rowTexts(), (QStringList{"Year: 1999"}));
}

TEST(AlbumDetailMetadataFields, FormatMenuChecksTheDominantLabelAndWritesThroughTheStore)
{
    InMemorySettingsStore settings;
    PlaybackFormatPreferencesStore store(settings);
    AlbumDetailMetadataFields fields;
    fields.setPreferences(&store);
    // The page follows the store: re-evaluated rows are set again on every change.
    int rebuilds = 0;
    // Passing fields as the context object ties the connection to its lifetime as well as the
    // store's.
    QObject::connect(&store, &PlaybackFormatPreferencesStore::overridesChanged, &fields, [&] {
        ++rebuilds;
        AlbumFormatChoices choices = twoFormats();
        choices.activeLabel = choices.dominantLabel = store.overrides().isEmpty() ? "ALAC" : "MP3 320";
        fields.setFields(choices, {});
    });
    fields.setFields(twoFormats(), {});
    fields.show();

    ASSERT_NE(fields.formatMenu(), nullptr);
    EXPECT_EQ(fields.formatMenuButton()->text(), QStringLiteral("ALAC"));
    EXPECT_TRUE(fields.formatMenuButton()->font().underline());
    EXPECT_EQ(fields.rowTexts(), (QStringList{"Format: ALAC"}));
    QAction* alac = entry(fields.formatMenu(), QStringLiteral("ALAC"));
    QAction* mp3 = entry(fields.formatMenu(), QStringLiteral("MP3 320"));
    ASSERT_TRUE(alac && mp3);
    EXPECT_TRUE(alac->isChecked()); // case ignored against the dominant label
    EXPECT_FALSE(mp3->isChecked());

    // Another format: every slot with an MP3 320 copy is overridden, persisted in the settings.
    mp3->trigger();
    // Overrides are keyed by album and slot together, so the two songs need separate keys under
    // the same album key.
    const QString key1 = TrackPlaybackVariantResolver::overrideStorageKey(QStringLiteral("album-key"), QStringLiteral("1"));
    const QString key2 = TrackPlaybackVariantResolver::overrideStorageKey(QStringLiteral("album-key"), QStringLiteral("2"));
    EXPECT_EQ(store.overrides().value(key1), 2);
    EXPECT_EQ(store.overrides().value(key2), 4);
    EXPECT_EQ(PlaybackFormatPreferences::loadOverrides(settings), store.overrides());
    // Two overrides were written but the signal came once, so the page rebuilds once per choice
    // and not once per song.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(fields.formatMenuButton()->text(), QStringLiteral("MP3 320"));
    // Looked up afresh, because the trigger above rebuilt the menu and the earlier alac and mp3
    // pointers belong to the old one.
    EXPECT_TRUE(entry(fields.formatMenu(), QStringLiteral("MP3 320"))->isChecked());

    // The policy's own format clears the album's overrides instead of pinning it.
    entry(fields.formatMenu(), QStringLiteral("ALAC"))->trigger();
    EXPECT_TRUE(store.overrides().isEmpty());
    EXPECT_TRUE(PlaybackFormatPreferences::loadOverrides(settings).isEmpty());
    EXPECT_EQ(fields.formatMenuButton()->text(), QStringLiteral("ALAC"));
    // Objects given to deleteLater go only when their event is delivered. No event loop runs here,
    // so the events are sent by hand before the menus are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fields.findChildren<QMenu*>().size(), 1); // replaced menus go
}

} // namespace
