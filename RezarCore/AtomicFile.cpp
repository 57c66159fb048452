#include "RezarCore/AtomicFile.h"

#include <QSaveFile>

AtomicFileWrite writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {AtomicFileWrite::cannotCreate, file.errorString()};
    if (file.write(bytes) != bytes.size()) {
        const QString detail = file.errorString();
        file.cancelWriting();
        return {AtomicFileWrite::cannotWrite, detail};
    }
    if (!file.commit())
        return {AtomicFileWrite::cannotWrite, file.errorString()};
    return {};
}
