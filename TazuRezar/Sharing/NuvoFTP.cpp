/*
 * Gives each of a session's files its upload name and pairs it with the local path. All names
 * share one prefix built from the record's id and creation time, so asking again gives the same
 * names while the local time zone is unchanged.
 */
#include "Sharing/NuvoFTP.h"

#include <QDir>
#include <QFileInfo>

namespace NuvoFTP {

QString ftpStamp(const Timestamp &time)
{
    // QDateTime's own formatting is Gregorian with ASCII digits whatever the locale.
    return time.toDateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString prefix(const SessionRecord &record)
{
    // The dashes go before the cut, so the eight characters are all hex digits.
    return uuidText(record.id).remove(u'-').toLower().left(8) + u'_' + ftpStamp(record.createdAt);
}

QList<Upload> fileNames(const SessionRecord &record)
{
    const QString p = prefix(record);
    QList<Upload> uploads;
    // An empty unframedPhotos list counts as absent, and the numbers then follow originals.
    const QStringList photos =
        record.unframedPhotos && !record.unframedPhotos->isEmpty() ? *record.unframedPhotos : record.originals;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (QFileInfo::exists(photos[i]))
            uploads.append({p + u'_' + QString::number(i + 1) + QStringLiteral(".jpg"), photos[i]});
    }
    const QString print = QDir(record.directory).filePath(QStringLiteral("print.jpg"));
    if (QFileInfo::exists(print))
        uploads.append({p + QStringLiteral("_print.jpg"), print});
    if (record.gif && QFileInfo::exists(*record.gif))
        uploads.append({p + QStringLiteral("_anim.gif"), *record.gif});
    return uploads;
}

} // namespace NuvoFTP
