/*
 * Turns the chosen sessions into one film file. Sessions pass through orderedClips, then run
 * checks the target and each clip before a byte is written, so a refusal leaves no file behind.
 * The join goes to the path from temporaryPath and a rename gives it its final name. The first
 * suspension is at the merge, so the store reference is used directly before it and through a
 * guarded pointer after it.
 */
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
    // Has to be a stable sort: clips A and B with the same createdAt stay A, B if the album listed
    // them so.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const SessionRecord &a, const SessionRecord &b) { return a.createdAt < b.createdAt; });
    return clips;
}

QString temporaryPath(const QString &target)
{
    // The target's own folder keeps both paths on one volume, which rename needs; the fresh UUID
    // keeps two merges apart.
    const QString folder = QFileInfo(target).absolutePath();
    return folder + u"/.tazu-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".mp4"_s;
}

QCoro::Task<bool> run(RezarStore &store, QList<SessionRecord> clips, QString target)
{
    QPointer<RezarStore> guard(&store);
    // The event folders hold the guests' own clips and photos: a film saved there could
    // replace one of them.
    if (StoreFiles::liesInEventsFolder(store.root(), target)) {
        store.setError(u"Không lưu được bản ghép vào thư mục dữ liệu của sự kiện, nơi giữ ảnh và video gốc của khách. "
                       u"Hãy chọn nơi lưu khác."_s);
        co_return false;
    }
    QStringList files;
    for (const SessionRecord &clip : std::as_const(clips)) {
        const QString shown = QDir::toNativeSeparators(clip.output);
        if (!StoreFiles::liesInEventFolder(store.root(), clip.eventID, clip.output)) {
            store.setError(u"Video \"%1\" nằm ngoài thư mục dữ liệu của sự kiện."_s.arg(shown));
            co_return false;
        }
        const QFileInfo file(clip.output);
        if (!file.exists()) {
            store.setError(u"Không tìm thấy video \"%1\": tệp đã bị xóa hoặc chuyển đi."_s.arg(shown));
            co_return false;
        }
        if (!file.isFile()) {
            store.setError(u"\"%1\" không phải là một tệp video."_s.arg(shown));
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
        // Read errno before any other call can overwrite it.
        const QString reason = describeFileError(errno);
        if (guard)
            guard->setError(reason);
        co_return false;
    }
    // The film is already in place, so a store that is gone costs only the opening and the notice.
    if (!guard)
        co_return true;
    // The hook may be unset; the notice is still given then.
    if (const auto open = guard->services().openFile)
        open(target);
    guard->setNotice(u"Đã ghép "_s + QString::number(files.size()) + u" clip thành MP4 720p."_s);
    co_return true;
}

} // namespace ClipMerge
