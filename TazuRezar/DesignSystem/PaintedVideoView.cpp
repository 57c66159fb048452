#include "DesignSystem/PaintedVideoView.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

PaintedVideoView::PaintedVideoView(QColor background, QWidget *parent)
    : QWidget(parent), m_background(background), m_sink(new QVideoSink(this))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (m_background.alpha() == 255)
        setAttribute(Qt::WA_OpaquePaintEvent);
    // The sink may be fed from the media backend's threads; the frame is taken here.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PaintedVideoView::take);
}

void PaintedVideoView::setFrame(QImage still)
{
    m_frame = std::move(still);
    update();
}

void PaintedVideoView::take(const QVideoFrame &frame)
{
    if (!m_follows || !frame.isValid())
        return;
    QImage picture = frame.toImage();
    if (picture.isNull())
        return;
    m_frame = std::move(picture);
    update();
    Q_EMIT frameShown();
}

void PaintedVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background.alpha() > 0)
        p.fillRect(rect(), m_background);
    if (m_frame.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_frame);
}
