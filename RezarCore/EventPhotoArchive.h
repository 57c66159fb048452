#pragma once
// The event photo folders: every event keeps a pair of folders in which each finished
// session's pictures are filed under names people can browse and hand out,
// "Anh_Co_Khung" (the framed print, "Luot_<session UUID>.jpg") and "Anh_Khong_Khung" (the
// unframed photos, "Luot_<session UUID>_01.jpg", …). The library's pair lies in
// <storage root>/Events/<event UUID>; an export pair in a folder named after the event
// under the operator's export folder.
//
// Failures are thrown as CoreError with a Vietnamese sentence naming the file or folder.

#include <QString>
#include <QUuid>

#include <optional>

struct RezarEvent;
struct SessionRecord;

// One pair of photo folders under `root`. Naming them creates nothing.
struct EventPhotoFolders {
    QString root;

    explicit EventPhotoFolders(QString root) : root(std::move(root)) {}

    static const QString framedName;    // "Anh_Co_Khung"
    static const QString unframedName;  // "Anh_Khong_Khung"
    QString framed() const;   // root/Anh_Co_Khung
    QString unframed() const; // root/Anh_Khong_Khung

    // Creates `framed`, then `unframed`, with any missing parents; existing folders are no
    // error. Throws CoreError for the first folder that cannot be made.
    void create() const;

    friend bool operator==(const EventPhotoFolders &, const EventPhotoFolders &) = default;
};

namespace EventPhotoArchive {

// <libraryRoot>/Events/<event UUID>. Nothing is created or read.
EventPhotoFolders localFolders(const QString &libraryRoot, const QUuid &eventID);

// The event's folder under an export base: the first existing folder of `base` (in name
// order) whose name ends in "_<event UUID>", else base/<cleaned name>_<event UUID>. Reads
// the listing of `base`, creates nothing, never fails.
EventPhotoFolders exportFolders(const QString &base, const RezarEvent &event);
// The two halves of exportFolders: the first existing folder of `base` (in name order)
// whose name ends in "_<event UUID>", none when there is none (reads the listing of
// `base`); and base/<cleaned name>_<event UUID>, where the folder is made when there is
// none (reads nothing).
std::optional<QString> existingExportFolder(const QString &base, const QUuid &eventID);
QString newExportFolder(const QString &base, const RezarEvent &event);

// The event's name as a folder name: control characters become spaces, characters that
// USB file systems refuse ("/", ":", "\\", "?", "*", "\"", "<", ">", "|") become "-",
// surrounding white space is trimmed and the text cut to 80 characters, and further, by
// whole characters, so that the folder name with its "_<event UUID>" stays within the 255
// UTF-16 code units of FAT and exFAT; "Su_kien" when nothing remains.
QString cleanedEventName(const QString &name);

// Creates the pair and copies the session's print ("print.jpg" of its folder, else its
// output when that is a JPEG) and its unframed photos (else its originals) into it,
// replacing earlier copies. Video and guestbook sessions copy nothing. Every source must
// lie inside the session's folder. Throws CoreError at the first failure; copies made
// before it stay.
void write(const SessionRecord &record, const EventPhotoFolders &folders);

// Whether `name` (an entry of a photo folder) is one of the session's files:
// "Luot_<UUID>.jpg" or "Luot_<UUID>_…".
bool isFileOf(const SessionRecord &record, const QString &name);

// Deletes the session's files (see isFileOf) from both folders;
// a missing folder is passed over. Throws CoreError at the first failure.
void remove(const SessionRecord &record, const EventPhotoFolders &folders);

} // namespace EventPhotoArchive
