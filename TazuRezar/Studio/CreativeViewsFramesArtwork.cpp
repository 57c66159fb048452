// Frame artwork entering the current event: importing a design (transparent windows, or
// windows painted in the key colour), re-detecting the windows of an existing template,
// and undoing that re-detection. Decoding, detection and writing the overlay PNG run on a
// worker; the result is applied on the GUI thread only while the same event (and, for a
// re-detection, the same template) is still shown.

#include "Studio/CreativeViewsFrames.h"

#include "Imaging/Imaging.h"
#include "Imaging/ImagingPictures.h"
#include "RezarCore/ModelsCore.h"
#include "Store/RezarStore.h"
#include "Store/StoreFiles.h"

#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

// Handed to readPicture() as its pixel limit; the message below names the same 40 megapixels, so
// the two change together.
constexpr qint64 largestDesignPixels = 40'000'000;
const QString designTooLarge = QStringLiteral("Thiết kế quá lớn. Hãy xuất dưới 40 megapixel.");

// What the worker found in a design.
struct Detected {
    // When set, both callers show it and use none of the other fields, which may be partly filled
    // by then.
    std::optional<QString> error;
    Imaging::FrameAnalysis analysis;
    QSize size;
    std::optional<QString> writtenOverlay;   // the key-cleared PNG, when one was written
};

// Reads and analyses the design at `path`; writes the key-cleared overlay to
// `overlayTarget` when the windows came from the key colour. Any thread.
Detected detect(const QString &path, int tolerance, const QString &unreadable, const QString &overlayTarget,
                bool needSlots)
{
    Detected out;
    bool tooLarge = false;
    const QImage design = Imaging::readPicture(path, largestDesignPixels, &tooLarge);
    // Checked before the null test so that an oversized design gets its own message instead of the
    // one for unreadable files.
    if (tooLarge) {
        out.error = designTooLarge;
        return out;
    }
    if (design.isNull()) {
        out.error = unreadable;
        return out;
    }
    // Turns an exception from detection or saving into an error text, so the GUI thread deals with
    // it like any other failed result.
    try {
        out.analysis = Imaging::detectFrame(design, tolerance);
        out.size = design.size();
        // redetect() asks for this so that an empty result cannot wipe the existing layout; an
        // import accepts a design without slots. Returning here, before the save, leaves no PNG
        // behind.
        if (needSlots && out.analysis.slots.isEmpty()) {
            out.error = QStringLiteral("Chưa tìm thấy ô ảnh. Bố cục hiện tại được giữ nguyên. Cần PNG có vùng trong "
                                       "suốt hoặc màu ô #D3FFFF.");
            return out;
        }
        // A design that is already transparent, or in which nothing was found, gets no new file;
        // the callers then use the design itself as the overlay.
        if (!out.analysis.alreadyTransparent && !out.analysis.slots.isEmpty()) {
            StoreFiles::makeFolder(QFileInfo(overlayTarget).absolutePath());
            Imaging::savePNG(out.analysis.image, overlayTarget);
            out.writtenOverlay = overlayTarget;
        }
        // The overlay the page draws next is the one decoded here: handed to the picture
        // source under its file, so the first preview and thumbnail decode nothing.
        if (out.writtenOverlay)
            Imaging::PictureSource::shared().offer(overlayTarget, out.analysis.image);
        else
            Imaging::PictureSource::shared().offer(path, design);
    } catch (const std::exception &e) {
        out.error = StoreFiles::describe(e);
    }
    return out;
}

QString uuidName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

QString orientationText(bool landscape)
{
    return landscape ? QStringLiteral("khổ ngang") : QStringLiteral("khổ dọc");
}

} // namespace

