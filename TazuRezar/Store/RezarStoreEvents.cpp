// The store's operations on whole events: new, delete, export, the album slug and
// address, the slideshow window and the album standee.
#include "Store/RezarStore.h"

#include "RezarCore/ModelsText.h"
#include "Store/Secrets.h"
#include "Store/StoreFiles.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

namespace {

// The notice of a new event that uploads to an album that exists already.
QString linkedAlbumNotice(const QString &albumName)
{
    return QStringLiteral("Đã mở sự kiện và nối đúng album '") + albumName + QStringLiteral("'.");
}

} // namespace

void RezarStore::newEvent(const QString &name, const QString &location, Timestamp date, const QString &slugText,
                          const QString &cloudAlbumURL, const QString &instantExportPath, bool copy)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return;
    RezarEvent event = copy && !m_library.events.isEmpty() ? currentEvent() : RezarEvent(trimmedName);
    event.id = QUuid::createUuid();
    event.name = trimmedName;
    event.location = location.trimmed();
    event.date = date;
    const QString trimmedSlug = slugText.trimmed();
    const QString slug = trimmedSlug.isEmpty() ? slugify(trimmedName) : trimmedSlug;
    event.settings.eventToken.clear();
    event.settings.ftpUsername.clear();
    event.settings.ftpPassword.clear();
    event.settings.slug = slug;
    const bool gateway = isNuvoGateway(event.settings.cloudURL);
    if (gateway) {
        event.settings.cloudEnabled = true;
        event.settings.cloudAlbumURL = galleryLink(slug);
    } else {
        event.settings.cloudAlbumURL = cloudAlbumURL.trimmed();
    }
    const QString exportPath = instantExportPath.trimmed();
    if (!exportPath.isEmpty())
        event.settings.instantExportPath = exportPath;
    // Another event of this library whose uploads already go to the album of this code: the
    // new event shares that album, and the notice must say so (the account's list may not
    // show an album made a moment ago yet).
    std::optional<QString> sharedAlbum;
    for (const RezarEvent &other : std::as_const(m_library.events)) {
        if (gateway && isNuvoGateway(other.settings.cloudURL) && other.settings.slug == slug) {
            sharedAlbum = other.name;
            break;
        }
    }
    m_library.events.append(event);
    m_library.selectedEventID = event.id;
    Q_EMIT libraryChanged();
    save();
    setNotice(QStringLiteral("Đã tạo sự kiện '") + trimmedName
              + QStringLiteral("' thành công. Đang kết nối với Nuvo Cloud..."));

    if (!gateway || readNuvoToken().isEmpty()) {
        setNotice(QStringLiteral("Đã tạo sự kiện trên máy."));
        return;
    }
    for (const KnownNuvoEvent &album : std::as_const(m_nuvoAlbums)) {
        if (album.slug == slug) {
            const KnownNuvoEvent chosen = album;
            linkNuvoAlbum(chosen, true);
            setNotice(linkedAlbumNotice(chosen.name));
            return;
        }
    }
    if (!m_services.syncEventToNuvo)
        return;
    QPointer<RezarStore> self(this);
    const QUuid generation = m_accountGeneration;
    m_services.syncEventToNuvo(trimmedName, slug, std::nullopt,
                               [self, generation, trimmedName, sharedAlbum](bool ok, std::optional<QString> failure,
                                                                            std::optional<QString>) {
                                   if (!self || self->m_accountGeneration != generation)
                                       return;
                                   if (ok && sharedAlbum)
                                       self->setNotice(linkedAlbumNotice(*sharedAlbum));
                                   else if (ok)
                                       self->setNotice(QStringLiteral("Đã tạo sự kiện '") + trimmedName
                                                       + QStringLiteral("' và tự động kích hoạt Album trên Nuvo Cloud!"));
                                   else if (failure)
                                       self->setNotice(QStringLiteral("Đã tạo sự kiện '") + trimmedName
                                                       + QStringLiteral("'. Lưu ý đồng bộ: ") + *failure);
                               });
}

void RezarStore::deleteEvent(const QUuid &id)
{
    if (m_library.events.size() < 2) {
        setError(QStringLiteral("Không thể xóa sự kiện duy nhất. Hãy tạo một sự kiện mới trước."));
        return;
    }
    const auto index = eventIndexOf(id);
    if (!index)
        return;
    const RezarEvent event = m_library.events[*index];
    // Every folder to delete lies in root/Events/<event UUID>, the event folder itself
    // included (a symbolic link on the way, such as an "Events" that points elsewhere, is
    // refused); otherwise nothing is deleted.
    QStringList folders;
    for (const SessionRecord &record : std::as_const(m_library.sessions)) {
        if (record.eventID == id)
            folders.append(record.directory);
    }
    folders.append(StoreFiles::eventFolder(m_root, id));
    for (const QString &folder : std::as_const(folders)) {
        if (!StoreFiles::liesInEventFolder(m_root, id, folder)) {
            setError(QStringLiteral("Chưa xóa được sự kiện: thư mục \"%1\" nằm ngoài thư mục dữ liệu của sự kiện.")
                         .arg(QDir::toNativeSeparators(folder)));
            return;
        }
    }

    // The "Events" folder is held open from here on: the event folder (with the session
    // folders in it) is removed inside the folder that was checked, whatever its path
    // leads to by the time the save is done.
    const StoreFiles::HeldFolder events = StoreFiles::HeldFolder::open(m_root, {QStringLiteral("Events")});
    // The library forgets the event first; its files and secrets go only once that is on disk.
    const Library before = m_library;
    m_library.events.removeAt(*index);
    m_library.sessions.removeIf([&](const SessionRecord &record) { return record.eventID == id; });
    if (m_library.selectedEventID == id)
        m_library.selectedEventID = m_library.events.first().id;
    Q_EMIT libraryChanged();
    if (!save()) {
        m_library = before;
        Q_EMIT libraryChanged();
        return;
    }
    QStringList failures;
    if (events.isOpen() && !events.removeEntry(uuidText(id)))
        failures.append(QStringLiteral("Chưa xóa được thư mục \"%1\".")
                            .arg(QDir::toNativeSeparators(StoreFiles::eventFolder(m_root, id))));
    if (!removeEventSecrets(id))
        failures.append(QStringLiteral("Chưa xóa được mật khẩu album và mã sự kiện khỏi Keychain."));
    if (!failures.isEmpty()) {
        setError(failures.join(QLatin1Char('\n')));
        return;
    }
    setNotice(QStringLiteral("Đã xóa sự kiện '") + event.name + QStringLiteral("'."));
}

