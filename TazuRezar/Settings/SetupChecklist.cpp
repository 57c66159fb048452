/*
 * Builds three setup steps in a fixed order (album, frame, camera) once, in the constructor, from
 * the store and the camera state. The query methods then read only that list, so a later change in
 * the store shows only in a newly built checklist.
 */
#include "Settings/SetupChecklist.h"

// On a Nuvo gateway address only the slug counts: an album URL alone leaves the event unlinked.
// Elsewhere either one is enough. Both are trimmed, so a value of spaces counts as empty.
bool SetupChecklist::albumLinked(const RezarStore &store)
{
    const EventSettings &settings = store.currentEvent().settings;
    const bool slug = !settings.slug.trimmed().isEmpty();
    if (RezarStore::isNuvoGateway(settings.cloudURL))
        return slug;
    return slug || !settings.cloudAlbumURL.trimmed().isEmpty();
}

SetupChecklist::SetupChecklist(const RezarStore &store, const CameraReadiness &camera)
{
    const bool linked = albumLinked(store);
    const qsizetype frames = store.enabledFrames().size();
    const bool cameraDone = camera.connected || store.demo();

    Step album;
    album.id = 1;
    album.title = QStringLiteral("Dự án trên web");
    album.detail = linked ? RezarStore::masterAlbumURL(store.currentEvent())
                          : QStringLiteral("Chưa có album — ảnh chỉ nằm trên máy tính này và mã QR chưa dẫn về đâu");
    album.hint = QStringLiteral("tạo dự án cho buổi chụp này, hoặc mở dự án đã có sẵn trên tài khoản.");
    album.done = linked;
    album.page = RezarStore::Page::events;
    album.action = QStringLiteral("Mở Sự kiện");
    album.symbol = QStringLiteral("calendar");

    Step frame;
    frame.id = 2;
    frame.title = QStringLiteral("Khung ảnh cho khách chọn");
    frame.detail = frames > 0 ? QString::number(frames) + QStringLiteral(" khung đang bật")
                              : QStringLiteral("Chưa bật khung nào nên khách không có gì để chọn");
    frame.hint = QStringLiteral("bật ít nhất một khung ảnh cho buổi chụp này; không cần máy in để chụp.");
    frame.done = frames > 0;
    frame.page = RezarStore::Page::frames;
    frame.action = QStringLiteral("Mở Khung ảnh");
    frame.symbol = QStringLiteral("rectangle.on.rectangle");

    Step cam;
    cam.id = 3;
    cam.title = QStringLiteral("Máy ảnh");
    // The simulation is tested first, so while it is on, the status of a connected camera is not
    // shown.
    cam.detail = store.demo()       ? QStringLiteral("Đang dùng chế độ mô phỏng")
                 : camera.connected ? camera.status
                                    : QStringLiteral("Chưa thấy máy ảnh nào");
    cam.hint = QStringLiteral("cắm máy ảnh rồi nối, hoặc bật chế độ mô phỏng để thử trước.");
    cam.done = cameraDone;
    cam.page = RezarStore::Page::camera;
    cam.action = QStringLiteral("Mở Máy ảnh");
    cam.symbol = QStringLiteral("camera");

    // next() searches in this order, so a missing album is offered before a missing frame or
    // camera.
    m_steps = {album, frame, cam};
}

// With a linked album, no enabled frame and the simulation on, this gives 1.
int SetupChecklist::remaining() const
{
    int count = 0;
    for (const Step &step : m_steps)
        count += step.done ? 0 : 1;
    return count;
}

// Returns a copy of the first unfinished step, or nullopt exactly when remaining() is 0.
std::optional<SetupChecklist::Step> SetupChecklist::next() const
{
    for (const Step &step : m_steps) {
        if (!step.done)
            return step;
    }
    return std::nullopt;
}
