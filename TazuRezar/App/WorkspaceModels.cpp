/*
 * Turns the store and the camera state into plain values that the workspace can draw: a status
 * text with its colour, the sidebar groups, and the models of the Start and Overview pages. Both
 * page models take their progress from a SetupChecklist built on the spot, so their remaining
 * counts agree for the same input. The models only read the store; opening the booth is the one
 * operation here that changes it, by setting either the error or the open flag.
 */
#include "App/WorkspaceModels.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <array>

namespace Workspace {

// The order of the tests is the priority. Demo mode hides the real camera state, and a camera that
// is reconnecting shows the orange text even if connected is still true.
CameraStatus cameraStatus(bool demo, bool connecting, bool reconnecting, bool connected)
{
    if (demo)
        return {QStringLiteral("Đang mô phỏng"), Theme::accent()};
    if (connecting || reconnecting)
        return {QStringLiteral("Đang nối camera"), QColor(0xFF, 0x95, 0x00)};
    if (connected)
        return {QStringLiteral("Camera sẵn sàng"), Theme::green()};
    return {QStringLiteral("Chưa nối camera"), Theme::muted()};
}

CameraStatus cameraStatus(const RezarStore &store, const AppCamera &camera)
{
    return cameraStatus(store.demo(), camera.connecting(), camera.reconnecting(), camera.connected());
}

QString launchRefusal()
{
    return QStringLiteral("Bật ít nhất một khung ảnh và một chế độ chụp trước khi mở booth.");
}

bool launch(RezarStore &store)
{
    // Both lists must have an entry: three enabled frames with no capture mode are refused just
    // like no frames at all. Camera and album are not looked at here.
    if (store.enabledFrames().isEmpty() || store.currentEvent().settings.enabledModes.isEmpty()) {
        store.setError(launchRefusal());
        return false;
    }
    store.setRezarOpen(true);
    return true;
}

const QList<NavigationGroup> &navigationGroups()
{
    using P = RezarStore::Page;
    // Built on the first call and kept for the whole run, so callers may hold on to the returned
    // reference.
    static const QList<NavigationGroup> groups{
        {QStringLiteral("KHÔNG GIAN LÀM VIỆC"), {P::start, P::dashboard, P::events}},
        {QStringLiteral("THIẾT LẬP REZAR"), {P::camera, P::capture, P::frames, P::colors, P::screen, P::printers}},
        {QStringLiteral("THƯ VIỆN"), {P::album, P::sharing}},
    };
    return groups;
}

} // namespace Workspace

