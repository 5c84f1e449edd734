// Folder tokens as someone who edits a library file could write them: the earlier unsigned form,
// with the folder's true device and inode, and the signed form under a key that is not this user's.
#pragma once

#include <sys/stat.h>
#include <QFile>
#include <QString>

namespace kavro::test {

inline QByteArray forgedFolderToken(const QString& folder, bool withMac)
{
    struct stat info {};
    ::stat(QFile::encodeName(folder).constData(), &info);
    QByteArray token = "{\"kind\":\"kavro.folderAccess\",\"version\":" + QByteArray(withMac ? "2" : "1") + ",\"path\":\"" + folder.toUtf8()
        + "\",\"device\":\"" + QByteArray::number(quint64(info.st_dev)) + "\",\"inode\":\"" + QByteArray::number(quint64(info.st_ino)) + "\"";
    if (withMac)
        token += ",\"mac\":\"" + QByteArray(64, 'a') + "\"";
    return token + "}";
}

} // namespace kavro::test
