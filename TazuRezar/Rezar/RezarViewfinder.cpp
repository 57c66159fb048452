#include "Rezar/RezarViewfinder.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

// The model and the parts are kept as references, so both must outlive this widget; refresh()
// calls the parts' factory again each time demo mode ends.
RezarViewfinder::RezarViewfinder(RezarViewModel &model, const RezarView::Parts &parts, qreal radius,
                                 qreal outlineWidth, QWidget *parent)
    : QWidget(parent), m_model(model), m_parts(parts), m_radius(radius), m_outline(outlineWidth)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&m_model.store(), &RezarStore::demoChanged, this, &RezarViewfinder::refresh);
    connect(&m_model.captureRun(), &RezarCaptureRun::shotChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

bool RezarViewfinder::showsDemo() const { return m_model.store().demo(); }

void RezarViewfinder::refresh()
{
    if (showsDemo()) {
        // m_live is a QPointer, so it turns null on delete. That makes a repeated refresh in demo
        // mode harmless and lets the other branch build a new child later. The cap is only hidden,
        // because applyMask() can show it again.
        delete m_live;
        if (m_cap)
            m_cap->hide();
    } else if (!m_live && m_parts.liveViewfinder) {
        m_live = m_parts.liveViewfinder(m_model, this);
        // Sized here because the view may already have its final size, in which case no
        // resizeEvent would follow to do it.
        m_live->setGeometry(rect());
        m_live->show();
        // Must come after the child is created: a new child is stacked on top of its siblings, and
        // applyMask() raises the cap above it again.
        applyMask();
    }
    update();
}

void RezarViewfinder::resizeEvent(QResizeEvent *)
{
    if (m_live)
        m_live->setGeometry(rect());
    applyMask();
}

void RezarViewfinder::applyMask()
{
    // The live picture is a child the screen does not paint: its corners are covered by a
    // cap in the page colour (cheaper than a window mask, which cuts every blit into many
    // small rectangles), which also draws the outline.
    if (!m_live)
        return;
    if (!m_cap) {
        m_cap = new QWidget(this);
        // The cap covers the whole picture, so without this it would take the taps meant for the
        // live child.
        m_cap->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cap->installEventFilter(this);
    }
    m_cap->setGeometry(rect());
    m_cap->raise();
    m_cap->show();
}

bool RezarViewfinder::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the plain QWidget's own paint handling does not run
    // for the cap.
    if (watched == m_cap && event->type() == QEvent::Paint) {
        paintCap(static_cast<QPaintEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RezarViewfinder::paintCap(QPaintEvent *event)
{
    const QRect bounds = m_cap->rect();
    if (bounds.isEmpty())
        return;
    const qreal ratio = m_cap->devicePixelRatioF();
    const QSize pixels = (QSizeF(bounds.size()) * ratio).toSize();
    // The image depends on size and pixel ratio; radius and outline are set once in the
    // constructor and need no check. For example, 400 x 300 at ratio 1.5 needs 600 x 450 pixels.
    if (m_capImage.size() != pixels || m_capImage.devicePixelRatio() != ratio) {
        m_capImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is opened, so the drawing below works in the widget's units and
        // not in image pixels.
        m_capImage.setDevicePixelRatio(ratio);
        m_capImage.fill(Qt::transparent);
        QPainter p(&m_capImage);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(bounds);
        // The window less the rounded picture, by the even-odd rule (no path arithmetic).
        QPainterPath corners;
        corners.setFillRule(Qt::OddEvenFill);
        corners.addRect(area);
        corners.addPath(StudioPaint::continuousRect(area, m_radius));
        // Only the four corner squares are touched.
        const qreal r = m_radius + 1;
        for (const QRectF &corner : {QRectF(0, 0, r, r), QRectF(area.width() - r, 0, r, r),
                                     QRectF(0, area.height() - r, r, r), QRectF(area.width() - r, area.height() - r, r, r)}) {
            p.save();
            p.setClipRect(corner);
            p.fillPath(corners, Theme::background());
            p.restore();
        }
        paintOutline(p);
        // Everything drawn lies in the corner squares (the eased corners reach about 1.53
        // radii along each edge) and in thin strips along the edges under the outline.
        const int w = bounds.width(), h = bounds.height();
        // With radius 24 and outline 1 the corner is ceil(39.4) + 2 = 42 and the edge strip
        // ceil(1) + 2 = 3. The limits w and h keep the pieces inside a very small cap.
        const int corner = std::min({int(std::ceil(m_radius * 1.6 + m_outline)) + 2, w, h});
        const int edge = std::min({int(std::ceil(m_outline)) + 2, w, h});
        m_capRegion = QRegion();
        for (const QRect &piece : {QRect(0, 0, corner, corner), QRect(w - corner, 0, corner, corner),
                                   QRect(0, h - corner, corner, corner), QRect(w - corner, h - corner, corner, corner),
                                   QRect(0, 0, w, edge), QRect(0, h - edge, w, edge), QRect(0, 0, edge, h),
                                   QRect(w - edge, 0, edge, h)})
            m_capRegion += piece;
    }
    QPainter p(m_cap);
    // The target is in widget units but the source rectangle is in image pixels, hence the ratio.
    // At ratio 2 a 42-wide piece at x = 358 is read from x = 716, 84 pixels wide.
    for (const QRect &piece : event->region() & m_capRegion)
        p.drawImage(piece, m_capImage, QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio));
}

void RezarViewfinder::paintOutline(QPainter &p) const
{
    if (m_outline <= 0)
        return;
    const QRectF area(rect());
    p.setPen(QPen(QColor(255, 255, 255, int(0.35 * 255)), m_outline));
    p.setBrush(Qt::NoBrush);
    p.drawPath(StudioPaint::continuousRect(area.adjusted(m_outline / 2, m_outline / 2, -m_outline / 2, -m_outline / 2),
                                           m_radius));
}

void RezarViewfinder::paintEvent(QPaintEvent *)
{
    // The live picture and its cap cover the view.
    if (m_live && !showsDemo())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    const QPainterPath shape = StudioPaint::continuousRect(area, m_radius);
    if (showsDemo()) {
        // A negative shot number, as between runs, shows photo 0. m_demoShot starts at -1 and so
        // never matches at first, which makes the first paint load a photo; later paints reuse it
        // until the shot changes.
        const int shot = std::max(0, m_model.captureRun().shot());
        if (m_demoShot != shot || m_demo.isNull()) {
            m_demo = Imaging::demoPhoto(shot);
            m_demoShot = shot;
        }
        p.save();
        p.setClipPath(shape);
        p.drawImage(area, m_demo, FittedFrame::fillSource(QSizeF(m_demo.size()), area.size()));
        p.restore();
    }
    // With a live child the cap draws the outline, so it is drawn here only when there is none.
    if (!m_live)
        paintOutline(p);
}

RezarLiveStandIn::RezarLiveStandIn(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    // Qt does not clear the background first, so paintEvent must fill the rectangle itself when no
    // frame gets painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *timer = new QTimer(this);
    // Whole-number division gives 33 ms, about 30 repaints a second, whether or not a new frame
    // has arrived.
    timer->setInterval(1000 / 30);
    connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer->start();
}

void RezarLiveStandIn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    RezarCamera *camera = m_model.camera();
    // Without a camera an empty image is passed on; when paint() reports that it drew nothing, a
    // plain dark fill takes its place.
    if (!m_fitted.paint(p, rect(), camera ? camera->latestFrame() : QImage(), m_model.settings().mirror))
        p.fillRect(rect(), QColor(0x17, 0x21, 0x1C));
}
