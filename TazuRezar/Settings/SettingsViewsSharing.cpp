/*
 * Builds the operator's sharing page and its album card, and keeps both in step with the store and
 * the sharing coordinator. Each constructor creates its controls first, then connects the change
 * signals, then fills the texts once, because the fillers use the control pointers without testing
 * them. Event values are edited through store bindings, while the access key goes from the
 * password field through saveToken to the secret store. Secrets are read apart from the library
 * and queue texts, so progress in the queue causes no secret reads.
 */
#include "Settings/SettingsViewsSharing.h"

#include "Album/AlbumViewExport.h"
#include "Album/AlbumViewProjectPicker.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioFittedText.h"
#include "Settings/SettingsViewsLayout.h"
#include "SharingViews/LocalSharingViews.h"
#include "Sharing/SharingCoordinator.h"
#include "Settings/WorkspaceEvents.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"

#include <QCoroTask>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace SettingsLayout;

namespace {

// A path the operator can copy: 11-point monospaced, selectable.
QLabel *pathLabel(QWidget *parent)
{
    // The text starts empty; SharingView::refresh fills it, because the paths change with the
    // current event.
    auto *label = StudioText::label(QString(), monospaced(11), Theme::ink(), true, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The pointer is taken by value so that the coroutine frame holds its own guard instead of a
// reference to the caller's temporary. It is tested once, before the wait, and nothing touches the
// coordinator after it.
QCoro::Task<void> retry(QPointer<SharingCoordinator> sharing)
{
    if (sharing)
        co_await sharing->retryPendingCloudUploads();
}

} // namespace

// ---------------------------------------------------------------------------------------
// NuvoAlbumLink

NuvoAlbumLink::NuvoAlbumLink(RezarStore &store, SharingCoordinator &sharing, QWidget *parent)
    : QWidget(parent), m_store(store), m_sharing(sharing)
{
    // The labels are created empty and keep this one set of widgets for the card's lifetime;
    // refresh at the end of the constructor writes the first texts and libraryChanged the later
    // ones.
    QVBoxLayout *layout = column(this, 12);
    m_name = new StudioFittedLabel(QString(), StudioFont::system(14, QFont::DemiBold), Theme::ink(), TextFit{2, 1}, this);
    layout->addWidget(symbolLabel(QStringLiteral("folder.fill"), Theme::ink(), m_name, 14, 6, this));
    m_address = new StudioFittedLabel(QString(), caption(), Theme::muted(), TextFit{3, 1}, this);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_address);

    auto *stateLine = new QWidget(this);
    QHBoxLayout *stateRow = row(stateLine, 8);
    m_state = note(QString(), stateLine);
    // Wrapping is switched off so that the state stays on one line beside the button; the stretch
    // after it takes the spare width.
    m_state->setWordWrap(false);
    stateRow->addWidget(symbolLabel(QStringLiteral("checkmark.circle"), Theme::muted(), m_state, 11, 4, stateLine));
    stateRow->addStretch(1);
    m_choose = new StyledButton(SecondaryStyle{}, QStringLiteral("Chọn dự án"), stateLine);
    connect(m_choose, &QAbstractButton::clicked, this, &NuvoAlbumLink::showProjects);
    stateRow->addWidget(m_choose);
    layout->addWidget(stateLine);
    layout->addWidget(note(QStringLiteral("Muốn chụp cho sự kiện khác, chọn dự án đó. Link album và ảnh tải lên sẽ đi "
                                             "cùng dự án."),
                              this));

    connect(&m_store, &RezarStore::libraryChanged, this, &NuvoAlbumLink::refresh);
    refresh();
}

void NuvoAlbumLink::showProjects()
{
    // One picker at a time: a second click while the dialog exists does nothing. The QPointer
    // turns null by itself when the dialog is destroyed, which lets the button open a new one
    // without any reset here.
    if (m_projects)
        return;
    m_projects = presentSheet(new WebProjectPickerSheet(m_sharing), this);
}

void NuvoAlbumLink::refresh()
{
    // The event is fetched anew on each call and the reference is not kept, so after another
    // project is opened the card reads that project's name, address and token.
    const RezarEvent &event = m_store.currentEvent();
    m_name->setText(event.name);
    m_address->setText(RezarStore::masterAlbumURL(event));
    // The event token alone decides the state text. Nothing is asked of the web here, so a token
    // that is present counts as connected.
    m_state->setText(event.settings.eventToken.isEmpty() ? QStringLiteral("Đang chờ kết nối với web")
                                                         : QStringLiteral("Đã nối album nhận ảnh"));
}

// ---------------------------------------------------------------------------------------
// SharingView

SharingView::SharingView(RezarStore &store, SharingCoordinator &sharing, QWidget *parent)
    : QWidget(parent), m_store(store), m_sharing(sharing)
{
    // The order in which the cards are added is their order on the page. The three builders also
    // fill m_ui, so they have to run before readSecrets and refresh below, which use those
    // pointers.
    QVBoxLayout *layout = column(this, 24);
    layout->addWidget(new SectionHeading(QStringLiteral("Kỷ niệm đi cùng khách"),
                                         QStringLiteral("Lưu gốc trên máy tính, sao lưu tức thì và chia sẻ bằng QR qua máy chủ riêng."),
                                         this));
    m_ui.wifi = new LocalSharingSettingsCard(&m_store, &m_sharing);
    layout->addWidget(new Card(m_ui.wifi, this));
    layout->addWidget(buildAccountCard());
    layout->addWidget(buildCloudCard());
    layout->addWidget(buildSavingCard());
    layout->addStretch(1);

    connect(&m_store, &RezarStore::libraryChanged, this, &SharingView::refresh);
    // A change of the running upload or of the pending list rewrites the queue line and the retry
    // button alone; the paths and the server block depend on neither.
    connect(&m_store, &RezarStore::uploadingSessionIDChanged, this, &SharingView::refreshQueue);
    connect(&m_sharing, &SharingCoordinator::pendingCloudSessionsChanged, this, &SharingView::refreshQueue);
    // A sign-in or sign-out changes whether a session is stored.
    connect(&m_store, &RezarStore::signedInChanged, this, &SharingView::readSecrets);
    // This first read gives the badge and the key caption a value before the page is shown;
    // showEvent reads again when it appears.
    readSecrets();
    refresh();
}

QString SharingView::queueLine(qsizetype uploaded, qsizetype waiting)
{
    // The first arg fills %1 and the second %2, so 3 uploaded and 2 waiting give "3 lượt đã tải
    // lên • 2 lượt đang chờ". Swapping the calls would swap the numbers.
    return QStringLiteral("%1 lượt đã tải lên • %2 lượt đang chờ").arg(uploaded).arg(waiting);
}

void SharingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are left out so that the secret store is asked when the page itself is shown
    // and not on every such window change.
    if (!event->spontaneous())
        readSecrets();
}

