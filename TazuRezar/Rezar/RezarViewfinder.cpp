#include "Rezar/RezarViewfinder.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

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
    if (!m_live)
        return;
    const QPainterPath path = StudioPaint::continuousRect(QRectF(m_live->rect()), m_radius);
    m_live->setMask(QRegion(path.toFillPolygon().toPolygon()));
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
    if (m_outline > 0) {
        p.setPen(QPen(QColor(255, 255, 255, int(0.35 * 255)), m_outline));
        p.setBrush(Qt::NoBrush);
        p.drawPath(StudioPaint::continuousRect(area.adjusted(m_outline / 2, m_outline / 2, -m_outline / 2,
                                                             -m_outline / 2),
                                               m_radius));
    }
}

RezarLiveStandIn::RezarLiveStandIn(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *timer = new QTimer(this);
    timer->setInterval(1000 / 30);
    connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer->start();
}

void RezarLiveStandIn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x17, 0x21, 0x1C));
    RezarCamera *camera = m_model.camera();
    const QImage frame = camera ? camera->latestFrame() : QImage();
    if (frame.isNull())
        return;
    const QRectF area(rect());
    if (m_model.settings().mirror) {
        p.translate(area.width(), 0);
        p.scale(-1, 1);
    }
    p.drawImage(area, frame, fillSource(frame.size(), area.size()));
}
