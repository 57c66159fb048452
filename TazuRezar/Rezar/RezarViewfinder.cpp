#include "Rezar/RezarViewfinder.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace {

// The source rectangle of `image` that fills `target` (aspect kept, overflow cropped).
QRectF fillSource(const QSize &image, const QSizeF &target)
{
    if (image.isEmpty() || target.isEmpty())
        return {};
    const qreal scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

} // namespace

RezarViewfinder::RezarViewfinder(RezarViewModel &model, const RezarView::Parts &parts, qreal radius,
                                 qreal outlineWidth, QWidget *parent)
    : QWidget(parent), m_model(model), m_parts(parts), m_radius(radius), m_outline(outlineWidth)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&m_model.store(), &RezarStore::demoChanged, this, &RezarViewfinder::refresh);
    connect(&m_model, &RezarViewModel::shotChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

bool RezarViewfinder::showsDemo() const { return m_model.store().demo(); }

void RezarViewfinder::refresh()
{
    if (showsDemo()) {
        delete m_live;
        if (m_cap)
            m_cap->hide();
    } else if (!m_live && m_parts.liveViewfinder) {
        m_live = m_parts.liveViewfinder(m_model, this);
        m_live->setGeometry(rect());
        m_live->show();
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
        m_cap->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cap->installEventFilter(this);
    }
    m_cap->setGeometry(rect());
    m_cap->raise();
    m_cap->show();
}

bool RezarViewfinder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cap && event->type() == QEvent::Paint) {
        QPainter p(m_cap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(m_cap->rect());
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
        return true;
    }
    return QWidget::eventFilter(watched, event);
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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    const QPainterPath shape = StudioPaint::continuousRect(area, m_radius);
    if (showsDemo()) {
        const int shot = std::max(0, m_model.shot());
        if (m_demoShot != shot || m_demo.isNull()) {
            m_demo = Imaging::demoPhoto(shot);
            m_demoShot = shot;
        }
        p.save();
        p.setClipPath(shape);
        p.drawImage(area, m_demo, fillSource(m_demo.size(), area.size()));
        p.restore();
    }
    if (!m_live)
        paintOutline(p);
}

RezarLiveStandIn::RezarLiveStandIn(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *timer = new QTimer(this);
    timer->setInterval(1000 / 30);
    connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer->start();
}

void RezarLiveStandIn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    RezarCamera *camera = m_model.camera();
    const QImage frame = camera ? camera->latestFrame() : QImage();
    if (frame.isNull()) {
        p.fillRect(rect(), QColor(0x17, 0x21, 0x1C));
        return;
    }
    const QRectF area(rect());
    if (m_model.settings().mirror) {
        p.translate(area.width(), 0);
        p.scale(-1, 1);
    }
    p.drawImage(area, frame, fillSource(frame.size(), area.size()));
}