QWidget *SharingView::buildAccountCard()
{
    // The content and the returned card have no parent yet. The card receives one when the
    // constructor adds it to the page layout.
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 14);
    auto *header = new QWidget(content);
    QHBoxLayout *headerRow = row(header, 8);
    headerRow->addWidget(StudioText::symbol(QStringLiteral("square.stack.3d.up.fill"), 13, Theme::accent(), header));
    QLabel *title = headlineLabel(QStringLiteral("Dự án & album trên Nuvo"), header);
    title->setWordWrap(false);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    QLabel *signedIn = StudioText::label(QStringLiteral("Đã đăng nhập"), StudioFont::system(11, QFont::Medium),
                                         Theme::green(), false);
    // The stored pointer is the whole badge, icon and text together, so the single setVisible in
    // readSecrets hides both.
    m_ui.signedIn = symbolLabel(QStringLiteral("person.crop.circle.fill.badge.checkmark"), Theme::green(), signedIn, 11, 4,
                                header);
    headerRow->addWidget(m_ui.signedIn);
    layout->addWidget(header);
    layout->addWidget(note(QStringLiteral("Dự án đang mở được nối tự động với album cùng tên trên web."), content));
    m_ui.albumLink = new NuvoAlbumLink(m_store, m_sharing, content);
    layout->addWidget(m_ui.albumLink);
    return new Card(content);
}

