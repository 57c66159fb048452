#include "DesignSystem/StudioDesignPainting.h"

#include "DesignSystem/StudioDesignSymbols.h"

#include <QCache>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace StudioPaint {

namespace {

// The continuous corner, described in units of the radius from the corner point, for the
// top-right corner going clockwise (from the top edge to the right edge).
struct CornerCurve {
    qreal x, y;
};
constexpr qreal cornerExtent = 1.52866483;

} // namespace

QPainterPath continuousRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal w = rect.width(), h = rect.height();
    if (w <= 0 || h <= 0)
        return path;
    radius = std::max<qreal>(0, radius);
    const qreal shorter = std::min(w, h);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * cornerExtent > shorter / 2) {
        // No room for the eased corner: circular arcs (a capsule at the limit).
        const qreal r = std::min(radius, shorter / 2);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const qreal r = radius;
    const qreal l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    // Points of one corner as (along-edge, across-edge) distances in radii from the corner.
    auto tr = [&](qreal a, qreal c) { return QPointF(ri - a * r, t + c * r); };
    auto br = [&](qreal a, qreal c) { return QPointF(ri - c * r, b - a * r); };
    auto bl = [&](qreal a, qreal c) { return QPointF(l + a * r, b - c * r); };
    auto tl = [&](qreal a, qreal c) { return QPointF(l + c * r, t + a * r); };

    auto corner = [&](auto &&pt) {
        path.cubicTo(pt(1.08849323, 0.0), pt(0.86840689, 0.0), pt(0.66993427, 0.06549600));
        path.lineTo(pt(0.63149399, 0.07491100));
        path.cubicTo(pt(0.37282392, 0.16905899), pt(0.16906013, 0.37282401), pt(0.07491176, 0.63149399));
        path.cubicTo(pt(0.0, 0.86840701), pt(0.0, 1.08849299), pt(0.0, cornerExtent));
    };
    // Each lambda maps (a, c) so that a runs along the incoming edge toward the corner and
    // c toward the outgoing edge; swapping the roles for the second half of each corner is
    // done by the symmetric control points above.
    path.moveTo(l + cornerExtent * r, t);
    path.lineTo(tr(cornerExtent, 0));
    corner(tr);
    path.lineTo(br(cornerExtent, 0));
    corner(br);
    path.lineTo(bl(cornerExtent, 0));
    corner(bl);
    path.lineTo(tl(cornerExtent, 0));
    corner(tl);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal width)
{
    if (color.alpha() == 0 || width <= 0)
        return;
    const qreal half = width / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(continuousRect(inner, std::max<qreal>(0, radius - half)));
    painter.restore();
}

namespace {

// One pass of a box blur of `size` pixels over the alpha of a premultiplied ARGB image,
// along rows (horizontal) or columns.
void boxBlurAlpha(QImage &image, int size, bool horizontal)
{
    if (size <= 1)
        return;
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    const int before = size / 2, after = size - before - 1;
    std::vector<int> line(static_cast<std::size_t>(length), 0);
    for (int i = 0; i < lines; ++i) {
        auto at = [&](int k) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(i))[k]
                              : reinterpret_cast<QRgb *>(image.scanLine(k))[i];
        };
        for (int k = 0; k < length; ++k)
            line[size_t(k)] = qAlpha(at(k));
        int sum = 0;
        for (int k = -before; k <= after; ++k)
            if (k >= 0 && k < length)
                sum += line[size_t(k)];
        for (int k = 0; k < length; ++k) {
            const int a = (sum + size / 2) / size;
            at(k) = qRgba(0, 0, 0, a);
            const int out = k - before, in = k + after + 1;
            if (out >= 0)
                sum -= line[size_t(out)];
            if (in < length)
                sum += line[size_t(in)];
        }
    }
}

// Box sizes of three passes that approximate a Gaussian of deviation sigma.
std::array<int, 3> boxesForGauss(qreal sigma)
{
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[size_t(i)] = std::max(1, i < m ? lower : upper);
    return sizes;
}

} // namespace

QMargins shadowReach(qreal radius, QPointF offset)
{
    const int blur = int(std::ceil(radius * 3));
    return QMargins(blur + int(std::ceil(std::max<qreal>(0, -offset.x()))),
                    blur + int(std::ceil(std::max<qreal>(0, -offset.y()))),
                    blur + int(std::ceil(std::max<qreal>(0, offset.x()))),
                    blur + int(std::ceil(std::max<qreal>(0, offset.y()))));
}

