#include "DesignSystem/StudioPrintArtwork.h"

#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QTransform>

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

namespace {

// Where the parts of the illustration lie in a frame of `size`.
struct Layout {
    double s = 0;
    QPointF centre;
    double h0 = 0, h1 = 0, w0 = 0, w1 = 0;
    QPointF c0, c1;
};

constexpr double shadowBlur = 14, shadowDrop = 12;

Layout layoutFor(QSizeF size, const QList<QImage> &prints)
{
    Layout l;
    l.s = StudioPrintArtwork::side(size);
    l.centre = QPointF(size.width() / 2, size.height() / 2);
    // The row: example 0 then example 1, overlapping by 0.08 × s.
    l.h0 = 0.91 * l.s;
    l.h1 = l.s;
    l.w0 = prints[0].isNull() ? 0 : l.h0 * prints[0].width() / prints[0].height();
    l.w1 = prints[1].isNull() ? 0 : l.h1 * prints[1].width() / prints[1].height();
    const double left = l.centre.x() - (l.w0 + l.w1 - 0.08 * l.s) / 2;
    l.c0 = QPointF(left + l.w0 / 2, l.centre.y() - 8);
    l.c1 = QPointF(left + l.w0 - 0.08 * l.s + l.w1 / 2, l.centre.y() + 10);
    return l;
}

QRectF tiltedBounds(QPointF centre, double width, double height, double degrees)
{
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    return t.mapRect(QRectF(-width / 2, -height / 2, width, height));
}

} // namespace

int StudioPrintArtwork::overflow(QSizeF size)
{
    const Layout l = layoutFor(size, examples());
    if (!(l.s > 0))
        return 0;
    // The ring (1.55 × s across, 1 point wide) is the widest circle.
    const double ring = 1.55 * l.s / 2 + 1;
    QRectF reach(l.centre.x() - ring, l.centre.y() - ring, 2 * ring, 2 * ring);
    // The row's shadow: the tilted prints, dropped and blurred.
    const QRectF row = tiltedBounds(l.c0, l.w0, l.h0, -13).united(tiltedBounds(l.c1, l.w1, l.h1, 10));
    reach = reach.united(row.translated(0, shadowDrop).adjusted(-shadowBlur, -shadowBlur, shadowBlur, shadowBlur));
    const double past = std::max({-reach.left(), -reach.top(), reach.right() - size.width(),
                                  reach.bottom() - size.height(), 0.0});
    return int(std::ceil(past));
}

void StudioPrintArtwork::paint(QPainter &p, QSizeF size)
{
    const QList<QImage> &prints = examples();
    const Layout l = layoutFor(size, prints);
    const double s = l.s;
    if (!(s > 0))
        return;
    const QPointF centre = l.centre;
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The glow and the ring, centred; larger than s, so they may reach past the frame.
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Theme::peach(), 0.1));
    p.drawEllipse(centre, 1.25 * s / 2, 1.25 * s / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::withOpacity(Qt::white, 0.1), 1));
    p.drawEllipse(centre, 1.55 * s / 2, 1.55 * s / 2);

    // The row casts one shadow: black at 0.23, blurred by 14, 12 below. It is made on a
    // layer with room around the frame, so that it is not cut at the frame's edges either.
    const int margin = int(std::ceil(shadowBlur + shadowDrop)) + 2;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage row((QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * dpr).toSize(),
               QImage::Format_ARGB32_Premultiplied);
    if (!row.isNull()) {
        row.setDevicePixelRatio(dpr);
        row.fill(Qt::transparent);
        {
            QPainter rp(&row);
            rp.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            rp.translate(margin, margin);
            drawTilted(rp, prints[0], l.c0, l.h0, -13);
            drawTilted(rp, prints[1], l.c1, l.h1, 10);
        }
        QImage shadow = row.copy();
        {
            QPainter sp(&shadow);
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(shadow.rect(), Qt::black);
        }
        cv::Mat m(shadow.height(), shadow.width(), CV_8UC4, shadow.bits(), size_t(shadow.bytesPerLine()));
        cv::GaussianBlur(m, m, cv::Size(0, 0), shadowBlur / 2 * dpr);
        p.setOpacity(0.23);
        p.drawImage(QPointF(-margin, shadowDrop - margin), shadow);
        p.setOpacity(1);
        p.drawImage(QPointF(-margin, -margin), row);
    }
    p.restore();
}

QRectF StudioPrintArtwork::frame() const
{
    if (!m_frameWidget)
        return QRectF(rect());
    const QRect outer = rect();
    const QSize inner = m_frameWidget->size();
    return QRectF((outer.width() - inner.width()) / 2.0, (outer.height() - inner.height()) / 2.0, inner.width(),
                  inner.height());
}

void StudioPrintArtwork::follow(QWidget *frameWidget)
{
    if (m_frameWidget)
        m_frameWidget->removeEventFilter(this);
    m_frameWidget = frameWidget;
    if (!frameWidget || !frameWidget->parentWidget()) {
        m_frameWidget = nullptr; // a frame without a parent has nothing to draw past it on
        return;
    }
    if (parentWidget() != frameWidget->parentWidget())
        setParent(frameWidget->parentWidget());
    frameWidget->installEventFilter(this);
    place();
}

void StudioPrintArtwork::place()
{
    if (!m_frameWidget)
        return;
    const QRect frameGeometry = m_frameWidget->geometry();
    const int m = overflow(frameGeometry.size());
    setGeometry(frameGeometry.adjusted(-m, -m, m, m));
    stackUnder(m_frameWidget); // below it first, so that the next line lands right above it
    m_frameWidget->stackUnder(this);
    setVisible(m_frameWidget->isVisibleTo(parentWidget()));
    update();
}

bool StudioPrintArtwork::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frameWidget) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        case QEvent::ParentChange:
            follow(m_frameWidget);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StudioPrintArtwork::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF f = frame();
    p.translate(f.topLeft());
    paint(p, f.size());
}