QWidget *SharingView::buildCloudCard()
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 18);
    // Names the signal the bound editors refresh on. Opening another event changes the values
    // behind them, and without it they would go on showing the former event's settings.
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    layout->addWidget(headlineLabel(QStringLiteral("Cloud & QR tải ảnh"), content));
    m_ui.cloudEnabled = new StudioBoundCheckBox(QStringLiteral("Tải ảnh lên máy chủ sau mỗi lượt chụp"),
                                                m_store.setting(&EventSettings::cloudEnabled), edited, content);
    m_ui.cloudEnabled->setFont(StudioFont::system(13));
    layout->addWidget(m_ui.cloudEnabled);

    // The operator's own server: absent while the event uploads to the gateway.
    m_ui.serverBlock = new QWidget(content);
    // The server field, the key row and the caption are all inside serverBlock, so refresh hides
    // or shows them with one call.
    QVBoxLayout *server = column(m_ui.serverBlock, 18);
    m_ui.serverField = new StudioBoundTextField(m_store.setting(&EventSettings::cloudURL), edited, m_ui.serverBlock);
    m_ui.serverField->setPlaceholderText(QStringLiteral("https://anh.ten-cua-ban.vn"));
    m_ui.serverField->setAccessibleName(QStringLiteral("Địa chỉ máy chủ"));
    server->addWidget(m_ui.serverField);
    auto *tokenLine = new QWidget(m_ui.serverBlock);
    QHBoxLayout *tokenRow = row(tokenLine, 10);
    // A plain line edit, not a store-bound one like the address above: typing here must not write
    // the key into the event settings. It leaves the field through saveToken.
    m_ui.tokenField = new QLineEdit(tokenLine);
    StudioTextFieldStyle::apply(m_ui.tokenField);
    m_ui.tokenField->setEchoMode(QLineEdit::Password);
    m_ui.tokenField->setPlaceholderText(QStringLiteral("Khóa truy cập máy chủ"));
    m_ui.tokenField->setAccessibleName(QStringLiteral("Khóa truy cập máy chủ"));
    tokenRow->addWidget(m_ui.tokenField, 1);
    m_ui.saveToken = new StyledButton(SecondaryStyle{}, QStringLiteral("Lưu khóa"), tokenLine);
    // textChanged is not sent for the empty text the field starts with, so the button is disabled
    // by hand once. Afterwards the handler follows the text, and the clear after a successful save
    // disables it again.
    m_ui.saveToken->setEnabled(false);
    connect(m_ui.tokenField, &QLineEdit::textChanged, m_ui.saveToken,
            [this](const QString &text) { m_ui.saveToken->setEnabled(!text.isEmpty()); });
    connect(m_ui.saveToken, &QAbstractButton::clicked, this, &SharingView::saveToken);
    tokenRow->addWidget(m_ui.saveToken);
    server->addWidget(tokenLine);
    m_ui.tokenCaption = note(QString(), m_ui.serverBlock);
    server->addWidget(m_ui.tokenCaption);
    layout->addWidget(m_ui.serverBlock);

    layout->addWidget(note(QStringLiteral("Ảnh được tải lên qua kết nối an toàn. Mã QR dẫn tới trang tải riêng "
                                                   "của đúng lượt chụp, khách có thể mở bằng Wi-Fi hoặc 4G/5G."),
                                    content));
    layout->addWidget(note(QStringLiteral("Mất mạng: ảnh vẫn lưu trên máy tính và chờ trong hàng đợi. App tự thử lại "
                                                   "khi có kết nối, kể cả sau khi mở lại app; mỗi lượt giữ đúng album "
                                                   "của sự kiện gốc."),
                                    content));
    auto *queueLineWidget = new QWidget(content);
    QHBoxLayout *queueRow = row(queueLineWidget, 12);
    m_ui.queue = note(QString(), queueLineWidget);
    m_ui.queue->setWordWrap(false);
    queueRow->addWidget(m_ui.queue);
    m_ui.retry = new StyledButton(SecondaryStyle{}, QStringLiteral("Thử tải lại lượt chưa có link"), queueLineWidget);
    connect(m_ui.retry, &QAbstractButton::clicked, this, &SharingView::retryUploads);
    queueRow->addWidget(m_ui.retry);
    queueRow->addStretch(1);
    layout->addWidget(queueLineWidget);
    return new Card(content);
}

