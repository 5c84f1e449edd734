/*
 * Keeps a single offer for the whole process in a function-local static; it is replaced or reset
 * as a whole, so the surface that set it last wins.
 */
#include "KavroApp/Browse/BrowseDockPlayback.h"

namespace kavro::BrowseDockPlayback {

namespace {
Offer& offer()
{
    static Offer value;
    return value;
}
} // namespace

const Offer& current() { return offer(); }
void setOffer(Offer value) { offer() = std::move(value); }
void clear() { offer() = Offer{}; }

QString titled(const QString& title)
{
    const QString subject = current().subject.trimmed();
    if (subject.isEmpty())
        return title;
    return title + QStringLiteral(" \u201C") + subject + QStringLiteral("\u201D");
}

} // namespace kavro::BrowseDockPlayback