// Compares shapes only, as short side over long side, so 1200 × 1800 and 1800 × 1200 both have
// ratio 0.667 and get the same paper. The paper with the smallest gap wins, and on a tie the
// earlier one in allCases() stays.
FramesViewModel::PaperChoice FramesViewModel::choosePaper(int width, int height, const QList<Paper> &printerPapers)
{
    const double w = width;
    // A height of 0 counts as 1, which keeps the division below from having a zero divisor.
    const double h = std::max(height, 1);
    const double shortSide = std::min(w, h), longSide = std::max(w, h);
    const double ratio = shortSide / longSide;
    Paper best = Paper::postcard;
    double bestGap = 999;
    for (const Paper paper : Paper::allCases()) {
        if (paper == Paper::custom)
            continue;
        // These three are considered only when the primary printer lists them; with an empty list
        // they are never chosen.
        const bool gated = paper == Paper::card54x86 || paper == Paper::photo89x119 || paper == Paper::postcard100x148;
        if (gated && !printerPapers.contains(paper))
            continue;
        const double gap = std::abs(double(paper.width()) / double(paper.height()) - ratio);
        if (gap < bestGap) {
            best = paper;
            bestGap = gap;
        }
    }
    // Landscape needs a width more than 5% above the height: 1040 × 1000 stays portrait, 1800 ×
    // 1200 does not.
    PaperChoice choice{best, std::nullopt, std::nullopt, w > 1.05 * h};
    // No paper comes close enough in shape, so the size is taken from the pixels at 300 per inch:
    // 1500 × 1500 would give 127 × 127 mm. The short side is always stored as the width; the
    // orientation is carried by isLandscape alone.
    if (bestGap > 0.08) {
        choice.paper = Paper::custom;
        choice.customWidthMm = shortSide / 300 * 25.4;
        choice.customHeightMm = longSide / 300 * 25.4;
    }
    return choice;
}

QCoro::Task<> FramesViewModel::importDesign()
{
    if (m_busy)
        co_return;
    // The design is copied on the store's worker; nothing else starts on the page meanwhile.
    QPointer<FramesViewModel> self(this);
    setBusy(true);
    const std::optional<QString> copied = co_await m_store.importImage();
    // The model may have been destroyed while the coroutine was suspended, so no member, not even
    // m_store, may be touched before this test.
    if (!self)
        co_return;
    // Must come before the next call, since importDesign(path) returns at once while the model is
    // busy.
    setBusy(false);
    if (copied)
        co_await importDesign(*copied);
}

// The path is taken by value because the coroutine outlives the caller's expression. For the same
// reason the event's id and the printer's papers are copied before the wait; the event pointer is
// not used after it.
QCoro::Task<> FramesViewModel::importDesign(QString path)
{
    const RezarEvent *event = m_store.library().events.isEmpty() ? nullptr : &m_store.currentEvent();
    if (m_busy || !event)
        co_return;
    const QUuid eventID = event->id;
    const QList<Paper> printerPapers = primaryCatalog().papers();
    const QUuid id = QUuid::createUuid();
    const QString overlayTarget = QDir(m_store.root()).filePath(QStringLiteral("Assets/") + uuidName(id));
    // The fraction is cut off, so a tolerance of 35.9 detects with 35.
    const int tolerance = int(std::trunc(m_tolerance));

    setBusy(true);
    QPointer<FramesViewModel> self(this);
    QFuture<Detected> work = QtConcurrent::run(
        [path, tolerance, overlayTarget] { return detect(path, tolerance, QStringLiteral("Không đọc được ảnh."), overlayTarget, false); });
    const Detected found = co_await work;
    if (!self)
        co_return;
    // Cleared ahead of the checks below, so that each early exit leaves the page usable.
    setBusy(false);
    if (m_store.library().events.isEmpty() || m_store.currentEvent().id != eventID)
        co_return;   // another event was opened meanwhile
    if (found.error) {
        m_store.setError(*found.error);
        co_return;
    }

    const PaperChoice paper = choosePaper(found.size.width(), found.size.height(), printerPapers);
    FrameTemplate frame(QStringLiteral("Khung nhập %1").arg(m_store.currentEvent().templates.size() + 1), paper.paper,
                        paper.isLandscape, paper.customWidthMm, paper.customHeightMm, QStringLiteral("F3EDE2"),
                        QStringLiteral("292C28"), QStringLiteral("a moment to keep."), found.analysis.slots);
    // The same id already names the key-cleared PNG, so the overlay file carries its template's
    // id.
    frame.id = id;
    // Keeps the design as imported even when the overlay is a key-cleared copy; redetect() reads
    // this one first, with its key-coloured windows still in place.
    frame.sourceImagePath = path;
    frame.overlayPath = found.writtenOverlay.value_or(path);
    // A template without slots starts switched off, as it has nowhere to put a photo.
    frame.enabled = !found.analysis.slots.isEmpty();
    addTemplate(frame);
    // addTemplate() leaves these three as they were, so the values of the previously shown
    // template are cleared here and announced again.
    m_slotIndex = 0;
    m_undoDetection.reset();
    m_dragStart.reset();
    Q_EMIT stateChanged();

    const QString where = QStringLiteral("%1, %2").arg(frame.effectiveTitle(), orientationText(frame.isLandscape));
    if (frame.slots.isEmpty())
        m_store.setNotice(QStringLiteral("Đã nhập thiết kế (%1), chưa tìm thấy ô ảnh. Thêm ô bằng nút + rồi bật khi "
                                         "hoàn tất.")
                              .arg(where));
    else
        m_store.setNotice(QStringLiteral("Đã nhận diện %1 ô ảnh (%2) từ %3.")
                              .arg(frame.slots.size())
                              .arg(where,
                                   found.analysis.alreadyTransparent ? QStringLiteral("vùng trong suốt PNG")
                                                                     : QStringLiteral("màu Canva")));
}

