// The lists' text order: the UTF-8 form SQLite calls and the QString form the lists use in memory
// give the same order, and plain ASCII (which skips the collator) sits among the rest as ICU puts it.
#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <QStringList>

#include "LibraryCore/Support/Collation.h"

namespace kavro {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(Collation, TheUtf8AndUtf16FormsAgreeOnMixedTexts)
{
    // Seeded: a failure names the pair.
    QRandomGenerator random(130);
    const QString alphabet = QStringLiteral("aAbBzZ 09.-'éÉåÅþÞçÇ");
    const auto text = [&] {
        QString made;
        for (int n = int(random.bounded(1, 6)); n > 0; --n)
            made += alphabet.at(int(random.bounded(alphabet.size())));
        return made;
    };
    for (int i = 0; i < 4000; ++i) {
        const QString a = text(), b = text();
        const QByteArray a8 = a.toUtf8(), b8 = b.toUtf8();
        ASSERT_EQ(sign(Collation::compareSortText(a, b)),
                  sign(Collation::compareSortTextUtf8(std::string_view(a8.constData(), a8.size()),
                                                      std::string_view(b8.constData(), b8.size()))))
            << a.toStdString() << " / " << b.toStdString();
        ASSERT_EQ(sign(Collation::compareSortText(a, b)), -sign(Collation::compareSortText(b, a)));
    }
}

TEST(Collation, PlainAsciiSitsAmongAccentedTextsInOneOrder)
{
    // Sorted pairwise, the list stays sorted: the shortcut for plain ASCII keeps the order a total one.
    QStringList texts{u"Eclipse"_qs, u"Été indien"_qs, u"eta"_qs, u"Etz"_qs, u"ET"_qs, u"Ésta"_qs, u"E 1"_qs, u"E1"_qs};
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return Collation::compareSortText(a, b) < 0; });
    for (qsizetype i = 1; i < texts.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_LE(Collation::compareSortText(texts.at(j), texts.at(i)), 0) << texts.join(u" | "_qs).toStdString();
    EXPECT_LT(texts.indexOf(u"Été indien"_qs), texts.indexOf(u"Etz"_qs)) << "an accented E sorts among the plain ones";
}

} // namespace
} // namespace kavro
