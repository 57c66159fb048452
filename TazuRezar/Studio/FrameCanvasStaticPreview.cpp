/*
 * Shows the canvas as a fixed picture fitted into the widget. A resize works out the page's size
 * in device pixels and, if that is new, hands a drawing task to the job; the job's ready signal
 * then asks for a repaint. Painting only uses the image the job holds, so it does not composite
 * anything itself.
 */
#include "Studio/FrameCanvasStaticPreview.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Studio/FramePictureJobs.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

FrameCanvasStaticPreview::FrameCanvasStaticPreview(const FrameCanvasHostInputs &inputs, QWidget *parent)
    : QWidget(parent), m_inputs(inputs), m_job(new FramePictureJob(this))
{
    setObjectName(QStringLiteral("frames.layer.design"));
    setMinimumSize(200, 200);
    connect(m_job, &FramePictureJob::ready, this, qOverload<>(&QWidget::update));
}

bool FrameCanvasStaticPreview::drawing() const
{
    return m_job->busy();
}

QRectF FrameCanvasStaticPreview::pageRect() const
{
    const QRectF room = QRectF(rect()).adjusted(16, 16, -16, -16);
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    // Zero, negative, infinite and NaN ratios fall back to a square page.
    const double aspect = m_inputs.paperAspect > 0 && std::isfinite(m_inputs.paperAspect) ? m_inputs.paperAspect : 1;
    double w = room.width(), h = w / aspect;
    // A 632 × 332 widget leaves room for 600 × 300. At 2:3 the full width would need a height of
    // 900, so the height becomes 300 and the width 200.
    if (h > room.height()) {
        h = room.height();
        w = h * aspect;
    }
    return QRectF(room.center().x() - w / 2, room.center().y() - h / 2, w, h);
}

void FrameCanvasStaticPreview::resizeEvent(QResizeEvent *)
{
    redraw();
}

void FrameCanvasStaticPreview::redraw()
{
    const QRectF page = pageRect();
    const QSize size(int(page.width() * devicePixelRatioF()), int(page.height() * devicePixelRatioF()));
    if (size.isEmpty() || size == m_drawnFor)
        return;
    // Recorded at request time, so another resize to the same size does not ask again.
    m_drawnFor = size;
    // Read here and captured by value, so the task touches neither the binding nor the widget.
    const FrameCanvas canvas = m_inputs.canvas.get();
    // A page 600 pixels wide for paper of 1200 gives 0.5.
    const double scale = m_inputs.paperPixels.width() > 0 ? double(size.width()) / m_inputs.paperPixels.width() : 1;
    m_job->request([canvas, size, scale] {
        // Text layers show the event-name token as written.
        return Imaging::compositeCanvas(FrameTemplate(), canvas, {}, {}, size.width(), size.height(), scale,
                                        std::nullopt, QStringLiteral("{{ten_su_kien}}"));
    });
}

void FrameCanvasStaticPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(StudioPaint::continuousRect(rect(), 14), Theme::withOpacity(Theme::line(), 0.35));
    const QRectF page = pageRect();
    if (page.isEmpty())
        return;
    const QImage &image = m_job->image();
    if (image.isNull())
        painter.fillRect(page, Theme::panel());
    else
        painter.drawImage(page, image);
    painter.setPen(QPen(Theme::line(), 1));
    painter.drawRect(page);
}
