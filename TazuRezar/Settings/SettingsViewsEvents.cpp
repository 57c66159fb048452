/*
 * Builds the events page and keeps it in step with the store. The constructor creates the widgets
 * and connects the store's libraryChanged to refresh(), which reads the open event again, fills
 * the card and then brings the event list up to date. Button clicks go the other way: they open a
 * sheet, ask for confirmation or call the store, and the list changes only through refresh().
 * refreshList() either replaces the rows or rewrites single texts, and for that m_ui.rows and
 * m_shownRows must keep the same length and order.
 */
#include "Settings/SettingsViewsEvents.h"

#include "Album/AlbumViewMasterQR.h"
#include "Album/AlbumViewNewEvent.h"
#include "Album/AlbumViewProjectPicker.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioFittedText.h"
#include "Settings/SettingsViewsLayout.h"
#include "Settings/SetupChecklist.h"
#include "Settings/WorkspaceEvents.h"
#include "Sharing/SharingCoordinator.h"
#include "Store/RezarStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace L = SettingsLayout;

namespace {

// A minimum rather than a fixed width, so a longer label widens the column instead of being cut.
constexpr int labelColumnWidth = 140;

// "SỰ KIỆN ĐANG MỞ": 11-point bold, letter spacing 1.4, muted.
QLabel *smallCaps(const QString &text, QWidget *parent = nullptr)
{
    return StudioText::label(text, StudioFont::tracked(11, QFont::Bold, 1.4), Theme::muted(), false, parent);
}

QLabel *gridLabel(const QString &text)
{
    QLabel *label = StudioText::label(text, StudioFont::system(13, QFont::DemiBold), Theme::ink(), false);
    label->setMinimumWidth(labelColumnWidth);
    return label;
}

// The button shows a symbol and no text, so its accessible name has to be set here. An empty
// accessible argument falls back to the tooltip text.
StyledButton *symbolButton(const QString &symbol, const QString &help, const QString &accessible)
{
    auto *button = new StyledButton(SecondaryStyle{}, ButtonLabel{QString(), symbol});
    button->setToolTip(help);
    button->setAccessibleName(accessible.isEmpty() ? help : accessible);
    return button;
}

QFont title2() { return StudioFont::system(17, QFont::Bold); }

} // namespace

// ---------------------------------------------------------------------------------------
PathBox::PathBox(QWidget *parent) : QWidget(parent)
{
    setFont(L::monospaced(11));
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An unchanged path returns early, so refresh() can call this after each library change without
// causing a repaint. The tooltip holds the full path, since the painted one may be shortened.
void PathBox::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    setToolTip(path);
    update();
}

QSize PathBox::sizeHint() const { return {320, 34}; }
// The box may shrink to 80 pixels because paintEvent() shortens the text to fit. At that width 60
// pixels are left for it.
QSize PathBox::minimumSizeHint() const { return {80, 34}; }

void PathBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // The alpha is int(0.06 * 255) = int(15.3) = 15 of 255, a faint grey that lets the card's
    // colour through.
    p.fillPath(shape, QColor(128, 128, 128, int(0.06 * 255)));
    // 10 pixels are kept free on each side, so a box 320 wide elides the path to 300. The middle
    // is dropped, which keeps both the start of the path and its last folder readable.
    const QRect text = rect().adjusted(10, 0, -10, 0);
    p.setPen(Theme::ink());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_path, Qt::ElideMiddle, text.width()));
}

// ---------------------------------------------------------------------------------------
QString EventsView::gatewayHint()
{
    return QStringLiteral("Chưa tạo trên web — bấm “Tạo dự án mới” hoặc “Chọn dự án”.");
}

// The name is joined in with + and not through arg(), so a name containing something like %1
// appears as typed.
QString EventsView::deleteMessage(const QString &name)
{
    return QStringLiteral("Sự kiện '") + name +
           QStringLiteral("' và toàn bộ ảnh, lượt chụp của sự kiện này sẽ bị xóa khỏi máy tính. Bản sao ảnh ở vị trí lưu "
                          "ảnh đã chọn cho sự kiện (nếu có) vẫn được giữ lại. Thao tác không thể hoàn tác.");
}

