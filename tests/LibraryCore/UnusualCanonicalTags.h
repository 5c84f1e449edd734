// Stored canonical_tags texts that are out of the ordinary (raw and escaped Unicode, malformed
// UTF-8, duplicate and unknown keys, odd numbers, nulls, wrong types, whitespace, trailing bytes),
// and the tags QJsonDocument's general parser reads from them, to hold every faster read to.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <optional>

#include "LibraryCore/Model/CanonicalTrackTags.h"

namespace kavro::UnusualCanonicalTags {

inline QList<QByteArray> texts()
{
    const QByteArray lists = R"("artists":["A"],"genres":[],"performers":[])";
    const auto with = [&](const QByteArray& members) { return "{" + members + "," + lists + "}"; };
    return {
        R"({"album":"Kind of Blue","artist":"Miles Davis","artists":["Miles Davis"],"genres":["jazz"],"is_compilation":false,"performers":[],"title":"So What","track":1,"year":1959})",
        with(R"("title":"Café – 東京 🎷","album_artist":"Björk","genres":["Ünïcödé"])"),
        with(R"("title":"a\"b\\c\/d\n\t\r\b\f","comment":"","grouping":"   ")"),
        with(R"("title":"\u00e9\ud83c\udfb7","artist":"\ud800")"),
        with("\"title\":\"\xEF\xBF\xBE\xEF\xB7\x90\""),                  // noncharacters U+FFFE, U+FDD0
        with("\"title\":\"\xC0\xAF\""),                                  // overlong "/"
        with("\"title\":\"\xED\xA0\x80\""),                              // a surrogate in UTF-8
        with("\"title\":\"\xF4\x90\x80\x80\""),                          // past U+10FFFF
        with("\"title\":\"\xE2\x82\""),                                  // cut short
        with("\"title\":\"\xFF\""),
        with("\"title\":\"tab\there\""),                                 // raw control character
        with("\"title\":\"nul\x01\""),
        with(R"("title":"one","title":"two")"),
        with(R"("artists":["x"])"),                                       // the list twice
        with(R"("extra":{"a":[1,{"b":null}]},"x":1,"title":"kept")"),
        with(R"("ti\u0074le":"escaped key")"),
        with(R"("year":2.0,"track":1e3,"disc":-0)"),
        with(R"("year":007)"),
        with(R"("year":123456789012345678,"bpm":-5,"track_total":0)"),
        with(R"("year":1234567890123456789)"),
        with(R"("year":99999999999999999999)"),
        with(R"("track":2.5)"),
        with(R"("year":"1999")"),
        with(R"("year":true)"),
        with(R"("title":5)"),
        with(R"("is_compilation":"yes")"),
        with(R"("is_compilation":true,"title":null,"year":null,"bpm":null)"),
        with(R"("genre":nullx)"),
        R"({"artists":["a",1],"genres":[],"performers":[]})",
        R"({"artists":null,"genres":[],"performers":[]})",
        R"({"artists":[],"genres":[]})",
        "{}",
        "[]",
        "\"text\"",
        "",
        " \n{ \"title\" : \"x\" ,\t\"artists\" : [ ] , \"genres\":[ \"g\" , \"h\" ],\"performers\":[]}\r\n ",
        with(R"("title":"x")") + " x",
        with(R"("title":"x")") + "{}",
        "\xEF\xBB\xBF" + with(R"("title":"bom")"),
        R"({"title":"x","artists":[],"genres":[],"performers":[],})",
        R"({"title":"x","artists":[],"genres":[],"performers":[])",
        R"({"title":"x","artists":[,],"genres":[],"performers":[]})",
    };
}

// The tags of the general parser, or none where it (or the facet rules after it) refuses the text.
inline std::optional<CanonicalTrackTags> byTheGeneralParser(const QByteArray& utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        return CanonicalTrackTags::fromJson(document.object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kavro::UnusualCanonicalTags
