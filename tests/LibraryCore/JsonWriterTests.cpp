/*
 * Pins the exact bytes JsonWriter produces, from its chained streaming calls and from its one-shot
 * write of a Qt JSON value. Strings, numbers and the sorted object are also parsed back, so output
 * that matches its expectation but means something else still fails. The tests share no state, as
 * each builds its own writers and values.
 */
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/JsonWriter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kavro;

TEST(JsonWriter, EscapesStrings)
{
    struct Case { QString text; bool escapeSlashes; QByteArray expected; };
    const Case cases[] = {
        {u"plain"_qs, false, "\"plain\""},
        {u"say \"hi\" \\ back"_qs, false, R"("say \"hi\" \\ back")"},
        {u"\b\f\n\r\t"_qs, false, R"("\b\f\n\r\t")"},
        {QString(QChar(0x01)) + QChar(0x1F) + QChar(0x00) + QChar(0x7F), false, "\"\\u0001\\u001f\\u0000\x7f\""},
        {u"Beyoncé — 東京 😀"_qs, false, "\"Beyonc\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\""},
        {u"\u2028"_qs, false, "\"\xE2\x80\xA8\""},
        {u"caf\u00E9 \"bar\"\tsans \u6771"_qs, false, "\"caf\xC3\xA9 \\\"bar\\\"\\tsans \xE6\x9D\xB1\""},
        {u"a/b"_qs, false, "\"a/b\""},
        {u"a/b"_qs, true, R"("a\/b")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonWriter::quoted(c.text, c.escapeSlashes), c.expected) << c.text.toStdString();
        // An independent reader gets the same text back.
        const QByteArray doc = "[" + c.expected + "]";
        // The array brackets are needed because a QJsonDocument holds an array or object at its
        // top.
        EXPECT_EQ(QJsonDocument::fromJson(doc).array().at(0).toString(), c.text) << c.text.toStdString();
    }
}

TEST(JsonWriter, WritesShortestRoundTripNumbers)
{
    struct Case { double number; QByteArray expected; };
    const Case cases[] = {
        {0.1, "0.1"}, {3.0, "3"}, {-2.5, "-2.5"}, {1e300, "1e+300"}, {1.0 / 3.0, "0.3333333333333333"},
        {0.0, "0"}, {123456789.125, "123456789.125"},
    };
    for (const Case& c : cases) {
        JsonWriter writer;
        writer.value(c.number);
        EXPECT_EQ(writer.bytes(), c.expected);
        EXPECT_EQ(writer.bytes().toDouble(), c.number);
    }
    // JSON has no spelling for NaN or the infinities, so the writer must throw.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        JsonWriter writer;
        // With one element already written, a comma is due next; ending at "[1" shows the throw
        // comes before even that separator.
        writer.beginArray().value(qint64(1));
        EXPECT_THROW(writer.value(bad), Error);
        EXPECT_EQ(writer.bytes(), "[1"); // nothing half-written
    }
}

TEST(JsonWriter, StreamsCompactContainers)
{
    JsonWriter writer;
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so integers
    // must not pass through one.
    writer.beginObject()
        .key(u"name").value(u"A/B"_qs)
        .key(u"count").value(3)
        .key(u"big").value(qint64(9007199254740993))
        .key(u"flags").beginArray().value(true).value(false).null().beginObject().endObject().endArray()
        .key(u"nested").beginObject().key(u"x").beginArray().endArray().endObject()
        .endObject();
    EXPECT_EQ(writer.bytes(),
              R"({"name":"A/B","count":3,"big":9007199254740993,"flags":[true,false,null,{}],"nested":{"x":[]}})");
}

TEST(JsonWriter, WritesJsonValuesWithSortedKeys)
{
    QJsonObject object;
    object.insert(u"b"_qs, 1);
    // The integer must keep its last digit here too, 4.0 loses its fraction, and a default
    // QJsonValue is null.
    object.insert(u"a"_qs, QJsonArray{2.5, QJsonValue(qint64(9007199254740993)), 4.0, QJsonValue()});
    object.insert(u"😀"_qs, u"emoji"_qs);
    object.insert(u"\uFF21"_qs, u"fullwidth"_qs);
    object.insert(u"B"_qs, QJsonObject{{u"z"_qs, true}, {u"y"_qs, u"a/b"_qs}});

    // UTF-8 byte order puts U+FF21 (EF BC A1) before U+1F600 (F0 9F 98 80); UTF-16 order would not.
    const QByteArray expected =
        R"({"B":{"y":"a/b","z":true},"a":[2.5,9007199254740993,4,null],"b":1,)"
        "\"\xEF\xBC\xA1\":\"fullwidth\",\"\xF0\x9F\x98\x80\":\"emoji\"}";
    EXPECT_EQ(JsonWriter::write(object), expected);

    // The only slash sits inside the nested object, so this also shows the option reaching inner
    // values.
    JsonWriter::Options slashes;
    slashes.escapeSlashes = true;
    EXPECT_TRUE(JsonWriter::write(object, slashes).contains(R"("a\/b")"));
    const QJsonObject reread = QJsonDocument::fromJson(JsonWriter::write(object)).object();
    // Both lists are sorted because only the set of keys matters here, not the order either object
    // returns them in.
    QStringList rereadKeys = reread.keys(), keys = object.keys();
    rereadKeys.sort();
    keys.sort();
    EXPECT_EQ(rereadKeys, keys);
    EXPECT_EQ(reread.value(u"B"_qs), object.value(u"B"_qs));

    EXPECT_EQ(JsonWriter::write(QJsonValue(u"x"_qs)), "\"x\"");
    EXPECT_EQ(JsonWriter::write(QJsonValue(-7)), "-7");
}
