/*
 * Shows live camera pictures in widgets, filling each view and flipping it on request.
 * CameraSurface picks the child view from the camera's source and the colour preset, and builds a
 * new one whenever that choice changes. A CameraPreview reads the newest frame from the service at
 * each repaint, while a FilteredCameraPreview keeps the last frame pushed to its handler. Both
 * paint through their own FittedFrame, which caches the scaled picture. The surface's show and
 * hide events hand its preset to the service and give it back under one owner id.
 */
#include "CameraViews/CameraPreview.h"

#include "Camera/CameraService.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// --- FittedFrame ---------------------------------------------------------------------------------

QRectF FittedFrame::fillSource(const QSizeF &image, const QSizeF &target)
{
    // An empty size would make the divisions below divide by zero.
    if (image.isEmpty() || target.isEmpty())
        return {};
    // The larger ratio makes both sides cover the target. For a 1920 × 1080 image and an 800 × 800
    // target the ratios are 0.417 and 0.741; dividing 800 by the second gives a 1080 × 1080
    // source, starting at x = 420, y = 0.
    const qreal scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

bool FittedFrame::paint(QPainter &painter, const QRect &rect, const QImage &frame, bool mirrored)
{
    if (frame.isNull() || rect.isEmpty())
        return false;
    // The cache is kept in device pixels, so a view on a high-density screen is scaled once to its
    // real resolution.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(rect.size()) * ratio).toSize();
    // The cache key names the image's content without comparing pixels; a new size, pixel ratio,
    // frame or flip each forces a refit.
    if (m_fitted.size() != pixels || m_fitted.devicePixelRatio() != ratio || m_frameKey != frame.cacheKey()
        || m_mirrored != mirrored) {
        if (m_fitted.size() != pixels)
            m_fitted = QImage(pixels, QImage::Format_RGB32);
        // With a ratio of 1 the painter's units are the image's own pixels, as the target
        // rectangle below assumes. The real ratio is put back after the inner block has ended the
        // painter, so the picture then covers `rect` in logical units.
        m_fitted.setDevicePixelRatio(1);
        {
            QPainter fit(&m_fitted);
            fit.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
            // Source mode overwrites the old picture, or the uninitialised pixels of a new one,
            // instead of blending with them.
            fit.setCompositionMode(QPainter::CompositionMode_Source);
            if (mirrored) {
                // Together these map x to width − x: in an 800 pixel wide picture, x = 200 lands
                // on 600.
                fit.translate(pixels.width(), 0);
                fit.scale(-1, 1);
            }
            fit.drawImage(QRectF(QPointF(), QSizeF(pixels)), frame, fillSource(QSizeF(frame.size()), QSizeF(pixels)));
        }
        m_fitted.setDevicePixelRatio(ratio);
        m_frameKey = frame.cacheKey();
        m_mirrored = mirrored;
    }
    painter.drawImage(rect.topLeft(), m_fitted);
    return true;
}


// --- CameraPreview -------------------------------------------------------------------------------

CameraPreview::CameraPreview(CameraService *camera, bool mirrored, QWidget *parent)
    : QWidget(parent), m_camera(camera), m_mirrored(mirrored)
{
    if (!camera)
        return;
    // Once a frame has come the picture covers the whole view (the controller keeps its
    // newest frame), so nothing behind it is painted again with each frame.
    setAttribute(Qt::WA_OpaquePaintEvent, !camera->latestFrame().isNull());
    // Passing `this` as context ends the connection with the view. No frame is stored here;
    // paintEvent fetches the newest one, so several signals before a repaint cost one fit.
    connect(camera, &CameraService::webcamFrameChanged, this, [this] {
        setAttribute(Qt::WA_OpaquePaintEvent);
        update();
    });
}

void CameraPreview::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a frame the surface behind shows through (unless the view was already marked
    // covered: then it is black, as the webcam's surface is).
    if (!m_fitted.paint(painter, rect(), m_camera ? m_camera->latestFrame() : QImage(), m_mirrored)
        && testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), Qt::black);
}

// --- FilteredCameraPreview ------------------------------------------------------------------------

FilteredCameraPreview::FilteredCameraPreview(CameraService *camera, bool mirrored, QWidget *parent)
    : QWidget(parent), m_camera(camera), m_mirrored(mirrored)
{
    if (!camera)
        return;
    // A Sony source may already hold a frame, which is shown at once instead of waiting for the
    // next one.
    if (camera->source() != CameraService::Source::webcam)
        showFrame(camera->sonyFrame());
    // The handler is stored in the service, so it holds a guarded pointer that turns null when the
    // view is destroyed.
    QPointer<FilteredCameraPreview> self(this);
    camera->setPreviewHandler(
        [self](const QImage &image) {
            if (self)
                self->showFrame(image);
        },
        m_id);
}

void FilteredCameraPreview::showFrame(const QImage &frame)
{
    m_frame = frame;
    // A frame covers the whole view; without one the surface behind shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_frame.isNull());
    update();
}