// The cards are not in checklist order: card 1 reads steps[0], card 2 (camera) reads steps[2] and
// card 3 (frames) reads steps[1]. These positions are fixed here, so reordering the steps in
// SetupChecklist means changing the indexes too.
StartHereModel StartHereModel::make(const RezarStore &store, const CameraReadiness &camera)
{
    const SetupChecklist checklist(store, camera);
    const QList<SetupChecklist::Step> &steps = checklist.steps();
    const QList<FrameTemplate> frames = store.enabledFrames();
    StartHereModel model;
    for (const FrameTemplate &frame : frames) {
        // A frame without a canvas cannot count as printing a QR code. One enabled frame that does
        // is enough, so the search stops there.
        if (frame.canvas && frame.canvas->hasQRLayer()) {
            model.qrOnPrint = true;
            break;
        }
    }
    const EventSettings &settings = store.currentEvent().settings;
    // Either way of delivery is enough: with the cloud off and local sharing on, the card already
    // shows as ready.
    model.deliveryReady = settings.cloudEnabled || settings.localSharingEnabled;
    model.deliveryPill = model.deliveryReady ? QStringLiteral("Đã có đường nhận ảnh") : QStringLiteral("Chưa có đường nhận ảnh");
    using A = Action;

    Step event;
    event.number = 1;
    event.title = QStringLiteral("Tạo sự kiện cho buổi chụp");
    event.done = steps[0].done;
    event.body = QStringLiteral("Mỗi buổi tiệc là một sự kiện riêng. App tự tạo một album trên web cho sự kiện đó — ảnh chụp xong "
                                "sẽ nằm ở đấy, và mã QR in trên tấm ảnh chính là đường dẫn tới đấy.");
    event.state = event.done ? QStringLiteral("Album: ") + RezarStore::masterAlbumURL(store.currentEvent())
                             : QStringLiteral("Chưa có album. Ảnh sẽ chỉ nằm trên máy tính này và khách quét mã không ra gì.");
    // The braces fill title, symbol, primary, enabled and action in that order. Without an album,
    // creating a project is the primary button; once the step is done, neither button is primary.
    if (event.done)
        event.buttons = {{QStringLiteral("Đổi sang dự án khác"), {}, false, true, A::switchProject},
                         {QStringLiteral("Xem trang sự kiện"), {}, false, true, A::eventsPage}};
    else
        event.buttons = {{QStringLiteral("Tạo dự án mới"), QStringLiteral("plus.circle.fill"), true, true, A::newEvent},
                         {QStringLiteral("Chọn dự án đã có"), {}, false, true, A::pickProject}};

    Step cam;
    cam.number = 2;
    cam.title = QStringLiteral("Cắm máy ảnh");
    cam.done = steps[2].done;
    cam.body = QStringLiteral("Cắm máy ảnh Sony vào cổng USB của máy tính rồi bấm nối ở trang Máy ảnh. Chưa có máy thật thì bật chế độ "
                              "mô phỏng để chạy thử cả quy trình.");
    cam.state = steps[2].detail;
    // The button stays primary until the step is done, and its title changes from opening the page
    // to viewing it.
    cam.buttons = {{cam.done ? QStringLiteral("Xem trang Máy ảnh") : QStringLiteral("Mở Máy ảnh"), QStringLiteral("camera"),
                    !cam.done, true, A::cameraPage}};

    Step frame;
    frame.number = 3;
    frame.title = QStringLiteral("Bật khung ảnh và in mã QR lên ảnh");
    // Stricter than the checklist step, which does not take qrOnPrint into account here.
    frame.done = steps[1].done && model.qrOnPrint;
    frame.body = QStringLiteral("Bật ít nhất một khung để khách có cái chọn. Muốn khách quét ảnh in rồi tải ảnh về điện thoại thì mở "
                                "khung đó bằng “Mở canvas thiết kế” và bật “In QR trên khung này”, kéo mã vào chỗ trống trên khung.");
    // Tests the checklist step and not frame.done, so the text can tell the two gaps apart. With 3
    // frames on and none with a QR code, the card is not done but its text still gives the 3
    // frames; with the step itself open, the checklist's own detail is shown.
    if (steps[1].done)
        frame.state = QString::number(frames.size())
                      + (model.qrOnPrint ? QStringLiteral(" khung đang bật, đã có khung in kèm mã QR")
                                         : QStringLiteral(" khung đang bật nhưng chưa khung nào in mã QR"));
    else
        frame.state = steps[1].detail;
    frame.buttons = {{frame.done ? QStringLiteral("Xem trang Khung ảnh") : QStringLiteral("Mở Khung ảnh"),
                      QStringLiteral("rectangle.on.rectangle"), !frame.done, true, A::framesPage}};

    Step open;
    open.number = 4;
    open.title = QStringLiteral("Mở booth đón khách");
    open.done = false;
    open.body = QStringLiteral("Xong ba bước trên là bấm nút này. Màn hình chuyển sang giao diện của khách; muốn quay lại trang quản "
                               "lý thì bấm thoát ở góc màn hình khách.");
    // Taken from the checklist and not from the done flags of the cards, so the extra QR condition
    // of card 3 is not added. At 0 the button below becomes enabled.
    const int remaining = checklist.remaining();
    open.state = remaining > 0 ? QStringLiteral("Còn ") + QString::number(remaining) + QStringLiteral(" việc ở trên chưa xong.")
                               : QStringLiteral("Đủ ba bước, mở booth được rồi.");
    open.buttons = {{QStringLiteral("Mở booth"), QStringLiteral("arrow.up.right"), true, remaining == 0, A::launch}};

    model.steps = {event, cam, frame, open};
    return model;
}

