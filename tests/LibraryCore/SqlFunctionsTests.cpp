#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/SqlFunctions.h"

#include <array>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// kavro_canonical_tag, and the in-memory reading of several members at once, must answer as SQLite's
// own JSON reading of each member does.
TEST(SqlFunctions, CanonicalTagAgreesWithJsonExtract)
{
    const auto connection = Connection::openInMemory();
    Connection& db = *connection;
    const char* const texts[] = {
        R"({"album_artist":"Foo","artists":[],"genres":[],"performers":[]})",
        R"({"album_artist":"  Foo Bar  ","artists":[]})",
        R"({"album_artist":"   "})",
        R"({"album_artist":""})",
        R"({"album_artist":null})",
        R"({"album_artist":"Caf\u00e9 \"Q\" \/ Z"})",
        R"({"album_artist":"a\\b"})",
        R"({"album_artist":5})",
        R"({"album_artist":-2.5e3})",
        R"({"album_artist":true})",
        R"({"album_artist":["x", {"y": 1}]})",
        R"({"artists":["album_artist"],"title":"\"album_artist\":\"no\""})",
        R"({"nested":{"album_artist":"inner"}})",
        R"({"album_artist":"first","album_artist":"second"})",
        R"( { "album_artist" : "spaced" , "x" : [ 1 , 2 ] } )",
        R"(["album_artist","Foo"])",
        R"("album_artist")",
        R"({"album_artist":"ok",})",
        R"({"album_artist":"ok")",
        R"({"album_artist":"ok"} trailing)",
        R"({"album_artist":"tab	inside"})",
        R"({"x":01,"album_artist":"ok"})",
        R"({"x":"\q","album_artist":"ok"})",
        R"({"album_artist":"Ünïcödé ✓"})",
        R"({"x":[1,{"y":"z"}],"album_artist":"after nesting"})",
        // Long strings, read eight bytes at a time: escapes, controls and UTF-8 past the first word.
        R"({"album_artist":"abcdefghijklmnop\"qrstuvwxyz\u00e9 and more after it"})",
        "{\"album_artist\":\"abcdefghijklmnop\x1fqrstuvwxyz\"}",
        R"({"album_artist":"ÅÅÅÅÅÅÅÅÅÅÅÅ ✓✓✓✓✓✓✓✓ ÅÅÅÅÅÅÅÅ"})",
        R"({"x":"ends in a backslash\)",
        "{\"x\":\"control \x01 inside\",\"album_artist\":\"ok\"}",
        "",
        "not json",
    };
    constexpr std::array<std::string_view, 3> members = {"album_artist", "missing", "x"};
    for (const char* text : texts) {
        const QString json = QString::fromUtf8(text);
        std::array<std::optional<std::string>, 3> together;
        SqlFunctions::readCanonicalTagMembers(text, members, together);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const QString member = QString::fromUtf8(members[i].data(), qsizetype(members[i].size()));
            std::optional<QString> ours;
            std::optional<QString> sqlite;
            db.fetchAll(QStringLiteral("SELECT kavro_canonical_tag(?, ?), "
                                       "NULLIF(TRIM(JSON_EXTRACT(CASE WHEN JSON_VALID(?) THEN ? END, '$.' || ?)), '')"),
                        json, member, json, json, member, [&](const Statement& row) {
                            ours = row.optionalText(0);
                            sqlite = row.optionalText(1);
                        });
            EXPECT_EQ(ours, sqlite) << text << " / " << members[i];
            const std::optional<QString> fromTogether =
                together[i] ? std::optional(QString::fromStdString(*together[i])) : std::nullopt;
            EXPECT_EQ(fromTogether, sqlite) << text << " / " << members[i] << " (read together)";
        }
    }
    std::optional<QString> nullTags = QStringLiteral("x");
    db.fetchAll(QStringLiteral("SELECT kavro_canonical_tag(NULL, 'album_artist')"),
                [&](const Statement& row) { nullTags = row.optionalText(0); });
    EXPECT_EQ(nullTags, std::nullopt);
}

} // namespace
} // namespace kavro
