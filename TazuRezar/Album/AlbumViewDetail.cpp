/*
 * Shows one session in a sheet and carries out its actions: opening files, reprinting, sharing and
 * deleting. The sheet keeps only the session's id and looks the record up again for each action,
 * so it works with current data and stops when the session is gone. build() creates the widgets
 * once; refresh() then updates them on store signals and replaces the share block when its content
 * changes. Reprint and upload finish later, so flags block a second start and guarded pointers
 * cover a sheet closed in between. Deletion passes through a PIN sheet or a confirmation box
 * before deleteNow() removes the session and asks to be closed.
 */
#include "Album/AlbumViewDetail.h"

#include "Album/AlbumViewPlayer.h"
#include "Album/AlbumViewTile.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "RezarCore/ModelsCore.h"
#include "SharingViews/LocalSharingViews.h"
#include "Sharing/SharingCoordinator.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/StoreFiles.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The largest print picture read for a reprint (pixels).
constexpr qint64 largestPrint = 100LL * 1000 * 1000;

using StudioLayout::divider;

// The picture pane of a still session: the page background, rounded, the picture inside.
class PicturePane : public QWidget {
public:
    PicturePane(const SessionRecord &record, QWidget *parent) : QWidget(parent)
    {
        m_thumbnail = new MediaThumbnail(record, this);
    }
    MediaThumbnail *thumbnail() const { return m_thumbnail; }

protected:
    // There is no layout in this pane; the picture is kept at the full size by hand.
    void resizeEvent(QResizeEvent *) override { m_thumbnail->setGeometry(rect()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(StudioPaint::continuousRect(QRectF(rect()), 12), Theme::background());
    }

private:
    MediaThumbnail *m_thumbnail;
};

// The share link's code, 145 points square, its modules kept sharp.
class CodeImage : public QWidget {
public:
    // Holds the code at its generated size; scaling waits until painting, when the screen's pixel
    // ratio is known.
    CodeImage(QImage code, QWidget *parent) : QWidget(parent), m_code(std::move(code)) { setFixedSize(145, 145); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Scaled straight to device pixels: at ratio 2 the image becomes 290 by 290 and, marked
        // with that ratio, still covers 145 points. Nearest-neighbour scaling avoids grey edges
        // between modules, which smoothing would add.
        const qreal ratio = devicePixelRatioF();
        QImage scaled = m_code.scaled(QSize(145, 145) * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        scaled.setDevicePixelRatio(ratio);
        p.drawImage(QPointF(0, 0), scaled);
    }

private:
    QImage m_code;
};

// The date has a fixed pattern with the locale's month names, while the time follows the locale's
// own pattern.
QString dateText(const Timestamp &createdAt)
{
    const QDateTime at = createdAt.toDateTime().toLocalTime();
    const QLocale locale;
    // The locale's hour and minute, without seconds.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Takes the separator along with the seconds: "HH:mm:ss" becomes "HH:mm" and "h:mm:ss AP"
    // becomes "h:mm AP". A pattern without seconds stays as it is.
    time.remove(QRegularExpression(u"[:.]ss"_s));
    return locale.toString(at.date(), u"d MMM yyyy"_s) + u", "_s + locale.toString(at.time(), time);
}

} // namespace

// ---- PIN sheet

DeletePINSheet::DeletePINSheet(QWidget *parent) : AlbumSheet(sheetWidth, parent)
{
    // The sheet decides nothing itself. It emits confirmed, the owner reads the field, checks the
    // PIN and either answers with setError() or closes the sheet.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(18);
    column->addWidget(StudioText::symbol(u"lock.shield"_s, 26, Theme::accent(), this), 0, Qt::AlignHCenter);
    QLabel *title = StudioText::label(u"Xác thực quản trị"_s, StudioFont::system(15, QFont::Bold), Theme::ink(), true, this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel *hint = StudioText::label(u"Nhập PIN để xác nhận xóa lượt chụp."_s, AlbumFont::caption(), Theme::muted(), true, this);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(u"Nhập PIN"_s);
    StudioTextFieldStyle::apply(m_field);
    column->addWidget(m_field);
    m_error = StudioText::label(QString(), AlbumFont::caption(), Theme::danger(), true, this);
    m_error->setAlignment(Qt::AlignHCenter);
    // Hidden until there is something to say, so the empty line takes no room in the column.
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new StyledButton(SecondaryStyle{}, u"Hủy"_s, this);
    m_confirm = new StyledButton(PrimaryStyle{}, u"Xác nhận xóa"_s, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &AlbumSheet::closeRequested);
    connect(m_confirm, &QAbstractButton::clicked, this, &DeletePINSheet::confirmed);
    // Return in the field is the same as pressing the confirm button.
    connect(m_field, &QLineEdit::returnPressed, this, &DeletePINSheet::confirmed);
}

// An empty text removes the message together with its line.
void DeletePINSheet::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void DeletePINSheet::showEvent(QShowEvent *event)
{
    AlbumSheet::showEvent(event);
    // Focus is requested once the sheet is being shown, so the PIN can be typed without a click.
    m_field->setFocus(Qt::OtherFocusReason);
}

// ---- Detail sheet

SessionDetail::SessionDetail(RezarStore &store, SharingCoordinator *sharing, QUuid recordID, QWidget *parent)
    : AlbumSheet(sheetWidth, parent), m_store(store), m_sharing(sharing), m_recordID(recordID)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything visible hangs below this one widget, which lets refresh() hide it in a single
    // step when the session disappears.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    // Keeps the sheet from collapsing while the content is hidden.
    setMinimumHeight(120);
    // The sheet holds the focus when shown: no button shows a focus ring until the operator
    // tabs to it.
    setFocusPolicy(Qt::ClickFocus);
    // If the session is already gone, build() does not run and m_close stays unset; refresh()
    // takes that as the sign that there are no widgets to update.
    if (const std::optional<SessionRecord> shown = record())
        build(*shown);
    connect(&m_store, &RezarStore::libraryChanged, this, &SessionDetail::refresh);
    // The end and start of an upload are reported separately from library changes, and the sheet
    // follows both signals.
    connect(&m_store, &RezarStore::uploadingSessionIDChanged, this, &SessionDetail::refresh);
    refresh();
}

// The PIN sheet sits inside a dialog of its own, so its window is deleted and not just the sheet.
SessionDetail::~SessionDetail()
{
    if (m_pin)
        m_pin->window()->deleteLater();
    if (m_confirm)
        m_confirm->deleteLater();
}

// Searches by id and returns a copy, so a caller can keep using the result while the library
// changes. Empty means the session no longer exists.
std::optional<SessionRecord> SessionDetail::record() const
{
    for (const SessionRecord &record : m_store.library().sessions) {
        if (record.id == m_recordID)
            return record;
    }
    return std::nullopt;
}

// The order sets the priority. An existing link wins even with the cloud switched off now, but
// only if a code can be drawn from it. Without a link, the cloud block appears whenever the cloud
// is on, whatever the Wi-Fi setting. With the cloud off, the hint appears when Wi-Fi sharing is
// off too, and nothing at all when it is on, since the Wi-Fi card stands above.
SessionDetail::ShareBlock SessionDetail::shareBlockFor(const SessionRecord &record, bool cloudEnabled,
                                                       bool localSharingEnabled)
{
    if (record.shareURL && !Imaging::qr(*record.shareURL).isNull())
        return ShareBlock::link;
    if (cloudEnabled)
        return ShareBlock::cloud;
    if (!localSharingEnabled)
        return ShareBlock::none;
    return ShareBlock::nothing;
}

// Runs at most once, from the constructor. What is decided here, such as the kind of media pane,
// the GIF button or the greeting line, stays for the life of the sheet; changing values are left
// to refresh().
void SessionDetail::build(const SessionRecord &record)
{
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(StudioText::label(record.mode.title(), AlbumFont::title2(), Theme::ink(), false, m_content));
    if (record.demo)
        header->addWidget(new Pill(u"Ảnh mô phỏng"_s, Theme::accent(), m_content));
    header->addStretch(1);
    m_close = new StyledButton(SecondaryStyle{}, u"Đóng"_s, m_content);
    header->addWidget(m_close);
    column->addLayout(header);
    connect(m_close, &QAbstractButton::clicked, this, &AlbumSheet::closeRequested);

    // Content: the media pane and the side column.
    auto *row = new QHBoxLayout;
    row->setSpacing(26);
    row->setAlignment(Qt::AlignTop);
    // m_player is set only for modes that record video; m_media points to whichever pane was made.
    if (record.mode.recordsVideo()) {
        m_player = new AlbumVideoPlayer(record.output, m_content);
        m_media = m_player;
    } else {
        m_media = new PicturePane(record, m_content);
    }
    m_media->setFixedSize(470, 450);
    row->addWidget(m_media, 0, Qt::AlignTop);

    auto *scroll = new QScrollArea(m_content);
    // Same height as the media pane, so a long column scrolls and does not stretch the sheet. The
    // scroll bar is always on, which keeps the text width constant.
    scroll->setFixedSize(255, 450);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *side = new QWidget;
    // The scroll area's viewport and its content paint their own backgrounds, so both get the
    // panel colour of the sheet.
    QPalette palette = side->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    side->setPalette(palette);
    scroll->viewport()->setPalette(palette);
    auto *stack = new QVBoxLayout(side);
    stack->setContentsMargins(0, 0, 8, 0);
    stack->setSpacing(17);
    stack->addWidget(StudioText::label(dateText(record.createdAt), AlbumFont::caption(), Theme::muted(), true, side));
    if (!record.guestName.isEmpty())
        stack->addWidget(StudioText::label(u"Lời chúc từ "_s + record.guestName, StudioFont::system(13, QFont::DemiBold),
                                           Theme::ink(), true, side));
    auto *openOutput = new StyledButton(SecondaryStyle{}, u"Mở ảnh / video"_s, side);
    stack->addWidget(openOutput, 0, Qt::AlignLeft);
    // The session is looked up at the time of the click. Inside this method the parameter `record`
    // hides the member function, hence `this->`.
    connect(openOutput, &QAbstractButton::clicked, this, [this] {
        if (const auto shown = this->record())
            openFile(shown->output);
    });
    auto *openFolder = new StyledButton(SecondaryStyle{}, u"Mở thư mục ảnh gốc"_s, side);
    stack->addWidget(openFolder, 0, Qt::AlignLeft);
    // Does not go through openFile(), which accepts regular files only and would refuse a folder.
    // The check that the folder belongs to the session's event is the same.
    connect(openFolder, &QAbstractButton::clicked, this, [this] {
        const auto shown = this->record();
        if (!shown || !StoreFiles::liesInEventFolder(m_store.root(), shown->eventID, shown->directory))
            return;
        if (const auto open = m_store.services().openFolder)
            open(shown->directory);
    });
    if (record.gif) {
        auto *openGIF = new StyledButton(SecondaryStyle{}, u"Xem GIF / Boomerang"_s, side);
        stack->addWidget(openGIF, 0, Qt::AlignLeft);
        connect(openGIF, &QAbstractButton::clicked, this, [this] {
            // Tested again because the record may have lost its GIF since the button was made.
            if (const auto shown = this->record(); shown && shown->gif)
                openFile(*shown->gif);
        });
    }
    // Stepper, reprint button and print count exist together or not at all; refresh() tests the
    // stepper for all three.
    if (record.mode == CaptureMode::photo) {
        stack->addWidget(divider(side));
        // Edits m_copies through the binding. The range given here is provisional, as refresh()
        // sets the event's maximum straight after build().
        m_stepper = new StudioStepper([](qint64 n) { return u"Số bản: "_s + QString::number(n); },
                                      Binding<qint64>{[this] { return m_copies; }, [this](const qint64 &n) { m_copies = n; }},
                                      StudioRefresh(), 1, 1, 1, side);
        stack->addWidget(m_stepper);
        m_reprint = new StyledButton(PrimaryStyle{}, u"In lại"_s, side);
        stack->addWidget(m_reprint, 0, Qt::AlignLeft);
        connect(m_reprint, &QAbstractButton::clicked, this, &SessionDetail::reprint);
        m_printCount = StudioText::label(QString(), AlbumFont::caption(), Theme::muted(), true, side);
        stack->addWidget(m_printCount);
    }
    stack->addWidget(divider(side));
    m_wifi = new LocalSessionShareCard(&m_store, m_sharing, record, side);
    stack->addWidget(m_wifi);
    // Left empty here and filled by rebuildShareBlock(), whose widgets come and go while the rest
    // of the column stays.
    m_shareHolder = new QWidget(side);
    m_shareLayout = StudioLayout::column(m_shareHolder, 10);
    stack->addWidget(m_shareHolder);
    stack->addWidget(divider(side));
    m_delete = new StyledButton(SecondaryStyle{}, ButtonLabel{u"Xóa lượt chụp này…"_s, u"trash"_s}, side);
    m_delete->setDestructive(true);
    stack->addWidget(m_delete, 0, Qt::AlignLeft);
    connect(m_delete, &QAbstractButton::clicked, this, &SessionDetail::requestDelete);
    stack->addStretch(1);
    scroll->setWidget(side);
    row->addWidget(scroll, 0, Qt::AlignTop);
    column->addLayout(row);
}

void SessionDetail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(StudioPaint::continuousRect(QRectF(rect()), radius), Theme::panel());
}