QCoro::Task<> FramesViewModel::redetect()
{
    if (m_busy || !hasFrame())
        co_return;
    const FrameTemplate before = frame();
    const QUuid eventID = m_store.currentEvent().id;
    const QString unreadable = QStringLiteral("Không tìm thấy ảnh nguồn của khung. Hãy nhập lại file thiết kế.");
    // The imported design is preferred and the overlay is the fallback; an empty path counts the
    // same as an unset one.
    QString path = before.sourceImagePath.value_or(QString());
    if (path.isEmpty())
        path = before.overlayPath.value_or(QString());
    if (path.isEmpty()) {
        m_store.setError(unreadable);
        co_return;
    }
    // A fresh name for each run, so the overlay in use is not overwritten and undoRedetect() can
    // return to it.
    const QString overlayTarget =
        QDir(m_store.root()).filePath(QStringLiteral("Assets/") + uuidName(QUuid::createUuid()));
    const int tolerance = int(std::trunc(m_tolerance));

    setBusy(true);
    QPointer<FramesViewModel> self(this);
    QFuture<Detected> work = QtConcurrent::run(
        [path, tolerance, unreadable, overlayTarget] { return detect(path, tolerance, unreadable, overlayTarget, true); });
    const Detected found = co_await work;
    if (!self)
        co_return;
    setBusy(false);
    // The result belongs to the template it was asked for, in the same event.
    if (m_store.library().events.isEmpty() || m_store.currentEvent().id != eventID || !hasFrame()
        || frame().id != before.id)
        co_return;
    if (found.error) {
        m_store.setError(*found.error);
        co_return;
    }
    // Read again rather than reusing `before`, so that edits stored while the worker ran are part
    // of what undo restores.
    const FrameTemplate previous = frame();
    // Replaces the classic slots and the overlay only; paper, caption, sourceImagePath and any
    // canvas stay. Without a newly written PNG, the file that was analysed becomes the overlay.
    write([&](FrameTemplate &t) {
        t.slots = found.analysis.slots;
        t.overlayPath = found.writtenOverlay.value_or(path);
    });
    // Overwrites an earlier copy, so a second detection can be undone only to the state just
    // before it.
    m_undoDetection = previous;
    m_slotIndex = 0;
    Q_EMIT stateChanged();
    m_store.setNotice(QStringLiteral("Đã dò lại %1 ô ảnh; giữ nguyên họa tiết overlay. Có thể hoàn tác nhận diện.")
                          .arg(found.analysis.slots.size()));
}

bool FramesViewModel::canUndoDetection() const
{
    // The id check matters after duplicate(), which selects the copy but keeps the undo state of
    // its source.
    return m_undoDetection && hasFrame() && m_undoDetection->id == frame().id;
}

void FramesViewModel::undoRedetect()
{
    if (!canUndoDetection() || m_busy)
        return;
    const FrameTemplate previous = *m_undoDetection;
    // Puts back the whole template, not just slots and overlay, so other edits made since the
    // detection are undone too. The id is the same, so the selection holds.
    write([&](FrameTemplate &t) { t = previous; });
    m_slotIndex = 0;
    m_undoDetection.reset();
    Q_EMIT stateChanged();
}
