#include "DesignSystem/StudioPrintArtwork.h"

#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

QImage example(int templateIndex, std::initializer_list<int> shots)
{
    const QList<FrameTemplate> templates = FrameTemplate::defaults();
    QList<QImage> photos;
    for (int shot : shots)
        photos.append(Imaging::demoPhoto(shot));
    return Imaging::composite(templates[templateIndex], photos, {}, QStringLiteral("TAZU REZAR"), 0.3);
}

// One print in a frame `height` high (aspect kept), centred at `centre`, turned by
// `degrees` (positive clockwise) about its centre.
void drawTilted(QPainter &p, const QImage &print, QPointF centre, double height, double degrees)
{
    if (print.isNull() || print.height() <= 0)
        return;
    const double width = height * print.width() / print.height();
    p.save();
    p.translate(centre);
    p.rotate(degrees);
    p.drawImage(QRectF(-width / 2, -height / 2, width, height), print);
    p.restore();
}

// What assistive technology is told of the illustration: that it is not there. It carries
// no information, so it has no role, no name and is reported invisible.
class HiddenFromAccessibility : public QAccessibleWidget {
public:
    explicit HiddenFromAccessibility(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *accessibleArtwork(const QString &className, QObject *object)
{
    if (className == QLatin1String(StudioPrintArtwork::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new HiddenFromAccessibility(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

StudioPrintArtwork::StudioPrintArtwork(QWidget *parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleArtwork);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Decoration only: nothing to say to assistive technology, nothing to click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

const QList<QImage> &StudioPrintArtwork::examples()
{
    static const QList<QImage> prints{example(1, {1, 2, 0}), example(0, {0, 1, 3})};
    return prints;
}

double StudioPrintArtwork::side(QSizeF size)
{
    return std::min(size.width() * 0.95, size.height() * 0.83);
}

void StudioPrintArtwork::paint(QPainter &p, QSizeF size)
{
    const double s = side(size);
    if (!(s > 0))
        return;
    const QPointF centre(size.width() / 2, size.height() / 2);
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The glow and the ring, centred; larger than s, so they may reach past the frame.
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Theme::peach(), 0.1));
    p.drawEllipse(centre, 1.25 * s / 2, 1.25 * s / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::withOpacity(Qt::white, 0.1), 1));
    p.drawEllipse(centre, 1.55 * s / 2, 1.55 * s / 2);

    // The row: example 0 then example 1, overlapping by 0.08 × s.
    const QList<QImage> &prints = examples();
    const double h0 = 0.91 * s, h1 = s;
    const double w0 = prints[0].isNull() ? 0 : h0 * prints[0].width() / prints[0].height();
    const double w1 = prints[1].isNull() ? 0 : h1 * prints[1].width() / prints[1].height();
    const double left = centre.x() - (w0 + w1 - 0.08 * s) / 2;
    const QPointF c0(left + w0 / 2, centre.y() - 8);
    const QPointF c1(left + w0 - 0.08 * s + w1 / 2, centre.y() + 10);

    // The row casts one shadow: black at 0.23, blurred by 14, 12 below.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage row((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (!row.isNull()) {
        row.setDevicePixelRatio(dpr);
        row.fill(Qt::transparent);
        {
            QPainter rp(&row);
            rp.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            drawTilted(rp, prints[0], c0, h0, -13);
            drawTilted(rp, prints[1], c1, h1, 10);
        }
        QImage shadow = row.copy();
        {
            QPainter sp(&shadow);
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(shadow.rect(), Qt::black);
        }
        cv::Mat m(shadow.height(), shadow.width(), CV_8UC4, shadow.bits(), size_t(shadow.bytesPerLine()));
        cv::GaussianBlur(m, m, cv::Size(0, 0), 7 * dpr);
        p.setOpacity(0.23);
        p.drawImage(QPointF(0, 12), shadow);
        p.setOpacity(1);
        p.drawImage(QPointF(0, 0), row);
    }
    p.restore();
}

void StudioPrintArtwork::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, size());
}
