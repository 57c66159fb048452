#include "Album/AlbumViewMerge.h"

#include "Imaging/VideoToolsMerge.h"
#include "RezarCore/AtomicFile.h"
#include "Store/RezarStore.h"
#include "Store/StoreFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace ClipMerge {

QList<SessionRecord> orderedClips(const QList<SessionRecord> &sessions, const QSet<QUuid> &chosen)
{
    QList<SessionRecord> clips;
    for (const SessionRecord &record : sessions) {
        if (chosen.contains(record.id))
            clips.append(record);
    }
    std::stable_sort(clips.begin(), clips.end(),
                     [](const SessionRecord &a, const SessionRecord &b) { return a.createdAt < b.createdAt; });
    return clips;
}

QString temporaryPath(const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    return folder + u"/.tazu-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".mp4"_s;
}

QCoro::Task<bool> run(RezarStore &store, QList<SessionRecord> clips, QString target)
{
    QPointer<RezarStore> guard(&store);
    QStringList files;
    for (const SessionRecord &clip : std::as_const(clips)) {
        const QFileInfo file(clip.output);
        if (!StoreFiles::liesInEventFolder(store.root(), clip.eventID, clip.output) || !file.isFile()) {
            store.setError(u"Video \"%1\" nằm ngoài thư mục dữ liệu của sự kiện."_s.arg(QDir::toNativeSeparators(clip.output)));
            co_return false;
        }
        files.append(file.absoluteFilePath());
    }
    const QString temporary = temporaryPath(target);
    try {
        co_await VideoTools::merge(files, temporary);
    } catch (const std::exception &e) {
        if (guard)
            guard->setError(StoreFiles::describe(e));
        co_return false;
    }
    // rename(2) replaces an existing target in one step and keeps no backup.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = describeFileError(errno);
        if (guard)
            guard->setError(reason);
        co_return false;
    }
    if (!guard)
        co_return true;
    if (const auto open = guard->services().openFile)
        open(target);
    guard->setNotice(u"Đã ghép "_s + QString::number(files.size()) + u" clip thành MP4 720p."_s);
    co_return true;
}

} // namespace ClipMerge