void SessionDetail::showEvent(QShowEvent *event)
{
    AlbumSheet::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// Brings the built widgets up to date without recreating them, apart from the share block. Runs on
// both store signals and after the reprint and upload flags change.
void SessionDetail::refresh()
{
    const std::optional<SessionRecord> shown = record();
    // A deleted session leaves an empty sheet; nothing here closes it.
    m_content->setVisible(shown.has_value() && m_close);
    if (!shown || !m_close)
        return;
    const EventSettings &settings = m_store.currentEvent().settings;
    if (m_stepper) {
        // A stored maximum below one still allows the one copy.
        m_stepper->setRange(1, std::max<qint64>(1, settings.maxCopies));
        // Comes after setRange() so that the stepper reads its value against the new limits.
        m_stepper->refresh();
        // Disabled while a reprint is still waiting for its answer.
        m_reprint->setEnabled(!m_reprinting);
        m_printCount->setText(QString::number(shown->printJobs) + u" tờ đã gửi đến hệ thống in."_s);
    }
    m_wifi->setRecord(*shown);
    rebuildShareBlock(*shown);
}

// Replaces the widgets below the Wi-Fi card, but only when what they show has changed.
void SessionDetail::rebuildShareBlock(const SessionRecord &record)
{
    const EventSettings &settings = m_store.currentEvent().settings;
    const ShareBlock block = shareBlockFor(record, settings.cloudEnabled, settings.localSharingEnabled);
    // Joins the values the block is drawn from: its kind, link, error, the running upload and the
    // cloud switch. An equal key means the widgets can stay, so frequent library signals do not
    // swap a button under the pointer. A new input to the block has to be added here too, or its
    // change goes unnoticed.
    const QString key = QString::number(int(block)) + u'|' + record.shareURL.value_or(QString()) + u'|'
                        + record.shareError.value_or(QString()) + u'|' + (m_uploading ? u"u"_s : QString())
                        + (settings.cloudEnabled ? u"c"_s : QString());
    if (key == m_blockKey)
        return;
    m_blockKey = key;
    m_block = block;
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget must go through deleteLater(): a click on the upload button leads through
    // upload() and refresh() to this loop, which then removes the very button whose signal is
    // still running.
    while (QLayoutItem *item = m_shareLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Cleared before the switch, so a part that the new block does not have reads as null and does
    // not point to a widget awaiting deletion.
    m_code = nullptr;
    m_shareLine = nullptr;
    m_upload = nullptr;
    m_copyLink = nullptr;
    switch (block) {
    case ShareBlock::link: {
        // The code cannot be null at this point, because shareBlockFor() chooses this case only
        // after drawing it successfully.
        m_code = new CodeImage(Imaging::qr(*record.shareURL), m_shareHolder);
        m_shareLayout->addWidget(m_code, 0, Qt::AlignLeft);
        m_copyLink = new StyledButton(SecondaryStyle{}, u"Sao chép liên kết"_s, m_shareHolder);
        m_shareLayout->addWidget(m_copyLink, 0, Qt::AlignLeft);
        connect(m_copyLink, &QAbstractButton::clicked, this, &SessionDetail::copyLink);
        break;
    }
    case ShareBlock::cloud: {
        // The last failure stands in place of the neutral line, so a failed upload explains itself
        // next to the button that retries it.
        m_shareLine = StudioText::label(record.shareError.value_or(u"Chưa có liên kết cloud."_s), AlbumFont::caption(),
                                        Theme::muted(), true, m_shareHolder);
        m_shareLayout->addWidget(m_shareLine);
        m_upload = new StyledButton(SecondaryStyle{}, m_uploading ? u"Đang tải…"_s : u"Tải lên & tạo QR"_s, m_shareHolder);
        // A clip never gets a link from the cloud gallery service, which takes prints only.
        m_upload->setEnabled(!m_uploading && settings.cloudEnabled && RezarStore::cloudCanShare(record, settings));
        m_shareLayout->addWidget(m_upload, 0, Qt::AlignLeft);
        connect(m_upload, &QAbstractButton::clicked, this, &SessionDetail::upload);
        break;
    }
    case ShareBlock::none:
        m_shareLine = StudioText::label(u"Chưa bật nhận ảnh qua Wi-Fi hoặc cloud."_s, AlbumFont::caption(), Theme::muted(),
                                        true, m_shareHolder);
        m_shareLayout->addWidget(m_shareLine);
        break;
    case ShareBlock::nothing:
        break;
    }
    // An empty holder would still cost the column a gap; hidden it takes none.
    m_shareHolder->setVisible(block != ShareBlock::nothing);
}

void SessionDetail::openFile(const QString &path)
{
    // Only a regular file of the session's own event folder: the default application of a
    // planted script or launcher would run it.
    const std::optional<SessionRecord> shown = record();
    if (!shown || !StoreFiles::liesInEventFolder(m_store.root(), shown->eventID, path) || !QFileInfo(path).isFile())
        return;
    // The opener is a replaceable service and may be unset; the click then has no effect.
    if (const auto open = m_store.services().openFile)
        open(path);
}

// Prints the session's stored print picture again with the chosen number of copies and books the
// paper once the print service answers.
void SessionDetail::reprint()
{
    const std::optional<SessionRecord> shown = record();
    if (!shown || m_reprinting)
        return;
    // Bounded by a pixel limit, so an oversized picture is refused with the same message as an
    // unreadable one.
    const QImage image = Imaging::readPicture(shown->printImagePath(), largestPrint);
    if (image.isNull()) {
        m_store.setError(u"Không đọc được ảnh in."_s);
        return;
    }
    // A copy: the strip values put in below apply to this job and leave the event's settings
    // alone.
    EventSettings settings = m_store.currentEvent().settings;
    // A strip is printed with the pairing recorded for the session, even if the event has been set
    // differently since. Values the record lacks fall back to the event's present ones.
    if (shown->paper == Paper::strip) {
        if (shown->pairStrips)
            settings.pairStrips = *shown->pairStrips;
        if (shown->pairSheet)
            settings.pairSheet = *shown->pairSheet;
        if (shown->stripPairSizing)
            settings.stripPairSizing = *shown->stripPairSizing;
    }
    const auto print = m_store.services().printPhoto;
    // Has to come before m_reprinting is raised; with no service there would be no answer to lower
    // it, and the button would stay disabled.
    if (!print)
        return;
    // Raised before the call, so the order also holds if the service answers immediately.
    m_reprinting = true;
    refresh();
    // The answer may arrive after the sheet is closed, so the callback holds guarded pointers and
    // the session's id and does not rely on `this`. Booking needs only the store and still takes
    // place then.
    QPointer<SessionDetail> self(this);
    QPointer<RezarStore> store(&m_store);
    const QUuid id = shown->id;
    print(image, shown->paper, m_copies, settings, m_store.root(), false, m_store.paperLeft(),
          [self, store, id](std::optional<PrintPlan> plan, std::optional<QString> error) {
              // The button is released first, whatever the outcome.
              if (self) {
                  self->m_reprinting = false;
                  self->refresh();
              }
              if (!store)
                  return;
              // An error ends the job with its message. Neither error nor plan ends it silently,
              // with nothing booked.
              if (error) {
                  store->setError(*error);
                  return;
              }
              if (!plan)
                  return;
              // A session deleted meanwhile is not booked, and no paper comes off.
              const auto &sessions = store->library().sessions;
              const bool present = std::any_of(sessions.cbegin(), sessions.cend(),
                                               [&](const SessionRecord &record) { return record.id == id; });
              if (!present)
                  return;
              // The number booked is the plan's sheet count, not the number of copies asked for.
              store->bookSheets(id, plan->sheets);
              store->setNotice(u"Đã gửi in lại "_s + QString::number(plan->sheets) + u" tờ đến "_s + plan->printer + u"."_s);
          });
}

// Shares the session through the coordinator. No result is read here: link or error reach the
// sheet through the record at the next refresh.
void SessionDetail::upload()
{
    const std::optional<SessionRecord> shown = record();
    if (!shown || m_uploading || !m_sharing)
        return;
    // The refresh that follows redraws the block with a disabled "in progress" button before the
    // transfer starts.
    m_uploading = true;
    refresh();
    // Sheet and coordinator are passed as guarded parameters, which live in the coroutine's frame;
    // either may be gone when the transfer ends, and the record travels as a copy.
    [](QPointer<SessionDetail> self, QPointer<SharingCoordinator> sharing, SessionRecord record) -> QCoro::Task<void> {
        if (sharing)
            co_await sharing->share(std::move(record));
        if (self) {
            self->m_uploading = false;
            self->refresh();
        }
    }(this, m_sharing, *shown);
}

void SessionDetail::copyLink()
{
    const std::optional<SessionRecord> shown = record();
    // The link is tested again because the record may have changed since the button was drawn.
    if (!shown || !shown->shareURL)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // setMimeData() takes ownership, so the object is not deleted here.
    auto *mime = new QMimeData;
    mime->setText(*shown->shareURL);
    clipboard->setMimeData(mime);
    m_store.setNotice(u"Đã sao chép liên kết tải ảnh."_s);
}

// First step of a deletion. With a PIN stored, the PIN sheet is the confirmation; without one, a
// warning box asks. Both ways end in deleteNow().
void SessionDetail::requestDelete()
{
    if (!record())
        return;
    // A stored PIN that cannot be read counts as stored: the check then fails closed.
    const Secrets::ReadResult stored = Secrets::read(Secrets::adminPIN);
    // A successful read of an empty value means no PIN and leads to the box; a failed read leads
    // to the PIN sheet.
    const bool pinStored = !stored.ok() || !stored.valueOrEmpty().isEmpty();
    if (pinStored) {
        // A second click while the sheet is open must not stack another one on top.
        if (m_pin)
            return;
        m_pinError.clear();
        m_pin = new DeletePINSheet;
        connect(m_pin, &DeletePINSheet::confirmed, this, &SessionDetail::verifyDeletePIN);
        presentSheet(m_pin, this);
        return;
    }
    if (m_confirm)
        return;
    m_confirm = new QMessageBox(QMessageBox::Warning, u"Xác nhận xóa lượt chụp"_s,
                                u"Lượt chụp này và các ảnh gốc liên quan trong thư mục sẽ bị xóa khỏi máy. Thao tác này "
                                u"không thể hoàn tác."_s,
                                QMessageBox::NoButton, window());
    m_confirm->setTextFormat(Qt::PlainText);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = m_confirm->addButton(u"Xóa vĩnh viễn"_s, QMessageBox::DestructiveRole);
    m_confirm->addButton(u"Hủy"_s, QMessageBox::RejectRole);
    // Only the destructive button deletes. Cancelling matches nothing here and merely closes the
    // box, which then deletes itself.
    connect(m_confirm, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button == remove)
            deleteNow();
    });
    // open() returns at once, so the outcome arrives through the signal above and the page keeps
    // updating meanwhile.
    m_confirm->open();
}