namespace {

// The shadow of `shape` in `color`, blurred by `radius` points at `dpr`, with `pad` device
// pixels around the shape's bounds; null when it cannot be made. The blurred mask depends
// on the shape's size, the radius and the scale only, and is kept.
QImage shadowImage(const QPainterPath &shape, const QColor &color, qreal radius, qreal dpr, int &pad)
{
    const QRectF bounds = shape.boundingRect();
    pad = int(std::ceil(radius * 3 * dpr)) + 1;
    const QSize size(int(std::ceil(bounds.width() * dpr)) + 2 * pad, int(std::ceil(bounds.height() * dpr)) + 2 * pad);
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 8192 || size.height() > 8192)
        return {};

    const QString key = QStringLiteral("%1x%2:%3:%4:%5")
                            .arg(bounds.width(), 0, 'f', 2)
                            .arg(bounds.height(), 0, 'f', 2)
                            .arg(radius, 0, 'f', 2)
                            .arg(dpr, 0, 'f', 2)
                            .arg(qHash(shape.translated(-bounds.topLeft()).toFillPolygon().toPolygon()));
    static QCache<QString, QImage> cache(64);
    QImage *mask = cache.object(key);
    if (!mask) {
        auto image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        {
            QPainter p(image.get());
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(pad, pad);
            p.scale(dpr, dpr);
            p.translate(-bounds.topLeft());
            p.fillPath(shape, Qt::black);
        }
        const qreal sigma = radius * dpr;
        if (sigma > 0.3) {
            for (int passSize : boxesForGauss(sigma)) {
                boxBlurAlpha(*image, passSize, true);
                boxBlurAlpha(*image, passSize, false);
            }
        }
        mask = image.get();
        cache.insert(key, image.release());
    }

    QImage tinted(mask->size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, *mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    return tinted;
}

qreal deviceRatio(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

void paintShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = deviceRatio(painter);
    int pad = 0;
    QImage tinted = shadowImage(shape, color, radius, dpr, pad);
    if (tinted.isNull())
        return;
    tinted.setDevicePixelRatio(dpr);
    painter.drawImage(shape.boundingRect().topLeft() + offset - QPointF(pad / dpr, pad / dpr), tinted);
}

void paintRoundedShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius,
                        QPointF offset)
{
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    // Away from the corners, by more than the blur reaches, every row (and column) of the
    // shadow is the same: the shadow of a small rectangle with the same corners is drawn
    // with its middle row and column stretched, so its cost does not grow with the size.
    const qreal flat = std::max<qreal>(0, cornerRadius) * cornerExtent + 3 * radius + 2;
    const qreal side = 2 * std::ceil(flat) + 2;
    if (rect.width() <= side + 2 && rect.height() <= side + 2) {
        paintShadow(painter, continuousRect(rect, cornerRadius), color, radius, offset);
        return;
    }
    const qreal dpr = deviceRatio(painter);
    const QSizeF small(std::min(rect.width(), side), std::min(rect.height(), side));
    int pad = 0;
    const QImage tinted = shadowImage(continuousRect(QRectF(QPointF(), small), cornerRadius), color, radius, dpr, pad);
    if (tinted.isNull())
        return;
    // Slices in the image's pixels: the part before the middle line, the line, the rest;
    // a side that was not shortened is drawn whole.
    struct Slice {
        qreal source, sourceLength, target, targetLength;
    };
    auto slices = [&](int imageLength, qreal length, bool shortened) {
        const qreal full = length * dpr + 2 * pad;
        if (!shortened)
            return std::vector<Slice>{{0, qreal(imageLength), 0, qreal(imageLength)}};
        const int before = imageLength / 2, after = imageLength - before - 1;
        return std::vector<Slice>{{0, qreal(before), 0, qreal(before)},
                                  {qreal(before), 1, qreal(before), full - before - after},
                                  {qreal(before + 1), qreal(after), full - after, qreal(after)}};
    };
    const auto columns = slices(tinted.width(), rect.width(), small.width() < rect.width());
    const auto rows = slices(tinted.height(), rect.height(), small.height() < rect.height());
    const QPointF origin = rect.topLeft() + offset - QPointF(pad / dpr, pad / dpr);
    // Stretched lines are copied as they are (no smoothing to compute), and the middle,
    // one colour, is filled.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Slice &r : rows) {
        for (const Slice &c : columns) {
            const QRectF target(origin.x() + c.target / dpr, origin.y() + r.target / dpr, c.targetLength / dpr,
                                r.targetLength / dpr);
            if (c.sourceLength == 1 && r.sourceLength == 1)
                painter.fillRect(target, tinted.pixelColor(int(c.source), int(r.source)));
            else
                painter.drawImage(target, tinted, QRectF(c.source, r.source, c.sourceLength, r.sourceLength));
        }
    }
    painter.restore();
}

