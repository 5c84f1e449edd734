// The paired devices: rows in the library database with an empty secret column, secrets in the
// secret store, a secret left in the column by an older build moved out on first read, and the
// cascade into the device-library rows. Rows are read back with sqlite3.
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"
#include "LibraryCore/Sync/SecretStore.h"

#include <gtest/gtest.h>

#include "LibraryCore/DeviceLibraryFixture.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

class MusicIndexPairedDeviceStoreTest : public test::DeviceLibraryFixture {
protected:
    MusicIndexPairedDevice device(const char* id, const char* pairedAt, char secretByte = 's')
    {
        return {QString::fromLatin1(id), u"Phone "_qs + QString::fromLatin1(id), u"iOS"_qs, QByteArray(32, secretByte),
                QDateTime::fromString(QString::fromLatin1(pairedAt), Qt::ISODateWithMs)};
    }
    MusicIndexPairedDeviceStore store() { return MusicIndexPairedDeviceStore(database, secrets); }

    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
};

TEST_F(MusicIndexPairedDeviceStoreTest, KeepsRowsInTheDatabaseAndSecretsOutOfIt)
{
    store().upsert(device("a", "2024-05-01T10:00:00.123Z"));
    store().upsert(device("b", "2024-05-02T10:00:00Z"));
    const auto listed = [](MusicIndexPairedDevice device) {
        device.sharedSecret.clear();
        return device;
    };
    const int reads = secrets->readCount();
    EXPECT_EQ(store().all(), (QList<MusicIndexPairedDevice>{listed(device("b", "2024-05-02T10:00:00Z")), listed(device("a", "2024-05-01T10:00:00.123Z"))}));
    EXPECT_EQ(secrets->readCount(), reads) << "listing reads no secret";
    EXPECT_EQ(store().secrets(), (QHash<QString, QByteArray>{{u"a"_qs, QByteArray(32, 's')}, {u"b"_qs, QByteArray(32, 's')}}));
    EXPECT_EQ(secrets->readCount(), reads + 1) << "all secrets in one request";
    EXPECT_EQ(sqlite(u"SELECT device_id, length(shared_secret) FROM music_index_paired_devices ORDER BY device_id;"_qs), u"a|0\nb|0"_qs);
    EXPECT_FALSE(store().device(u"A"_qs)) << "ids are matched exactly";

    // Pairing again replaces name, secret and date in place: the device's library rows stay.
    const qint64 track = addTrack({u"One"_qs});
    DeviceLibraryStore(database).assignTrack(u"a"_qs, track);
    MusicIndexPairedDevice again = device("a", "2024-05-03T10:00:00Z", 't');
    again.deviceName = u"Renamed"_qs;
    store().upsert(again);
    EXPECT_EQ(store().device(u"a"_qs), again);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM music_index_paired_devices; SELECT count(*) FROM device_library_assignments;"_qs), u"2\n1"_qs);

    // No keyring: nothing is written.
    secrets->setUnavailable(true);
    EXPECT_THROW(store().upsert(device("c", "2024-05-04T10:00:00Z")), SecretStoreError);
    secrets->setUnavailable(false);
    EXPECT_FALSE(store().device(u"c"_qs));

    store().revoke(u"b"_qs);
    EXPECT_EQ(store().all(), QList<MusicIndexPairedDevice>{listed(again)});
    secrets->store(u"b"_qs, QByteArray(32, 'b'));
    EXPECT_EQ(store().secrets().keys(), QList<QString>{u"a"_qs}) << "a revoked device's item is not taken";
    EXPECT_NO_THROW(store().revoke(u"missing"_qs));
    EXPECT_EQ(store().revokeAll(), 1);
    EXPECT_EQ(secrets->count(), 0);
    EXPECT_EQ(store().revokeAll(), 0);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM device_library_assignments;"_qs), u"0"_qs) << "the cascade";
}

// A secret in the library file is the file's word, not the user's: it pairs nothing until the user,
// told the device's name, keeps the pairing.
TEST_F(MusicIndexPairedDeviceStoreTest, TakesALegacySecretOnlyWhenTheUserKeepsThePairing)
{
    const QByteArray legacy = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    sqlite(u"INSERT INTO music_index_paired_devices VALUES ('old', 'Old Phone', 'iOS', x'%1', '2023-01-01 00:00:00.000');"_qs.arg(
        QString::fromLatin1(legacy.toHex())));
    EXPECT_TRUE(store().secrets().isEmpty()) << "the column is never read as a secret";
    EXPECT_EQ(store().device(u"old"_qs)->sharedSecret, QByteArray());
    EXPECT_EQ(secrets->count(), 0);
    ASSERT_EQ(store().legacyPairings().size(), 1);
    EXPECT_EQ(store().legacyPairings().first().deviceName, u"Old Phone"_qs);
    EXPECT_EQ(store().legacyPairings().first().sharedSecret, QByteArray()) << "the bytes are not handed around";

    secrets->setUnavailable(true);
    EXPECT_THROW(store().adoptLegacySecret(u"old"_qs), SecretStoreError);
    EXPECT_EQ(sqlite(u"SELECT length(shared_secret) FROM music_index_paired_devices;"_qs), u"32"_qs) << "left as it was";
    secrets->setUnavailable(false);
    store().adoptLegacySecret(u"old"_qs);
    EXPECT_EQ(sqlite(u"SELECT length(shared_secret) FROM music_index_paired_devices;"_qs), u"0"_qs);
    EXPECT_EQ(secrets->read(u"old"_qs), legacy);
    EXPECT_EQ(store().secrets().value(u"old"_qs), legacy);
    EXPECT_TRUE(store().legacyPairings().isEmpty());
}

} // namespace
} // namespace kavro
