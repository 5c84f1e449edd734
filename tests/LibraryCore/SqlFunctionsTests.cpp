#include "LibraryCore/Database/Connection.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// kavro_canonical_tag must answer as SQLite's own JSON reading of the member does.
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
        "",
        "not json",
    };
    for (const char* text : texts) {
        const QString json = QString::fromUtf8(text);
        for (const QString& member : {QStringLiteral("album_artist"), QStringLiteral("missing")}) {
            std::optional<QString> ours;
            std::optional<QString> sqlite;
            db.fetchAll(QStringLiteral("SELECT kavro_canonical_tag(?, ?), "
                                       "NULLIF(TRIM(JSON_EXTRACT(CASE WHEN JSON_VALID(?) THEN ? END, '$.' || ?)), '')"),
                        json, member, json, json, member, [&](const Statement& row) {
                            ours = row.optionalText(0);
                            sqlite = row.optionalText(1);
                        });
            EXPECT_EQ(ours, sqlite) << text << " / " << member.toStdString();
        }
    }
    std::optional<QString> nullTags = QStringLiteral("x");
    db.fetchAll(QStringLiteral("SELECT kavro_canonical_tag(NULL, 'album_artist')"),
                [&](const Statement& row) { nullTags = row.optionalText(0); });
    EXPECT_EQ(nullTags, std::nullopt);
}

} // namespace
} // namespace kavro
