#include "RezarCore/FrameCanvas.h"

#include "RezarCore/ModelsTemplate.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

double limited(double v, double low, double high)
{
    return std::min(std::max(v, low), high);
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// The nearest multiple of step; halves go away from zero.
double snapped(double v, double step)
{
    return step * std::round(v / step);
}

} // namespace

QString FrameLayerKind::title() const
{
    switch (value()) {
    case photo: return QStringLiteral("Ô ảnh");
    case text: return QStringLiteral("Chữ");
    case image: return QStringLiteral("Ảnh rời");
    case rectangle: return QStringLiteral("Khối màu");
    case qr: return QStringLiteral("Mã QR");
    }
    return {};
}

QString FrameLayerKind::symbol() const
{
    switch (value()) {
    case photo: return QStringLiteral("photo");
    case text: return QStringLiteral("textformat");
    case image: return QStringLiteral("photo.on.rectangle");
    case rectangle: return QStringLiteral("square.fill");
    case qr: return QStringLiteral("qrcode");
    }
    return {};
}

QString FrameTextAlignment::title() const
{
    switch (value()) {
    case leading: return QStringLiteral("Trái");
    case center: return QStringLiteral("Giữa");
    case trailing: return QStringLiteral("Phải");
    }
    return {};
}

FrameLayer FrameLayer::normalized() const
{
    FrameLayer l = *this;
    l.width = std::isfinite(l.width) ? limited(l.width, 0.01, 2) : 0.3;
    l.height = std::isfinite(l.height) ? limited(l.height, 0.01, 2) : 0.2;
    l.x = std::isfinite(l.x) ? limited(l.x, 0.02 - l.width, 0.98) : 0;
    l.y = std::isfinite(l.y) ? limited(l.y, 0.02 - l.height, 0.98) : 0;
    l.opacity = std::isfinite(l.opacity) ? limited(l.opacity, 0, 1) : 1;
    l.fontSize = std::isfinite(l.fontSize) ? limited(l.fontSize, 0.005, 0.6) : 0.05;
    l.strokeWidth = std::isfinite(l.strokeWidth) ? limited(l.strokeWidth, 0, 0.02) : 0;
    l.shadowOpacity = std::isfinite(l.shadowOpacity) ? limited(l.shadowOpacity, 0, 1) : 0;
    l.rotation = std::fmod(finiteOr(l.rotation, 0), 360.0);
    l.cornerRadius = std::isfinite(l.cornerRadius) ? limited(l.cornerRadius, 0, 0.5) : 0;
    return l;
}

FrameLayer FrameLayer::moved(double dx, double dy, double snap) const
{
    FrameLayer l = *this;
    l.x += dx;
    l.y += dy;
    if (snap > 0) {
        l.x = snapped(l.x, snap);
        l.y = snapped(l.y, snap);
    }
    return l.normalized();
}

FrameLayer FrameLayer::resized(double dw, double dh, double snap) const
{
    FrameLayer l = *this;
    l.width += dw;
    l.height += dh;
    if (snap > 0) {
        l.width = std::max(snapped(l.width, snap), snap);
        l.height = std::max(snapped(l.height, snap), snap);
    }
    return l.normalized();
}

FrameLayer FrameLayer::resizedKeepingAspect(double dw, double dh) const
{
    FrameLayer l = *this;
    if (width > 0 && height > 0) {
        const double rw = std::abs(dw / width);
        const double rh = std::abs(dh / height);
        const double factor = rh > rw ? (height + dh) / height : (width + dw) / width;
        if (!(factor > 0) || !std::isfinite(factor))
            return *this;
        l.width = width * factor;
        l.height = height * factor;
        return l.normalized();
    }
    l.width += dw;
    l.height += dh;
    return l.normalized();
}

FrameLayer FrameLayer::fittedToArt(double ratio, double paperAspect) const
{
    if (!(ratio > 0) || !std::isfinite(ratio) || !(paperAspect > 0) || !std::isfinite(paperAspect))
        return *this;
    FrameLayer l = *this;
    l.height = (paperAspect * width) / ratio;
    return l.normalized();
}