void RezarStore::exportEvent()
{
    if (m_export->running() || !m_services.chooseFolder)
        return;
    const std::optional<QString> picked = m_services.chooseFolder();
    if (!picked || picked->isEmpty())
        return;
    // The export works on what the event is now: the library may change while it runs.
    EventExport::Snapshot snapshot{m_root, currentEvent(), sessions(), QString()};
    snapshot.folder = QDir::cleanPath(*picked) + QStringLiteral("/TazuRezar-") + uuidText(snapshot.event.id).left(8)
                      + QLatin1Char('-') + QString::number(QDateTime::currentSecsSinceEpoch());
    const QString folder = snapshot.folder;
    const qsizetype count = snapshot.sessions.size();
    m_export->start(std::move(snapshot), [this, folder, count](std::optional<QString> failure) {
        if (failure) {
            setError(*failure);
            return;
        }
        if (m_services.openFolder)
            m_services.openFolder(folder);
        setNotice(QStringLiteral("Đã xuất ") + QString::number(count) + QStringLiteral(" lượt chụp."));
    });
}

namespace {

// The pieces of letters and digits of a text, folded as a slug and joined with "-"; empty
// when the text has no letter or digit.
QString slugPieces(const QString &text)
{
    QString folded = withoutMarks(text).toLower();
    folded.replace(QStringLiteral("đ"), QStringLiteral("d")).replace(QStringLiteral("Đ"), QStringLiteral("d"));
    QStringList pieces;
    QString piece;
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            piece.append(QString::fromUcs4(&c, 1));
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char('-'));
}

} // namespace

QString RezarStore::slugify(const QString &text)
{
    const QString slug = slugPieces(text);
    if (slug.isEmpty())
        return QStringLiteral("event-") + QString::number(QDateTime::currentSecsSinceEpoch());
    return slug;
}

QString RezarStore::albumCode(const RezarEvent &event)
{
    const QString slug = event.settings.slug.trimmed();
    if (!slug.isEmpty())
        return slug;
    const QString fromName = slugPieces(event.name);
    if (!fromName.isEmpty())
        return fromName;
    // Not the clock: the address drawn as a QR code and the one copied or sent with an upload
    // a moment later must be the same.
    return QStringLiteral("event-") + uuidText(event.id).left(8).toLower();
}

QString RezarStore::masterAlbumURL(const RezarEvent &event)
{
    const QString album = event.settings.cloudAlbumURL.trimmed();
    const QString server = event.settings.cloudURL.trimmed();
    const QString slug = albumCode(event);
    if (isNuvoGateway(server))
        return galleryLink(slug);
    if (!album.isEmpty())
        return album;
    QString base = server.isEmpty() ? cloudGatewayBaseURL() : server;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/gallery/") + QString::fromLatin1(QUrl::toPercentEncoding(slug));
}

void RezarStore::openMasterAlbum(std::optional<RezarEvent> event)
{
    const QUrl url(masterAlbumURL(event ? *event : currentEvent()), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return;
    if (m_services.openURL)
        m_services.openURL(url);
}

void RezarStore::showSlideshow()
{
    if (!m_slideshowWindow) {
        if (!m_services.makeSlideshowWindow)
            return;
        m_slideshowWindow = m_services.makeSlideshowWindow();
        if (!m_slideshowWindow)
            return;
    }
    m_slideshowWindow->present();
}

void RezarStore::printMasterStandee(std::optional<RezarEvent> event)
{
    if (!m_services.generateEventStandee || !m_services.printPhoto)
        return;
    const RezarEvent chosen = event ? *event : currentEvent();
    const QImage standee = m_services.generateEventStandee(chosen, masterAlbumURL(chosen));
    QPointer<RezarStore> self(this);
    m_services.printPhoto(standee, Paper::postcard, 1, currentEvent().settings, m_root, true, paperLeft(),
                          [self](std::optional<StoreServices::PrintPlan> plan, std::optional<QString> error) {
                              if (!self)
                                  return;
                              if (error) {
                                  self->setError(QStringLiteral("In standee thất bại: ") + *error);
                                  return;
                              }
                              if (!plan)
                                  return;
                              self->consumePaper(plan->sheets);
                              self->setNotice(QStringLiteral("Đã gửi lệnh in standee Album tổng đến ") + plan->printer
                                              + QStringLiteral("."));
                          });
}
