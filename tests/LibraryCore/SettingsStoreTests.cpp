/*
 * Runs one set of checks against an in-memory store and an ini-file store, so that both treat
 * values, types and change signals alike. The helper fill writes a fixed set of keys and
 * expectFilled reads the same set back, so the two must be edited together. The fixture opens a
 * fresh store for each test and records the key of each change signal, possibly from several
 * threads. The plain tests at the end reopen an ini file and swap the process-wide standard store.
 */
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/QSettingsStore.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <QSettings>
#include <QTemporaryDir>
#include <thread>
#include <vector>

using namespace kavro;
using ValueType = SettingsStore::ValueType;

namespace {

// One store implementation to test. The name ends up in the generated test names, and make builds
// the store; the in-memory one ignores the path.
struct Backend {
    const char* name;
    std::function<std::unique_ptr<SettingsStore>(const QString& iniPath)> make;
};

const Backend backends[] = {
    {"InMemory", [](const QString&) { return std::unique_ptr<SettingsStore>(std::make_unique<InMemorySettingsStore>()); }},
    {"QSettings", [](const QString& path) { return std::unique_ptr<SettingsStore>(std::make_unique<QSettingsStore>(path)); }},
};

class SettingsStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath(u"settings.ini"_qs);
        store = GetParam().make(iniPath);
        // Emitted on the writer's thread, so the list is guarded.
        QObject::connect(store.get(), &SettingsStore::valueChanged, [this](const QString& key) {
            std::lock_guard lock(changesMutex);
            changes.append(key);
        });
    }
    // Declared before store, so it is destroyed after it: the directory still exists while an
    // ini-file store shuts down.
    QTemporaryDir dir;
    QString iniPath;
    std::unique_ptr<SettingsStore> store;
    std::mutex changesMutex;
    QStringList changes; // guarded by changesMutex
};

// Every typed reader: which one gives a value tells the stored type.
QList<ValueType> readableTypes(const SettingsStore& s, const QString& key)
{
    QList<ValueType> result;
    if (s.boolValue(key)) result.append(ValueType::Bool);
    if (s.intValue(key)) result.append(ValueType::Int);
    if (s.doubleValue(key)) result.append(ValueType::Double);
    if (s.stringValue(key)) result.append(ValueType::String);
    if (s.bytesValue(key)) result.append(ValueType::Bytes);
    // This tests the optional, not the list in it, so the empty list stored under "none" still
    // counts as readable.
    if (s.stringListValue(key)) result.append(ValueType::StringList);
    if (s.intListValue(key)) result.append(ValueType::IntList);
    return result;
}

void fill(SettingsStore& s)
{
    s.setBool(u"flag"_qs, true);
    s.setInt(u"count"_qs, 1);
    s.setInt(u"big"_qs, std::numeric_limits<qint64>::min());
    s.setDouble(u"ratio"_qs, 0.1);
    // A double without a fraction must come back as a double, not as the integer 3.
    s.setDouble(u"whole"_qs, 3.0);
    // This text looks like a bool and the next like a number; both must stay strings.
    s.setString(u"text"_qs, u"true"_qs);
    s.setString(u"number.text"_qs, u"1"_qs);
    // A leading @, commas, semicolons and quotes have a meaning of their own in QSettings' ini
    // format, so this text must survive its escaping.
    s.setString(u"at"_qs, u"@Variant(x), ; \"quoted\" é"_qs);
    s.setString(u"empty"_qs, QString());
    // The explicit length keeps the zero byte: without it the literal would end at its first byte
    // and give an empty array.
    s.setBytes(u"bytes"_qs, QByteArray("\x00\xFF\n", 3));
    s.setStringList(u"list"_qs, {u"a,b"_qs, u"c"_qs});
    // An ini file by itself cannot tell a list of one string from that string, so lists of one and
    // of none are where a type is most easily lost.
    s.setStringList(u"single"_qs, {u"only"_qs});
    s.setStringList(u"none"_qs, {});
    // The repeated 3 shows that order and duplicates are kept.
    s.setIntList(u"ids"_qs, {3, std::numeric_limits<qint64>::min(), 3});
    s.setIntList(u"oneId"_qs, {7});
    s.setIntList(u"noIds"_qs, {});
}

