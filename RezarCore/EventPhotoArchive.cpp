#include "RezarCore/EventPhotoArchive.h"

#include "RezarCore/AtomicFile.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/ModelsText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr qsizetype cleanedNameLength = 80;
// FAT and exFAT take names of at most 255 UTF-16 code units. An export folder's name is the
// cleaned name, "_" and the 36 characters of the event UUID, so the cleaned name keeps to
// 255 − 37 of them.
constexpr qsizetype cleanedNameRoom = 255 - 37;

// The longest run of whole characters at the start of `text` that fits the room left
// beside the UUID suffix.
QString fittingNameStart(const QString &text)
{
    if (text.size() <= cleanedNameRoom)
        return text;
    qsizetype units = 0;
    for (const QString &character : graphemeClusters(text)) {
        if (units + character.size() > cleanedNameRoom)
            break;
        units += character.size();
    }
    return text.left(units);
}

[[noreturn]] void fail(const char *sentence, const QString &path)
{
    throw CoreError::message(QString::fromUtf8(sentence).arg(QDir::toNativeSeparators(path)));
}

QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

QString filePrefix(const SessionRecord &record)
{
    return QStringLiteral("Luot_") + uuidText(record.id);
}

// Characters that FAT and exFAT refuse in names, besides the control characters.
bool refusedInName(QChar c)
{
    static constexpr QStringView refused = u"/:\\?*\"<>|";
    return refused.contains(c);
}

// Names in ascending order of their code points, canonically equivalent names equal.
bool nameBefore(const QString &a, const QString &b)
{
    const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(ua.cbegin(), ua.cend(), ub.cbegin(), ub.cend());
}

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// The session's files are read only from inside its own folder.
void checkInsideSession(const SessionRecord &record, const QString &source)
{
    const QString file = QFileInfo(source).canonicalFilePath();
    if (file.isEmpty())
        fail("Không đọc được tệp \"%1\".", source);
    const QString folder = QFileInfo(record.directory).canonicalFilePath();
    if (folder.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        fail("Tệp \"%1\" nằm ngoài thư mục của lượt chụp.", source);
}

// Reads the whole source and writes it atomically over the target.
void copyFile(const SessionRecord &record, const QString &source, const QString &target)
{
    if (sameFile(source, target))
        return;
    checkInsideSession(record, source);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail("Không đọc được tệp \"%1\".", source);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        fail("Không đọc được tệp \"%1\".", source);
    if (!writeFileAtomically(target, bytes))
        fail("Không ghi được tệp \"%1\".", target);
}

QString lowerSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

const QString EventPhotoFolders::framedName = QStringLiteral("Anh_Co_Khung");
const QString EventPhotoFolders::unframedName = QStringLiteral("Anh_Khong_Khung");

QString EventPhotoFolders::framed() const
{
    return join(root, framedName);
}

QString EventPhotoFolders::unframed() const
{
    return join(root, unframedName);
}

void EventPhotoFolders::create() const
{
    for (const QString &folder : {framed(), unframed()}) {
        if (!QDir().mkpath(folder))
            fail("Không tạo được thư mục \"%1\".", folder);
    }
}

namespace EventPhotoArchive {

EventPhotoFolders localFolders(const QString &libraryRoot, const QUuid &eventID)
{
    return EventPhotoFolders(join(join(libraryRoot, QStringLiteral("Events")), uuidText(eventID)));
}

QString cleanedEventName(const QString &name)
{
    QString text = name;
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
        else if (refusedInName(c))
            c = QLatin1Char('-');
    }
    text = fittingNameStart(firstGraphemes(text.trimmed(), cleanedNameLength));
    return text.isEmpty() ? QStringLiteral("Su_kien") : text;
}

std::optional<QString> existingExportFolder(const QString &base, const QUuid &eventID)
{
    // Only the names that end in the event's UUID are compared (a photo location may hold
    // thousands of other entries).
    const QString suffix = QLatin1Char('_') + uuidText(eventID);
    std::optional<QFileInfo> first;
    const QFileInfoList entries = QDir(base).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().endsWith(suffix) && entry.isDir() && (!first || nameBefore(entry.fileName(), first->fileName())))
            first = entry;
    }
    if (!first)
        return std::nullopt;
    return first->absoluteFilePath();
}

QString newExportFolder(const QString &base, const RezarEvent &event)
{
    return join(base, cleanedEventName(event.name) + QLatin1Char('_') + uuidText(event.id));
}

EventPhotoFolders exportFolders(const QString &base, const RezarEvent &event)
{
    return EventPhotoFolders(existingExportFolder(base, event.id).value_or(newExportFolder(base, event)));
}

void write(const SessionRecord &record, const EventPhotoFolders &folders)
{
    folders.create();
    if (record.mode.recordsVideo())
        return;
    const QString prefix = filePrefix(record);

    const QString print = join(record.directory, QStringLiteral("print.jpg"));
    const QString framedSource = QFileInfo::exists(print) ? print : record.output;
    const QString framedSuffix = lowerSuffix(framedSource);
    if (framedSuffix == QLatin1StringView("jpg") || framedSuffix == QLatin1StringView("jpeg"))
        copyFile(record, framedSource, join(folders.framed(), prefix + QStringLiteral(".jpg")));

    const QStringList photos = record.unframedPhotos.value_or(record.originals);
    for (qsizetype i = 0; i < photos.size(); ++i) {
        QString extension = lowerSuffix(photos[i]);
        if (extension.isEmpty())
            extension = QStringLiteral("jpg");
        const QString name = prefix + QStringLiteral("_%1.").arg(i + 1, 2, 10, QLatin1Char('0')) + extension;
        copyFile(record, photos[i], join(folders.unframed(), name));
    }
}

bool isFileOf(const SessionRecord &record, const QString &name)
{
    const QString prefix = filePrefix(record);
    return name == prefix + QStringLiteral(".jpg") || name.startsWith(prefix + QLatin1Char('_'));
}

void remove(const SessionRecord &record, const EventPhotoFolders &folders)
{
    for (const QString &folder : {folders.framed(), folders.unframed()}) {
        const QFileInfo info(folder);
        if (!info.exists())
            continue;
        if (!info.isDir() || !info.isReadable())
            fail("Không đọc được thư mục \"%1\".", folder);
        // Every entry of the folder: files, links (also broken ones) and folders alike.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            if (!isFileOf(record, name))
                continue;
            const QString path = join(folder, name);
            // A link is removed itself, never what it leads to; a folder with what it holds.
            const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively()
                                                                      : QFile::remove(path);
            if (!removed)
                fail("Không xóa được tệp \"%1\".", path);
        }
    }
}

} // namespace EventPhotoArchive