QWidget *SharingView::buildSavingCard()
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 18);
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    layout->addWidget(headlineLabel(QStringLiteral("Tự động lưu ảnh theo sự kiện"), content));
    layout->addWidget(note(QStringLiteral("Sau khi chụp xong, app tự lưu ảnh có khung và từng ảnh không khung vào hai "
                                             "thư mục riêng. Ảnh được lưu trước bước in; khi hoàn tất chỉnh ảnh, app cập "
                                             "nhật theo lựa chọn cuối cùng."),
                              content));
    auto *paths = new QWidget(content);
    QVBoxLayout *pathColumn = column(paths, 4);
    m_ui.libraryPath = pathLabel(paths);
    pathColumn->addWidget(m_ui.libraryPath);
    m_ui.eventFolder = pathLabel(paths);
    pathColumn->addWidget(m_ui.eventFolder);
    layout->addWidget(paths);
    // Bound to the event's instantExportPath, so a path can be typed here as well as chosen
    // through the folder button.
    m_ui.exportField = new StudioBoundTextField(m_store.setting(&EventSettings::instantExportPath), edited, content);
    m_ui.exportField->setPlaceholderText(QStringLiteral("Thư mục xuất tức thì (USB / ổ ngoài / thư mục đồng bộ)"));
    layout->addWidget(m_ui.exportField);

    auto *buttons = new QWidget(content);
    QHBoxLayout *buttonRow = row(buttons, 10);
    m_ui.chooseFolder = new StyledButton(SecondaryStyle{}, QStringLiteral("Chọn thư mục…"), buttons);
    connect(m_ui.chooseFolder, &QAbstractButton::clicked, this, &SharingView::chooseExportFolder);
    m_ui.openData = new StyledButton(SecondaryStyle{}, QStringLiteral("Mở dữ liệu"), buttons);
    connect(m_ui.openData, &QAbstractButton::clicked, this, [this] {
        // The folder opener is an optional service; with none set, the click does nothing. The
        // root is read at the click, not when the page is built.
        if (m_store.services().openFolder)
            m_store.services().openFolder(m_store.root());
    });
    m_ui.exportEvent = new StyledButton(PrimaryStyle{}, QStringLiteral("Xuất toàn bộ sự kiện…"), buttons);
    connect(m_ui.exportEvent, &QAbstractButton::clicked, this, [this] { m_store.exportEvent(); });
    for (StyledButton *button : {m_ui.chooseFolder, m_ui.openData, m_ui.exportEvent})
        buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    layout->addWidget(buttons);
    m_ui.exportProgress = new EventExportProgress(m_store.eventExport(), m_ui.exportEvent, content);
    layout->addWidget(m_ui.exportProgress);

    auto *folders = new QWidget(content);
    QHBoxLayout *folderRow = row(folders, 10);
    // Both folder buttons keep their own copy of this lambda, since the local one is gone when
    // they are clicked. The storage folder is read at the click, so it follows the current event:
    // "/data/A" with "Anh_Co_Khung" gives "/data/A/Anh_Co_Khung".
    const auto openFolder = [this](const QString &name) {
        m_store.openPhotoFolder(QDir(m_store.currentStorageURL()).filePath(name));
    };
    m_ui.framedFolder = new StyledButton(SecondaryStyle{}, QStringLiteral("Ảnh có khung"), folders);
    connect(m_ui.framedFolder, &QAbstractButton::clicked, this, [openFolder] { openFolder(QStringLiteral("Anh_Co_Khung")); });
    m_ui.unframedFolder = new StyledButton(SecondaryStyle{}, QStringLiteral("Ảnh không khung"), folders);
    connect(m_ui.unframedFolder, &QAbstractButton::clicked, this,
            [openFolder] { openFolder(QStringLiteral("Anh_Khong_Khung")); });
    folderRow->addWidget(m_ui.framedFolder);
    folderRow->addWidget(m_ui.unframedFolder);
    folderRow->addStretch(1);
    layout->addWidget(folders);
    layout->addWidget(note(QStringLiteral("Anh_Co_Khung chứa ảnh ghép hoàn chỉnh; Anh_Khong_Khung chứa từng ảnh toàn khổ "
                                             "đã áp dụng màu/beauty. Ảnh gốc camera được giữ trong thư mục từng lượt. Nếu "
                                             "chọn USB hoặc ổ ngoài, app lưu thêm một bản tại đó và vẫn giữ bản trên máy tính."),
                              content));
    return new Card(content);
}