void SessionDetail::verifyDeletePIN()
{
    // The session may have been removed elsewhere while the PIN was being typed.
    if (!m_pin || !record())
        return;
    bool correct = false;
    // A check that throws is neither right nor wrong. The reason is shown and the typed PIN stays
    // in the field for another try, whereas a wrong PIN clears it.
    try {
        correct = Secrets::checkPIN(m_pin->field()->text());
    } catch (const std::exception &e) {
        // No decision: nothing is deleted.
        m_pinError = StoreFiles::describe(e);
        m_pin->setError(m_pinError);
        return;
    }
    if (!correct) {
        m_pinError = u"PIN không đúng."_s;
        m_pin->field()->clear();
        m_pin->setError(m_pinError);
        return;
    }
    m_pinError.clear();
    // The sheet is still emitting the signal that led here, so its dialog is deleted later.
    // Dropping the pointer now allows a new PIN sheet to be opened.
    m_pin->window()->deleteLater();
    m_pin = nullptr;
    deleteNow();
}

// Shared end of both confirmations. The record is a local copy, so it stays valid while the store
// removes its own entry.
void SessionDetail::deleteNow()
{
    const std::optional<SessionRecord> shown = record();
    if (!shown)
        return;
    m_store.deleteSession(*shown);
    // Sent after the deletion; the sheet does not close itself but leaves that to whoever
    // presented it.
    Q_EMIT closeRequested();
}
