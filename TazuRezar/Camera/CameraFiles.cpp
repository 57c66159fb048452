#include "Camera/CameraFiles.h"

#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace CameraFiles {

void replaceWithCopy(const QString &source, const QString &destination)
{
    const QFileInfo info(destination);
    const QString temporary = info.dir().filePath(QStringLiteral(".") + info.fileName() + u'.'
                                                  + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                  + QStringLiteral(".tmp"));
    const bool copied = QFile::copy(source, temporary);
    if (!copied || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(temporary);
        throw CoreError::message(QStringLiteral("Không chép được ảnh gốc vào ") + destination);
    }
}

} // namespace CameraFiles