void SharingView::saveToken()
{
    const QString token = m_ui.tokenField->text();
    // The button is disabled for an empty field, but the method is public and can be called
    // directly. An empty key is therefore turned away here as well and does not overwrite a stored
    // one.
    if (token.isEmpty())
        return;
    try {
        Secrets::set(Secrets::cloudToken, token);
    } catch (const CoreError &error) {
        // On failure the typed key stays in the field so that the operator can try again without
        // retyping. The caption is still read again, since it must tell what the store holds now,
        // and the return skips the success notice.
        m_store.setError(error.errorDescription());
        readSecrets();
        return;
    }
    // Cleared after the write has succeeded and not before; an earlier clear would lose the key if
    // the store refused it.
    m_ui.tokenField->clear();
    m_store.setNotice(QStringLiteral("Đã lưu khóa vào Keychain."));
    readSecrets();
}

void SharingView::retryUploads()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The page can be closed in the meantime, because the coroutine holds the coordinator
    // and not the page.
    retry(QPointer<SharingCoordinator>(&m_sharing));
}

void SharingView::chooseExportFolder()
{
    // The chosen path does not come back to this page, and the field is not set here.
    Workspace::chooseInstantExportFolder(m_store);
}

void SharingView::readSecrets()
{
    // The session token is tested for being empty and then let go; the page keeps no copy of it.
    m_ui.signedIn->setVisible(!m_store.readNuvoToken().isEmpty());
    const Secrets::ReadResult token = Secrets::read(Secrets::cloudToken);
    // There are three outcomes: read failed, nothing stored, stored. The failure is tested first
    // and shown with its reason, because a locked store must not look like a missing key and lead
    // the operator to enter it again.
    if (!token.ok())
        m_ui.tokenCaption->setText(QStringLiteral("Chưa đọc được khóa truy cập: ") + token.failure);
    else
        m_ui.tokenCaption->setText(token.valueOrEmpty().isEmpty() ? QStringLiteral("Chưa có khóa truy cập.")
                                                                  : QStringLiteral("Khóa truy cập đã được lưu trong Keychain."));
}

void SharingView::refresh()
{
    // Whether the gateway is used can change with the library, so the block is shown or hidden on
    // each refresh and not decided when it is built.
    m_ui.serverBlock->setVisible(!m_sharing.usesNuvoGateway());
    m_ui.libraryPath->setText(QStringLiteral("Thư viện: ") + QDir::toNativeSeparators(m_store.root()));
    m_ui.eventFolder->setText(QStringLiteral("Thư mục sự kiện: ") + QDir::toNativeSeparators(m_store.currentStorageURL()));
    // The queue line counts the store's sessions and the retry button reads the current event, so
    // a library change has to reach both.
    refreshQueue();
}

void SharingView::refreshQueue()
{
    // Counts the sessions that have a share link. The waiting number comes from the coordinator
    // and is not the remainder: of 5 sessions with 3 links and 1 pending, the line shows 3 and 1,
    // and the fifth is in neither number.
    qsizetype uploaded = 0;
    for (const SessionRecord &record : m_store.sessions())
        uploaded += record.shareURL ? 1 : 0;
    m_ui.queue->setText(queueLine(uploaded, m_sharing.pendingCloudSessions().size()));
    // A retry needs two things: no upload running and the current event's upload switch on. The
    // waiting count plays no part, so the button can be enabled at zero.
    m_ui.retry->setEnabled(!m_store.uploadingSessionID() && m_store.currentEvent().settings.cloudEnabled);
}
