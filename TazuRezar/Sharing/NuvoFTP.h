#pragma once
// Upload names of a session's files for the cloud album: "<8 hex of the id>_<yyyyMMdd_HHmmss
// in local time>" + "_<n>.jpg" for photos (n = the photo's place in its list), "_print.jpg"
// for the framed print, "_anim.gif" for the animation. Files that do not exist are left
// out without renumbering the others.

#include "RezarCore/ModelsSession.h"

#include <QList>
#include <QString>

namespace NuvoFTP {

struct Upload {
    QString name;
    QString path;
};

// "20260105_140309": ASCII digits, Gregorian calendar, the local time zone.
QString ftpStamp(const Timestamp &time);
QString prefix(const SessionRecord &record);
QList<Upload> fileNames(const SessionRecord &record);

} // namespace NuvoFTP