qreal spring(qreal t, qreal response, qreal damping)
{
    if (t <= 0)
        return 0;
    const qreal w0 = 2 * M_PI / response;
    const qreal zeta = std::clamp<qreal>(damping, 0.01, 0.999);
    const qreal wd = w0 * std::sqrt(1 - zeta * zeta);
    const qreal decay = std::exp(-zeta * w0 * t);
    return 1 - decay * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

QSizeF labelSize(const ButtonLabel &label, const QFont &font)
{
    const QFontMetricsF fm(font);
    qreal w = 0, h = fm.height();
    if (!label.symbol.isEmpty()) {
        const qreal px = StudioSymbols::pixelSizeForText(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF());
        w += px;
        h = std::max(h, px);
    }
    if (!label.text.isEmpty()) {
        if (!label.symbol.isEmpty())
            w += label.spacing;
        w += fm.horizontalAdvance(label.text);
    }
    return {std::ceil(w), std::ceil(h)};
}

void paintLabel(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const QFont &font,
                const QColor &color, Qt::Alignment alignment)
{
    const QFontMetricsF fm(font);
    const qreal px = StudioSymbols::pixelSizeForText(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF());
    const bool hasSymbol = !label.symbol.isEmpty();
    const qreal symbolW = hasSymbol ? px : 0;
    const qreal gap = hasSymbol && !label.text.isEmpty() ? label.spacing : 0;
    const qreal room = std::max<qreal>(0, rect.width() - symbolW - gap);
    const QString text = label.text.isEmpty() ? QString() : fm.elidedText(label.text, Qt::ElideRight, room + 0.5);
    const qreal textW = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    const qreal total = symbolW + gap + textW;
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x += std::max<qreal>(0, (rect.width() - total) / 2);

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasSymbol) {
        StudioSymbols::paint(painter, QRectF(x, rect.center().y() - px / 2, px, px), label.symbol, color, px);
        x += symbolW + gap;
    }
    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        const qreal baseline = rect.center().y() - fm.height() / 2 + fm.ascent();
        painter.drawText(QPointF(x, baseline), text);
    }
    painter.restore();
}

} // namespace StudioPaint

// ---------------------------------------------------------------------------------------

OutsetLayer::OutsetLayer(QWidget *control, Placement placement, QMargins outset, Painter painter)
    : QWidget(nullptr)
    , m_control(control)
    , m_placement(placement)
    , m_outset(outset)
    , m_painter(std::move(painter))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    attach();
}

void OutsetLayer::setOutset(QMargins outset)
{
    m_outset = outset;
    follow();
}

void OutsetLayer::attach()
{
    if (!m_control)
        return;
    QWidget *parent = m_control->parentWidget();
    if (parent != parentWidget())
        setParent(parent);
    if (!parent) {
        hide();
        return;
    }
    follow();
}

void OutsetLayer::follow()
{
    if (!m_control || !parentWidget() || m_control->parentWidget() != parentWidget())
        return;
    setGeometry(m_control->geometry().marginsAdded(m_outset));
    if (m_placement == Placement::below)
        stackUnder(m_control);
    else
        raise();
    setVisible(m_control->isVisibleTo(parentWidget()));
    update();
}

bool OutsetLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::ParentChange:
            attach();
            break;
        // A control hidden or shown before it was first on screen gets only these two, no
        // Hide or Show: without them its layer would stay shown, at the control's first
        // geometry, when the parent comes on screen.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void OutsetLayer::paintEvent(QPaintEvent *)
{
    if (!m_control || !m_painter)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_painter(painter, QRectF(m_outset.left(), m_outset.top(), m_control->width(), m_control->height()));
}

void StudioPaint::paintRingShadow(QPainter &painter, const QRectF &rect, int spread, qreal drop, qreal opacity)
{
    const int rings = std::max(1, spread / 2);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(255 * opacity / rings)));
    for (int i = spread; i > 0; i -= 2)
        painter.drawRoundedRect(rect.translated(0, drop).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), i / 2.0, i / 2.0);
    painter.restore();
}