void expectFilled(const SettingsStore& s)
{
    struct Case { const char* key; ValueType type; };
    const Case cases[] = {
        {"flag", ValueType::Bool}, {"count", ValueType::Int}, {"big", ValueType::Int}, {"ratio", ValueType::Double},
        {"whole", ValueType::Double}, {"text", ValueType::String}, {"number.text", ValueType::String},
        {"at", ValueType::String}, {"empty", ValueType::String}, {"bytes", ValueType::Bytes},
        {"list", ValueType::StringList}, {"single", ValueType::StringList}, {"none", ValueType::StringList},
        {"ids", ValueType::IntList}, {"oneId", ValueType::IntList}, {"noIds", ValueType::IntList},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_TRUE(s.contains(key)) << c.key;
        EXPECT_EQ(s.typeOf(key), c.type) << c.key;
        // Exactly one reader may answer for a key. The text "true" must give nothing through
        // boolValue, and the integer 1 nothing through doubleValue.
        EXPECT_EQ(readableTypes(s, key), QList<ValueType>{c.type}) << c.key;
    }
    EXPECT_EQ(s.boolValue(u"flag"_qs), true);
    EXPECT_EQ(s.intValue(u"count"_qs), 1);
    EXPECT_EQ(s.intValue(u"big"_qs), std::numeric_limits<qint64>::min());
    EXPECT_EQ(s.doubleValue(u"ratio"_qs), 0.1);
    EXPECT_EQ(s.doubleValue(u"whole"_qs), 3.0);
    EXPECT_EQ(s.stringValue(u"text"_qs), u"true"_qs);
    EXPECT_EQ(s.stringValue(u"number.text"_qs), u"1"_qs);
    EXPECT_EQ(s.stringValue(u"at"_qs), u"@Variant(x), ; \"quoted\" é"_qs);
    EXPECT_EQ(s.stringValue(u"empty"_qs), QString());
    EXPECT_EQ(s.bytesValue(u"bytes"_qs), QByteArray("\x00\xFF\n", 3));
    EXPECT_EQ(s.stringListValue(u"list"_qs), (QStringList{u"a,b"_qs, u"c"_qs}));
    EXPECT_EQ(s.stringListValue(u"single"_qs), QStringList{u"only"_qs});
    EXPECT_EQ(s.stringListValue(u"none"_qs), QStringList{});
    EXPECT_EQ(s.intListValue(u"ids"_qs), (QList<qint64>{3, std::numeric_limits<qint64>::min(), 3}));
    EXPECT_EQ(s.intListValue(u"oneId"_qs), QList<qint64>{7});
    EXPECT_EQ(s.intListValue(u"noIds"_qs), QList<qint64>{});
    EXPECT_FALSE(s.contains(u"missing"_qs));
    EXPECT_EQ(s.typeOf(u"missing"_qs), std::nullopt);
    EXPECT_TRUE(readableTypes(s, u"missing"_qs).isEmpty());
}

} // namespace

TEST_P(SettingsStoreTest, KeepsTypesApart)
{
    fill(*store);
    expectFilled(*store);
}

