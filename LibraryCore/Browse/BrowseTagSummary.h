// One genre or composer tile of tag browse, as the repository builds it. A plain value; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct BrowseTagSummary {
    QString name; // the genre or composer text as shown; also the identity
    qint64 trackCount = 0;
    qint64 maxTrackId = 0;

    // Field by field; the name by canonical equivalence (Text::canonicallyEqual).
    friend bool operator==(const BrowseTagSummary& a, const BrowseTagSummary& b);

    const QString& id() const noexcept { return name; }

    // Keys named as the fields; toJsonBytes writes them in field order.
    // fromJson throws JsonDecodingError on a missing, null or mistyped key.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static BrowseTagSummary fromJson(const QJsonObject& object);
    static BrowseTagSummary fromJson(QByteArrayView utf8);
};

size_t qHash(const BrowseTagSummary& summary, size_t seed = 0) noexcept;

} // namespace kavro