FilteredCameraPreview::~FilteredCameraPreview()
{
    // Withdraws the handler under the id it was registered with. The guarded pointer is null if
    // the service went first.
    if (m_camera)
        m_camera->setPreviewHandler(nullptr, m_id);
}

void FilteredCameraPreview::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void FilteredCameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_fitted.paint(painter, rect(), m_frame, m_mirrored);
}

// --- CameraSurface --------------------------------------------------------------------------------

CameraSurface::CameraSurface(CameraService *camera, bool mirrored, std::optional<ColorPreset> preset, QWidget *parent)
    : QWidget(parent), m_camera(camera), m_mirrored(mirrored), m_preset(std::move(preset))
{
    m_overlay = new QWidget(this);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(m_overlay);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(16);
    layout->addStretch();
    auto *symbol = new QLabel(StudioSymbols::glyph(u"camera"), m_overlay);
    symbol->setFont(StudioSymbols::font(StudioSymbols::pixelSizeForText(26)));
    symbol->setAlignment(Qt::AlignCenter);
    m_overlayText = new QLabel(m_overlay);
    // Status text is shown literally, even if it contains something that looks like markup.
    m_overlayText->setTextFormat(Qt::PlainText);
    m_overlayText->setFont(StudioFont::system(10));
    m_overlayText->setAlignment(Qt::AlignCenter);
    m_overlayText->setWordWrap(true);
    for (QLabel *label : {symbol, m_overlayText}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        layout->addWidget(label);
    }
    layout->addStretch();

    if (camera) {
        connect(camera, &CameraService::sourceChanged, this, &CameraSurface::rebuild);
        connect(camera, &CameraService::sonyHasPreviewChanged, this, &CameraSurface::rebuild);
        connect(camera, &CameraService::sonyPreviewStatusChanged, this, &CameraSurface::rebuild);
    }
    // Builds the first view: m_shown is still empty, which differs from any wanted content.
    rebuild();
}

CameraSurface::Content CameraSurface::wantedContent() const
{
    // The source is decided before the preset, so a Sony camera gives `sony` whatever the look. A
    // webcam gives `filtered` only with a preset that changes the live preview.
    if (m_camera && m_camera->source() != CameraService::Source::webcam)
        return Content::sony;
    return m_preset && m_preset->changesLivePreview() ? Content::filtered : Content::webcam;
}

bool CameraSurface::waitingOverlayShown() const
{
    // isHidden() reads the overlay's own flag, so the answer holds even while the surface itself
    // is not on screen.
    return !m_overlay->isHidden();
}

void CameraSurface::rebuild()
{
    const Content wanted = wantedContent();
    if (m_shown != wanted) {
        // The old view goes first, so its destructor withdraws its handler before the new view
        // registers one. Going from `filtered` to `sony` also builds a new view, although the
        // class is the same.
        delete m_content;
        if (wanted == Content::webcam)
            m_content = new CameraPreview(m_camera, m_mirrored, this);
        else
            m_content = new FilteredCameraPreview(m_camera, m_mirrored, this);
        // A child added to a parent already on screen stays hidden until shown.
        m_content->show();
        m_shown = wanted;
    }
    const bool waiting = wanted == Content::sony && m_camera && !m_camera->sonyHasPreview();
    m_overlay->setVisible(waiting);
    if (waiting) {
        // A camera without a frame shows no stale picture behind the overlay.
        if (auto *filtered = qobject_cast<FilteredCameraPreview *>(m_content))
            filtered->clearFrame();
        const QString status = m_camera->sonyPreviewStatus();
        m_overlayText->setText(status.isEmpty() ? QStringLiteral("Đang chờ live view Sony…") : status);
    }
    layoutChildren();
    // A newly made view lies on top of its siblings and would cover the overlay.
    m_overlay->raise();
    update();
}

void CameraSurface::layoutChildren()
{
    if (m_content)
        m_content->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

void CameraSurface::setMirrored(bool mirrored)
{
    // Kept for the next view rebuild() makes; the casts below pass it to the current one.
    m_mirrored = mirrored;
    if (auto *plain = qobject_cast<CameraPreview *>(m_content))
        plain->setMirrored(mirrored);
    else if (auto *filtered = qobject_cast<FilteredCameraPreview *>(m_content))
        filtered->setMirrored(mirrored);
}

void CameraSurface::setPreset(const std::optional<ColorPreset> &preset)
{
    if (preset == m_preset)
        return;
    m_preset = preset;
    // A hidden surface only remembers the preset; showEvent hands it over later.
    if (m_camera && isVisible())
        m_camera->setLivePreset(preset, m_owner, false);
    // The new preset may call for the other webcam view, for example from `webcam` to `filtered`.
    rebuild();
}

void CameraSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_camera)
        m_camera->setLivePreset(m_preset, m_owner, true);
}

void CameraSurface::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_camera)
        m_camera->releaseLivePreset(m_owner);
}

void CameraSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CameraSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Seen wherever the child view paints nothing, such as before its first frame.
    painter.fillRect(rect(), wantedContent() == Content::sony ? Theme::ink() : QColor(Qt::black));
}