TEST_P(SettingsStoreTest, SignalsOnlyRealChanges)
{
    // Of these four writes the repeated 5 is silent, which leaves three entries for "volume" in
    // the expected list.
    store->setInt(u"volume"_qs, 5);
    store->setInt(u"volume"_qs, 5);
    store->setInt(u"volume"_qs, 6);
    store->setString(u"volume"_qs, u"6"_qs); // same text, other type: a change
    // NaN is unequal to itself, so a plain == would signal both writes; only one "gain" is
    // expected.
    store->setDouble(u"gain"_qs, std::nan(""));
    store->setDouble(u"gain"_qs, std::nan(""));
    // Here == would miss a change, as 0.0 equals -0.0. Two entries for "zero" are expected, so the
    // sign counts.
    store->setDouble(u"zero"_qs, 0.0);
    store->setDouble(u"zero"_qs, -0.0);
    store->setStringList(u"list"_qs, {u"a"_qs});
    store->setStringList(u"list"_qs, {u"a"_qs});
    store->setIntList(u"ids"_qs, {1, 2});
    store->setIntList(u"ids"_qs, {1, 2});
    store->setIntList(u"ids"_qs, {2, 1});
    store->setBool(u"flag"_qs, false);
    store->setBool(u"flag"_qs, false);
    // Removing an absent key is silent. The two "flag" entries come from the first setBool and the
    // first remove.
    store->remove(u"missing"_qs);
    store->remove(u"flag"_qs);
    store->remove(u"flag"_qs);
    EXPECT_EQ(changes, (QStringList{u"volume"_qs, u"volume"_qs, u"volume"_qs, u"gain"_qs, u"zero"_qs, u"zero"_qs,
                                    u"list"_qs, u"ids"_qs, u"ids"_qs, u"flag"_qs, u"flag"_qs}));
    EXPECT_FALSE(store->contains(u"flag"_qs));
    EXPECT_EQ(store->intValue(u"volume"_qs), std::nullopt);
    EXPECT_EQ(store->stringValue(u"volume"_qs), u"6"_qs);
}

TEST_P(SettingsStoreTest, ConcurrentWritersLoseNothing)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // The keys run from t0.k0 to t3.k49 and no two threads share one, so the expected
            // values do not depend on how the threads interleave.
            for (int i = 0; i < 50; ++i)
                store->setInt(QStringLiteral("t%1.k%2").arg(t).arg(i), i);
        });
    }
    // All writers must be finished before changes is read below, as that read takes no lock.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(store->intValue(QStringLiteral("t%1.k%2").arg(t).arg(i)), i);
    // 4 threads times 50 keys, each written once. The first write of 0 to a key counts as a change
    // too.
    EXPECT_EQ(changes.size(), 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, SettingsStoreTest, ::testing::ValuesIn(backends),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QSettingsStore, TypesSurviveReopeningTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kavro.ini"_qs);
    {
        // The block destroys the store before the file is opened again, so the values have to
        // outlive the object that wrote them.
        QSettingsStore store(path);
        fill(store);
    }
    QSettingsStore reopened(path);
    expectFilled(reopened);

    // Values written by hand without a type marker read as what the file holds: text.
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(u"handWritten"_qs, u"42"_qs);
    }
    QSettingsStore third(path);
    EXPECT_EQ(third.typeOf(u"handWritten"_qs), ValueType::String);
    EXPECT_EQ(third.intValue(u"handWritten"_qs), std::nullopt);
    EXPECT_EQ(third.stringValue(u"handWritten"_qs), u"42"_qs);

    // An integer list whose file entry was edited into something else reads as no value.
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(u"ids"_qs, QStringList{u"1"_qs, u"two"_qs});
    }
    QSettingsStore fourth(path);
    // The result is no value at all, not the partial list {1}.
    EXPECT_EQ(fourth.intListValue(u"ids"_qs), std::nullopt);
}

TEST(SettingsStore, StandardCanBeReplacedForTests)
{
    InMemorySettingsStore memory;
    SettingsStore::setStandard(&memory);
    EXPECT_EQ(&SettingsStore::standard(), &memory);
    // memory lives on this test's stack, so the standard store must be reset before the function
    // returns, or later users would reach a dead object. Null brings back an ini-file store, as
    // the last check shows.
    SettingsStore::setStandard(nullptr);
    EXPECT_NE(&SettingsStore::standard(), &memory);
    EXPECT_NE(dynamic_cast<QSettingsStore*>(&SettingsStore::standard()), nullptr);
}