// The time is converted to local time before the date is taken, which can move the day: 18:30 UTC
// on 10 May is 01:30 on 11 May at UTC+7, so 11 May is shown.
QString EventsView::dateText(const RezarEvent &event)
{
    return QLocale().toString(event.date.toDateTime().toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

EventsView::EventsView(RezarStore &store, SharingCoordinator &sharing, QWidget *parent)
    : QWidget(parent), m_store(store), m_sharing(sharing)
{
    QVBoxLayout *page = L::column(this, 24);
    page->addWidget(buildHeading());
    page->addWidget(new Card(buildOpenCard()));
    auto *listBlock = new QWidget;
    // The caption is the first item of this layout and rebuildList() only appends cards, so the
    // caption stays above the rows through each rebuild.
    m_list = L::column(listBlock, 14);
    m_ui.listCaption = smallCaps(QString(), listBlock);
    m_list->addWidget(m_ui.listCaption);
    page->addWidget(listBlock);
    page->addStretch(1);

    connect(&m_store, &RezarStore::libraryChanged, this, &EventsView::refresh);
    // The first fill has to come last: refresh() uses the label, editor and button pointers that
    // the build functions and the lines above have set.
    refresh();
}

QWidget *EventsView::buildHeading()
{
    auto [heading, row] = L::rowWidget(10);
    row->addWidget(new SectionHeading(
                       QStringLiteral("Mỗi buổi chụp là một sự kiện riêng."),
                       QStringLiteral("Tạo dự án mới cho buổi chụp mới, hoặc chọn dự án đã có trên tài khoản. Khung ảnh, cài "
                                      "đặt và album lưu riêng theo từng sự kiện.")),
                   1, Qt::AlignTop);
    m_ui.pickProject = new StyledButton(SecondaryStyle{}, QStringLiteral("Chọn dự án"));
    m_ui.newEvent = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Tạo dự án mới"), QStringLiteral("plus.circle.fill")});
    connect(m_ui.pickProject, &QAbstractButton::clicked, this, &EventsView::showWebProjects);
    connect(m_ui.newEvent, &QAbstractButton::clicked, this, &EventsView::showNewEvent);
    row->addWidget(m_ui.pickProject, 0, Qt::AlignTop);
    row->addWidget(m_ui.newEvent, 0, Qt::AlignTop);
    return heading;
}

// Creates the card's widgets and leaves their event texts empty; refresh() fills them and decides
// which of the album widgets are visible. Each bound editor gets its own binding to the store plus
// the libraryChanged signal in edited.
QWidget *EventsView::buildOpenCard()
{
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    auto *content = new QWidget;
    QVBoxLayout *layout = L::column(content, 18);

    auto [header, headerRow] = L::rowWidget(10, content);
    auto *titles = new QWidget(header);
    QVBoxLayout *titleColumn = L::column(titles, 2);
    titleColumn->addWidget(smallCaps(QStringLiteral("SỰ KIỆN ĐANG MỞ"), titles));
    m_ui.openName = new StudioFittedLabel(QString(), title2(), Theme::ink(), TextFit{3, 1}, titles);
    titleColumn->addWidget(m_ui.openName);
    headerRow->addWidget(titles, 1);
    headerRow->addWidget(new Pill(QStringLiteral("Đang mở"), Theme::green(), header));
    m_ui.openSessions = StudioText::label(QString(), L::caption(), Theme::muted(), false, header);
    headerRow->addWidget(m_ui.openSessions);
    layout->addWidget(header);
    layout->addWidget(L::divider(content));
    layout->addWidget(smallCaps(QStringLiteral("THÔNG TIN SỰ KIỆN"), content));

    m_grid = new QWidget(content);
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    int r = 0;
    // Adds one grid row and moves r on to the next. The editor spans columns 1 and 2, because the
    // last row of the grid needs column 2 for its buttons. The title is returned for callers that
    // must hide it together with its editor.
    const auto field = [&](const QString &label, QWidget *editor) -> QWidget * {
        QLabel *title = gridLabel(label);
        grid->addWidget(title, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(editor, r, 1, 1, 2);
        ++r;
        return title;
    };
    m_ui.name = new StudioBoundTextField(m_store.binding(&RezarEvent::name), edited);
    m_ui.name->setPlaceholderText(QStringLiteral("Tên sự kiện"));
    field(QStringLiteral("Tên sự kiện:"), m_ui.name);
    m_ui.location = new StudioBoundTextField(m_store.binding(&RezarEvent::location), edited);
    m_ui.location->setPlaceholderText(QStringLiteral("Địa điểm tổ chức"));
    field(QStringLiteral("Địa điểm:"), m_ui.location);
    m_ui.date = new StudioDatePicker(m_store.binding(&RezarEvent::date), edited);
    // The picker sits in a cell of its own with a stretch behind it, so it keeps its natural width
    // instead of filling both columns.
    auto [dateCell, dateRow] = L::rowWidget(0);
    dateRow->addWidget(m_ui.date);
    dateRow->addStretch(1);
    field(QStringLiteral("Ngày diễn ra:"), dateCell);
    m_ui.slug = new StudioBoundTextField(m_store.setting(&EventSettings::slug), edited);
    m_ui.slug->setPlaceholderText(QStringLiteral("Mã album"));
    // The label is kept because refresh() hides it along with the field for gateway events;
    // otherwise a title would stand beside an empty cell.
    m_ui.slugLabel = field(QStringLiteral("Mã album:"), m_ui.slug);

    // "Trang album:": text for the gateway, an editable field for another server.
    auto *album = new QWidget;
    // Both album widgets share this one cell. refresh() shows exactly one of them, so the row
    // keeps its place in the grid whichever kind of server the event uses.
    QVBoxLayout *albumColumn = L::column(album, 0);
    m_ui.albumText = new StudioFittedLabel(QString(), StudioFont::system(12), Theme::muted(), TextFit{3, 1}, album);
    m_ui.albumText->setMinimumHeight(34);
    m_ui.albumText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    albumColumn->addWidget(m_ui.albumText);
    m_ui.albumField = new StudioBoundTextField(m_store.setting(&EventSettings::cloudAlbumURL), edited, album);
    albumColumn->addWidget(m_ui.albumField);
    field(QStringLiteral("Trang album:"), album);

    // "Lưu ảnh trên máy:": the path, then the buttons right-aligned.
    grid->addWidget(gridLabel(QStringLiteral("Lưu ảnh trên máy:")), r, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_ui.path = new PathBox;
    grid->addWidget(m_ui.path, r, 1);
    auto [buttons, buttonRow] = L::rowWidget(8);
    m_ui.chooseFolder = new StyledButton(SecondaryStyle{}, QStringLiteral("Chọn vị trí…"));
    m_ui.openFolder = new StyledButton(SecondaryStyle{}, QStringLiteral("Mở thư mục"));
    m_ui.resetFolder = symbolButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Đặt lại mặc định"), QString());
    connect(m_ui.chooseFolder, &QAbstractButton::clicked, this, &EventsView::chooseLocation);
    connect(m_ui.openFolder, &QAbstractButton::clicked, this, &EventsView::openPhotoFolder);
    connect(m_ui.resetFolder, &QAbstractButton::clicked, this, &EventsView::resetLocation);
    buttonRow->addWidget(m_ui.chooseFolder);
    buttonRow->addWidget(m_ui.openFolder);
    buttonRow->addWidget(m_ui.resetFolder);
    grid->addWidget(buttons, r, 2, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_grid);
    return content;
}

// Runs after each library change, including those made by the card's own editors. It therefore
// only sets texts and visibility on existing widgets, and leaves it to refreshList() to decide
// whether rows must be replaced.
void EventsView::refresh()
{
    const RezarEvent &event = m_store.currentEvent();
    const EventSettings &s = event.settings;
    m_ui.openName->setText(event.name);
    m_ui.openSessions->setText(QString::number(m_store.sessions().size()) + QStringLiteral(" lượt chụp"));

    const bool gateway = RezarStore::isNuvoGateway(s.cloudURL);
    m_ui.slugLabel->setVisible(!gateway);
    m_ui.slug->setVisible(!gateway);
    m_ui.albumText->setVisible(gateway);
    m_ui.albumField->setVisible(!gateway);
    const QString master = RezarStore::masterAlbumURL(event);
    // For a gateway event the text shows the album's address once it is linked and the hint in the
    // action colour until then. For another server the address becomes the field's placeholder,
    // which Qt displays only while the field is empty.
    if (gateway) {
        const bool linked = SetupChecklist::albumLinked(m_store);
        m_ui.albumText->setText(linked ? master : gatewayHint());
        StudioText::setColor(m_ui.albumText, linked ? Theme::muted() : Theme::action());
    } else {
        m_ui.albumField->setPlaceholderText(master);
    }
    // m_storage is handed over so that the listing of the photo location can be reused between
    // refreshes; chooseLocation() and openPhotoFolder() make it forget.
    m_ui.path->setPath(m_store.currentStorageURL(m_storage));
    // An empty instantExportPath means the default location, so there is nothing to reset and the
    // button is hidden.
    m_ui.resetFolder->setVisible(!s.instantExportPath.isEmpty());
    refreshList();
}

// Counts all events in one pass over the sessions instead of one pass per row. An event without
// sessions has no entry, and callers read it with value(), which gives 0.
QHash<QUuid, qsizetype> EventsView::sessionCounts() const
{
    QHash<QUuid, qsizetype> counts;
    for (const SessionRecord &record : m_store.library().sessions)
        ++counts[record.eventID];
    return counts;
}

// Describes the rows the list should have now, with the ids in reverse library order, as
// rebuildList() adds them. Names and other texts are left out on purpose of the comparison: a
// change in them must not replace the rows.
EventsView::ListShape EventsView::listShape() const
{
    const Library &library = m_store.library();
    ListShape shape{{}, m_store.currentEvent().id, library.events.size() >= 2};
    shape.ids.reserve(library.events.size());
    for (qsizetype i = library.events.size() - 1; i >= 0; --i)
        shape.ids.append(library.events[i].id);
    return shape;
}

// Must cover whatever showTexts() displays. A value shown there but absent here could change
// without its row being written again. The last three fields stand for the album address.
EventsView::RowInputs EventsView::rowInputs(const RezarEvent &event, qsizetype sessions)
{
    return {event.name,        event.date,
            event.location,    sessions,
            event.settings.slug, event.settings.cloudAlbumURL,
            event.settings.cloudURL};
}

// Compares the wanted rows with those on screen. On the first call m_shownShape is empty, which
// equals no shape, so the rows are built.
void EventsView::refreshList()
{
    ListShape shape = listShape();
    if (shape != m_shownShape) {
        m_shownShape = std::move(shape);
        rebuildList();
        return;
    }
    // The same rows: only the texts that changed are set again.
    const Library &library = m_store.library();
    const QHash<QUuid, qsizetype> counts = sessionCounts();
    for (qsizetype r = 0; r < m_ui.rows.size(); ++r) {
        // Rows run in reverse library order. With 3 events, row 0 shows events[2] and row 2 shows
        // events[0]. The equal shape checked above guarantees that the rows and events match in
        // number and order.
        const RezarEvent &event = library.events[library.events.size() - 1 - r];
        const qsizetype sessions = counts.value(event.id);
        RowInputs inputs = rowInputs(event, sessions);
        if (inputs == m_shownRows[r])
            continue;
        m_shownRows[r] = std::move(inputs);
        showTexts(m_ui.rows[r], event, sessions);
    }
}

// Replaces all rows from the current library. The caption's total and the parts fixed per row,
// such as the pill and the open and delete buttons, are settled here, which is enough because they
// depend only on what ListShape compares.
void EventsView::rebuildList()
{
    // The rows go after the current event (the click of a row's own button may have led here).
    for (EventRow &row : m_ui.rows) {
        // deleteLater() leaves the card in the layout until control returns to the event loop.
        // Hiding it first takes it off the screen at once, so old and new rows are not seen
        // together.
        row.card->hide();
        row.card->deleteLater();
    }
    m_ui.rows.clear();
    m_shownRows.clear();
    const Library &library = m_store.library();
    m_ui.listCaption->setText(QStringLiteral("TẤT CẢ SỰ KIỆN TRONG HỆ THỐNG (") + QString::number(library.events.size()) +
                              QStringLiteral(")"));
    const QUuid openID = m_store.currentEvent().id;
    // The last remaining event gets no delete button. This must stay the same test as in
    // listShape(), so that going from 2 events to 1 rebuilds the rows.
    const bool deletable = library.events.size() >= 2;
    const QHash<QUuid, qsizetype> counts = sessionCounts();
    for (qsizetype i = library.events.size() - 1; i >= 0; --i) {
        const RezarEvent &event = library.events[i];
        const qsizetype sessions = counts.value(event.id);
        EventRow row;
        row.id = event.id;
        // makeRow() fills in the label pointers of row, which showTexts() then writes to, so the
        // order of these two calls matters.
        row.card = makeRow(event, event.id == openID, deletable, row);
        showTexts(row, event, sessions);
        m_list->addWidget(row.card);
        m_ui.rows.append(row);
        // Appended together with the row, so that index r in refreshList() means the same event in
        // both lists.
        m_shownRows.append(rowInputs(event, sessions));
    }
}

// Writes the texts for a new row and for an edited one alike. An event without a place has its
// label hidden and its part left out of details, which then has 2 entries instead of 3.
void EventsView::showTexts(EventRow &row, const RezarEvent &event, qsizetype sessions)
{
    row.name->setText(event.name);
    const QString date = dateText(event);
    const QString place = event.location.isEmpty() ? QString() : QStringLiteral("• ") + event.location;
    const QString count = QStringLiteral("• ") + QString::number(sessions) + QStringLiteral(" lượt chụp");
    row.date->setText(date);
    row.place->setText(place);
    row.place->setVisible(!place.isEmpty());
    row.sessions->setText(count);
    row.details = place.isEmpty() ? QStringList{date, count} : QStringList{date, place, count};
    row.url->setText(QStringLiteral("URL: ") + RezarStore::masterAlbumURL(event));
}

// Creates one card with empty texts and stores its widgets in row. The pointers for the pill and
// the open and delete buttons stay null when the row has none, so users of EventRow must check
// them.
QWidget *EventsView::makeRow(const RezarEvent &event, bool open, bool deletable, EventRow &row)
{
    auto [content, layout] = L::rowWidget(16);
    row.calendar = StudioText::symbol(QStringLiteral("calendar"), 17, open ? Theme::green() : Theme::muted(), content);
    row.calendar->setFixedWidth(32);
    row.calendar->setAlignment(Qt::AlignCenter);
    layout->addWidget(row.calendar);

    auto *texts = new QWidget(content);
    QVBoxLayout *column = L::column(texts, 4);
    auto [nameLine, nameRow] = L::rowWidget(10, texts);
    row.name = new StudioFittedLabel(QString(), StudioFont::system(16, QFont::Bold), Theme::ink(), TextFit{2, 1}, nameLine);
    nameRow->addWidget(row.name);
    if (open) {
        row.openPill = new Pill(QStringLiteral("Đang mở"), Theme::green(), nameLine);
        // A long name gives way; the pill stays whole beside it.
        row.openPill->setMinimumWidth(row.openPill->sizeHint().width());
        nameRow->addWidget(row.openPill);
    }
    nameRow->addStretch(1);
    column->addWidget(nameLine);

    auto [detailLine, detailRow] = L::rowWidget(14, texts);
    // Creates the three labels through pointers to the row's members, in the order they stand on
    // the line.
    for (QLabel **part : {&row.date, &row.place, &row.sessions}) {
        *part = StudioText::label(QString(), L::caption(), Theme::muted(), false, detailLine);
        detailRow->addWidget(*part);
    }
    detailRow->addStretch(1);
    column->addWidget(detailLine);
    row.url = new StudioFittedLabel(QString(), L::monospaced(10), Theme::muted(), TextFit{1, 1}, texts);
    column->addWidget(row.url);
    layout->addWidget(texts, 1);

    // The handlers below keep the id by value. The event reference belongs to the library's list
    // and may no longer be valid when a button is clicked later.
    const QUuid id = event.id;
    auto [buttons, buttonRow] = L::rowWidget(8, content);
    layout->addWidget(buttons);
    if (!open) {
        row.open = new StyledButton(PrimaryStyle{}, QStringLiteral("Mở sự kiện này"), buttons);
        connect(row.open, &QAbstractButton::clicked, this, [this, id] { m_store.selectEvent(id); });
        buttonRow->addWidget(row.open);
    }
    row.qr = symbolButton(QStringLiteral("qrcode"), QStringLiteral("Xem & In mã QR Album tổng"),
                          QStringLiteral("Mã QR album sự kiện"));
    row.web = symbolButton(QStringLiteral("safari"), QStringLiteral("Mở album web"), QStringLiteral("Mở album trên web"));
    // Finds the event at the time of the click, so a handler works with its current name and
    // settings and not those from when the row was built. It returns a copy, which stays valid if
    // the library changes during the operation. If the event is gone the result is empty and the
    // click does nothing.
    const auto lookUp = [this, id]() -> std::optional<RezarEvent> {
        for (const RezarEvent &e : m_store.library().events) {
            if (e.id == id)
                return e;
        }
        return std::nullopt;
    };
    connect(row.qr, &QAbstractButton::clicked, this, [this, lookUp] {
        if (const auto e = lookUp())
            showQR(*e);
    });
    connect(row.web, &QAbstractButton::clicked, this, [this, lookUp] {
        if (const auto e = lookUp())
            m_store.openMasterAlbum(*e);
    });
    buttonRow->addWidget(row.qr);
    buttonRow->addWidget(row.web);
    if (deletable) {
        row.remove = symbolButton(QStringLiteral("trash"), QStringLiteral("Xóa sự kiện này"), QString());
        row.remove->setDestructive(true);
        connect(row.remove, &QAbstractButton::clicked, this, [this, lookUp] {
            if (const auto e = lookUp())
                askDelete(*e);
        });
        buttonRow->addWidget(row.remove);
    }
    return new Card(content);
}

// ---- Operations ---------------------------------------------------------------------------

void EventsView::showWebProjects()
{
    presentSheet(new WebProjectPickerSheet(m_sharing), this);
}

void EventsView::showNewEvent()
{
    presentSheet(new NewEventSheet(m_store), this);
}

void EventsView::showQR(const RezarEvent &event)
{
    presentSheet(new MasterAlbumQRSheet(m_store, event), this);
}

// Keeps a copy of the event as the pending delete and opens the question. Nothing is deleted here;
// confirmDelete() or cancelDelete() finishes the matter.
void EventsView::askDelete(const RezarEvent &event)
{
    m_eventToDelete = event;
    // A box from an earlier request is removed, so only the newest one can answer for
    // m_eventToDelete.
    if (m_confirmation)
        m_confirmation->deleteLater();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Xác nhận xóa sự kiện"), deleteMessage(event.name),
                                QMessageBox::NoButton, this);
    // The message contains the event's name. As plain text, a name with characters such as < or &
    // is shown literally and not read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed, and the QPointer m_confirmation then becomes null by
    // itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(StudioText::actionText(QStringLiteral("Xóa sự kiện & dữ liệu")), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Hủy"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so pressing Enter or Escape straight away
    // deletes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(remove, &QAbstractButton::clicked, this, &EventsView::confirmDelete);
    connect(cancel, &QAbstractButton::clicked, this, &EventsView::cancelDelete);
    m_confirmation = box;
    // open() returns at once, without waiting for an answer; the result arrives through the two
    // click handlers.
    box->open();
}

void EventsView::confirmDelete()
{
    if (m_eventToDelete) {
        // The id is copied out and the pending event cleared before the store is called, so code
        // that runs because of the deletion finds no delete waiting. A second call finds the
        // optional empty and deletes nothing.
        const QUuid id = m_eventToDelete->id;
        m_eventToDelete.reset();
        m_store.deleteEvent(id);
    }
    if (m_confirmation)
        m_confirmation->close();
}

void EventsView::cancelDelete()
{
    m_eventToDelete.reset();
    if (m_confirmation)
        m_confirmation->close();
}

void EventsView::chooseLocation()
{
    // A location chosen again is listed again (its folders may have changed meanwhile).
    m_storage.forget();
    Workspace::chooseInstantExportFolder(m_store);
    // Set here as well as in refresh(), so the box is right even when the choice leads to no
    // library change. With the same path, setPath() does nothing.
    m_ui.path->setPath(m_store.currentStorageURL(m_storage));
}

void EventsView::openPhotoFolder()
{
    m_store.openPhotoFolder(m_store.currentStorageURL());
    // Opening makes the event's folder in the photo location when it had none.
    m_storage.forget();
    m_ui.path->setPath(m_store.currentStorageURL(m_storage));
}

void EventsView::resetLocation()
{
    // An empty path stands for the default location. The path box and the reset button are not
    // touched here; they follow in refresh() after the library change.
    m_store.setEventSetting(&EventSettings::instantExportPath, QString());
}
