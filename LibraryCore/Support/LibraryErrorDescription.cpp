#include "LibraryCore/Support/LibraryErrorDescription.h"

#include "LibraryCore/Support/Error.h"

namespace kavro::LibraryErrorDescription {

namespace {

QString withGuidanceIfSchemaMismatch(const QString& text)
{
    if (!isLibrarySchemaMismatchMessage(text))
        return text;
    return text + QLatin1String("\n\n") + librarySchemaRecoveryGuidance.toString();
}

QString genericDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

} // namespace

QString userMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        const std::optional<QString> userFacing = own->userFacingDescription();
        if (userFacing && !userFacing->isEmpty())
            return withGuidanceIfSchemaMismatch(*userFacing);
    }
    return withGuidanceIfSchemaMismatch(genericDescription(error));
}

bool isLibrarySchemaMismatchMessage(QStringView text)
{
    const QString lowered = text.toString().toLower();
    return lowered.contains(QLatin1String("no such column")) && lowered.contains(QLatin1String("library_folder_id"));
}

bool isLibrarySchemaMismatch(const std::exception& error)
{
    return isLibrarySchemaMismatchMessage(userMessage(error));
}

QString securityBookmarkUserMessage(const std::exception& error)
{
    const QString message = userMessage(error);
    const QString lowered = message.toLower();
    static const QStringView damagedMarkers[] = {
        u"correct format",
        u"couldn’t be opened",
        u"could not be opened",
        u"isn’t in the correct format",
        u"is not in the correct format",
    };
    for (QStringView marker : damagedMarkers) {
        if (lowered.contains(marker))
            return damagedSecurityBookmarkMessage.toString();
    }
    return message;
}

} // namespace kavro::LibraryErrorDescription