DashboardModel DashboardModel::make(const RezarStore &store, const CameraReadiness &camera)
{
    const SetupChecklist checklist(store, camera);
    const RezarEvent &event = store.currentEvent();
    using P = RezarStore::Page;
    DashboardModel model;
    model.eventName = event.name;
    model.remaining = checklist.remaining();
    model.allDone = model.remaining == 0;
    // The title is lowered because it continues a sentence after the colon. Without a next step,
    // the ready text is shown.
    if (const auto next = checklist.next())
        model.status = QStringLiteral("Còn ") + QString::number(model.remaining) + QStringLiteral(" việc trước khi mở booth: ")
                       + next->title.toLower() + QStringLiteral(".");
    else
        model.status = QStringLiteral("Chọn khung yêu thích, sẵn sàng đón những nụ cười.");
    // Opening the booth is the primary title only when nothing remains; before that it moves to
    // the ghost title and the primary one leads to the four steps.
    if (model.allDone) {
        model.primaryTitle = QStringLiteral("Bắt đầu đón khách");
        model.primarySymbol = QStringLiteral("arrow.up.right");
        model.ghostTitle = QStringLiteral("Thiết lập sự kiện");
    } else {
        model.primaryTitle = QStringLiteral("Xem bốn bước");
        model.primarySymbol = QStringLiteral("list.number");
        model.ghostTitle = QStringLiteral("Mở booth");
    }
    // The event's sessions are looked at in place (a copy of every record, sorted, would
    // cost a long history's start its time): their number, prints and links, and the three
    // newest in the album's order (newest first, equal times in stored order).
    qint64 count = 0;
    qint64 printJobs = 0;
    qint64 shared = 0;
    // Holds pointers into the store's own list, newest first, with only the first newestCount
    // entries set. They are copied into the model before this method returns.
    std::array<const SessionRecord *, 3> newest{};
    std::size_t newestCount = 0;
    for (const SessionRecord &record : store.library().sessions) {
        if (record.eventID != event.id)
            continue;
        ++count;
        printJobs += record.printJobs;
        shared += record.shareURL.has_value() ? 1 : 0;
        std::size_t at = 0;
        // Walks past records that are newer or equally old, which keeps equal times in stored
        // order. Times 10, 30, 20, 30 give [10], [30, 10], [30, 20, 10] and then [30, 30, 20],
        // with the second 30 behind the first.
        while (at < newestCount && !(record.createdAt > newest[at]->createdAt))
            ++at;
        // No newer place was found among three filled ones. The totals above have already counted
        // this record, so only the preview leaves it out.
        if (at == newest.size())
            continue;
        // The count grows before the shift, so the loop starts at the last used place; when all
        // three are filled, the oldest drops out.
        newestCount = std::min(newestCount + 1, newest.size());
        for (std::size_t i = newestCount - 1; i > at; --i)
            newest[i] = newest[i - 1];
        newest[at] = &record;
    }
    const auto help = [](P page) { return QStringLiteral("Mở ") + page.rawValue().toLower(); };
    model.metrics = {
        {QStringLiteral("Lượt chụp"), count, QStringLiteral("camera"), QStringLiteral("Trong sự kiện"), P::album, help(P::album)},
        {QStringLiteral("Lệnh in"), printJobs, QStringLiteral("printer"), QStringLiteral("Đã gửi đến máy in"), P::printers, help(P::printers)},
        {QStringLiteral("Đã chia sẻ"), shared, QStringLiteral("qrcode"), QStringLiteral("Có liên kết tải ảnh"), P::sharing, help(P::sharing)},
    };
    // The fourth metric depends on whether a paper count is known. A count of 12 asks to prepare
    // new paper and 13 reads as ready; with no count, the number of enabled frames takes its
    // place.
    if (const std::optional<qint64> paper = store.paperLeft())
        model.metrics.append({QStringLiteral("Giấy còn lại"), *paper, QStringLiteral("doc.on.doc"),
                              *paper < 13 ? QStringLiteral("Chuẩn bị thay giấy") : QStringLiteral("Sẵn sàng để in"), P::printers,
                              help(P::printers)});
    else
        model.metrics.append({QStringLiteral("Khung ảnh"), store.enabledFrames().size(), QStringLiteral("rectangle.on.rectangle"),
                              QStringLiteral("Đang sử dụng"), P::frames, help(P::frames)});
    for (const SetupChecklist::Step &step : checklist.steps())
        model.rows.append({step.title, step.detail, step.done, step.page});
    // This row and the next follow the checklist rows but are not added to model.remaining, so an
    // empty printer name shows as not ready without changing the status line.
    const QString printer = event.settings.primaryPrinter;
    model.rows.append({QStringLiteral("Máy in"), printer.isEmpty() ? QStringLiteral("Chọn máy in và kiểm tra khổ giấy") : printer,
                       !printer.isEmpty(), P::printers});
    model.rows.append({QStringLiteral("Lưu ảnh sự kiện"), QStringLiteral("Có khung và không khung, lưu riêng từng thư mục"), true,
                       P::sharing});
    for (std::size_t i = 0; i < newestCount; ++i)
        model.latest.append(*newest[i]);
    model.albumFooter = QString::number(count) + QStringLiteral(" lượt chụp trong sự kiện này");
    return model;
}