double FrameOpening::gap(const FrameLayer &layer) const
{
    const double dx = (x + width * 0.5) - (layer.x + layer.width * 0.5);
    const double dy = (y + height * 0.5) - (layer.y + layer.height * 0.5);
    return std::sqrt(dx * dx + dy * dy);
}

FrameLayer FrameOpening::applied(const FrameLayer &layer) const
{
    FrameLayer l = layer;
    l.x = x;
    l.y = y;
    l.width = width;
    l.height = height;
    return l.normalized();
}

bool FrameCanvas::hasQRLayer() const
{
    return std::any_of(layers.begin(), layers.end(), [](const FrameLayer &l) {
        return l.kind == FrameLayerKind::qr && !l.hidden && l.opacity > 0;
    });
}

std::optional<QUuid> FrameCanvas::setQRPrinting(bool on, double paperAspect, double width)
{
    std::optional<QUuid> first;
    for (FrameLayer &l : layers) {
        if (l.kind != FrameLayerKind::qr)
            continue;
        l.hidden = !on;
        if (on && l.opacity <= 0)
            l.opacity = 1;
        if (!first)
            first = l.id;
    }
    if (first || !on)
        return first;

    const double side = limited(finiteOr(width, 0.22), 0.05, 0.8);
    const double aspect = (paperAspect > 0 && std::isfinite(paperAspect)) ? paperAspect : 1;
    FrameLayer qr(FrameLayerKind::qr, 0.94 - side, 0.04, side, side * aspect);
    qr.cornerRadius = 0.06;
    qr = qr.normalized();
    layers.append(qr);
    return qr.id;
}

QList<FrameLayer> FrameCanvas::renderable() const
{
    QList<FrameLayer> visible;
    for (const FrameLayer &l : layers) {
        if (!l.hidden)
            visible.append(l.normalized());
    }
    return visible;
}

QList<FrameLayer> FrameCanvas::photoSlots() const
{
    QList<FrameLayer> photos;
    for (const FrameLayer &l : renderable()) {
        if (l.kind == FrameLayerKind::photo)
            photos.append(l);
    }
    return photos;
}

void FrameCanvas::move(qsizetype from, qsizetype to)
{
    if (from < 0 || from >= layers.size())
        return;
    const FrameLayer layer = layers.takeAt(from);
    layers.insert(std::clamp<qsizetype>(to, 0, layers.size()), layer);
}

int FrameCanvas::fitPhotos(const QList<FrameOpening> &openings)
{
    QList<qsizetype> photos;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers[i].kind == FrameLayerKind::photo)
            photos.append(i);
    }
    if (openings.isEmpty() || photos.isEmpty())
        return 0;

    struct Candidate {
        double gap;
        qsizetype photo;
        qsizetype opening;
    };
    QList<Candidate> candidates;
    candidates.reserve(photos.size() * openings.size());
    for (qsizetype p : photos) {
        for (qsizetype o = 0; o < openings.size(); ++o)
            candidates.append({openings[o].gap(layers[p]), p, o});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.gap < b.gap; });

    QSet<qsizetype> usedLayers, usedOpenings;
    for (const Candidate &c : candidates) {
        if (usedLayers.contains(c.photo) || usedOpenings.contains(c.opening))
            continue;
        layers[c.photo] = openings[c.opening].applied(layers[c.photo]);
        usedLayers.insert(c.photo);
        usedOpenings.insert(c.opening);
    }
    return int(usedLayers.size());
}

FrameCanvas FrameCanvas::from(const QList<PhotoSlot> &slots, const QString &background,
                              const QString &caption, const QString &ink)
{
    FrameCanvas canvas;
    canvas.background = background;
    for (const PhotoSlot &s : slots)
        canvas.layers.append(FrameLayer(FrameLayerKind::photo, s.x, s.y, s.width, s.height));
    if (!caption.isEmpty()) {
        FrameLayer text(FrameLayerKind::text, 0.08, 0.9, 0.84, 0.06);
        text.text = caption;
        text.color = ink;
        text.fontSize = 0.028;
        text.alignment = FrameTextAlignment::center;
        canvas.layers.append(text);
    }
    return canvas;
}
