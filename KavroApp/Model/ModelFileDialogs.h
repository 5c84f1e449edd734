// The few file dialogs the model opens itself. It sits below the views, so their look is handed in
// once at start-up (the application sets it to the views' own dressing). Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

namespace kavro::ModelFileDialogs {

inline std::function<void(QFileDialog*)>& dressing()
{
    static std::function<void(QFileDialog*)> dress;
    return dress;
}

// Call once its file mode, labels and folder are set.
inline void dress(QFileDialog* dialog)
{
    if (dressing())
        dressing()(dialog);
}

// Runs the dialog; the path chosen, or none when it was cancelled or came back empty.
inline std::optional<QString> chosenPath(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.constFirst().isEmpty())
        return std::nullopt;
    return chosen.constFirst();
}

// The files a picture may be chosen from: every format the image reader takes.
inline QString imageNameFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (%1)").arg(patterns.join(u' '));
}

} // namespace kavro::ModelFileDialogs
