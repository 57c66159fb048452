#include "RezarCore/WelcomeCanvas.h"

#include "RezarCore/ModelsText.h"

#include <QSet>

#include <cmath>

namespace {

// A non-finite value takes the default, then the value is held to lower … upper.
double clampValue(double value, double fallback, double lower, double upper)
{
    double v = std::isfinite(value) ? value : fallback;
    if (v <= lower)
        v = lower;
    if (v > upper)
        v = upper;
    return v;
}

constexpr double snapDistance = 0.012;

} // namespace

QString WelcomeElementKind::displayTitle() const
{
    switch (value()) {
    case logo: return QStringLiteral("Logo sự kiện");
    case eventName: return QStringLiteral("Tên sự kiện");
    case title: return QStringLiteral("Lời chào chính");
    case subtitle: return QStringLiteral("Mô tả phụ");
    case modes: return QStringLiteral("Chọn chế độ");
    case startButton: return QStringLiteral("Nút bắt đầu");
    case hint: return QStringLiteral("Hướng dẫn");
    case albumButton: return QStringLiteral("Nút album");
    case text: return QStringLiteral("Văn bản");
    }
    return {};
}

WelcomeCanvasElement WelcomeCanvasElement::normalized() const
{
    WelcomeCanvasElement e = *this;
    const bool start = kind == WelcomeElementKind::startButton;
    const bool isLogo = kind == WelcomeElementKind::logo;
    e.width = clampValue(width, 0.4, start ? 0.2 : 0.04, 0.94);
    e.height = clampValue(height, 0.1, start ? 0.065 : 0.025, 0.83);
    e.x = clampValue(x, 0.3, 0, 1 - e.width);
    const double yLower = isLogo ? 0.02 : 0.11;
    e.y = clampValue(y, isLogo ? 0.04 : 0.4, yLower, std::max(0.94 - e.height, yLower));
    e.fontSize = clampValue(fontSize, 22, 10, 160);
    e.opacity = clampValue(opacity, 1, start ? 0.6 : 0.1, 1);
    if (start)
        e.hidden = false;
    e.text = firstGraphemes(text, 2000);
    e.color = hex(color, QStringLiteral("FFFFFF"));
    if (!fill.isEmpty())
        e.fill = hex(fill, QStringLiteral("CF5839"));
    return e;
}

WelcomeCanvasElement WelcomeCanvasElement::moved(double dx, double dy, bool snap) const
{
    WelcomeCanvasElement e = *this;
    e.x += dx;
    e.y += dy;
    if (snap) {
        const double halfW = width * 0.5;
        const double halfH = height * 0.5;
        if (std::abs(e.x + halfW - 0.5) < snapDistance)
            e.x = 0.5 - halfW;
        if (std::abs(e.y + halfH - 0.5) < snapDistance)
            e.y = 0.5 - halfH;
    }
    return e.normalized();
}

QString WelcomeCanvasElement::hex(const QString &text, const QString &fallback)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto trimmed = [](QChar c) { return c == QLatin1Char('#') || c == QLatin1Char(' '); };
    while (start < end && trimmed(text[start]))
        ++start;
    while (end > start && trimmed(text[end - 1]))
        --end;
    const QString upper = text.mid(start, end - start).toUpper();
    if (upper.size() != 6)
        return fallback;
    for (QChar c : upper) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return fallback;
    }
    return upper;
}

WelcomeCanvasLayout WelcomeCanvasLayout::normalized() const
{
    WelcomeCanvasLayout r;
    QSet<QUuid> seen;
    bool hasStart = false;
    const qsizetype count = std::min(elements.size(), maximumElements);
    for (qsizetype i = 0; i < count; ++i) {
        const WelcomeCanvasElement &e = elements[i];
        if (seen.contains(e.id))
            continue;
        seen.insert(e.id);
        const bool start = e.kind == WelcomeElementKind::startButton;
        if (start && hasStart)
            continue;
        hasStart = hasStart || start;
        r.elements.append(e.normalized());
    }
    if (!hasStart) {
        if (r.elements.size() >= maximumElements)
            r.elements.removeLast();
        for (const WelcomeCanvasElement &e : standard(false).elements) {
            if (e.kind == WelcomeElementKind::startButton)
                r.elements.append(e);
        }
    }
    r.width = clampValue(width, 1200, 600, 2400);
    r.height = clampValue(height, 800, 600, 2400);
    r.dimming = clampValue(dimming, 0.54, 0, 0.85);
    return r;
}

WelcomeCanvasLayout WelcomeCanvasLayout::standard(bool showModes)
{
    using K = WelcomeElementKind;
    const double s = showModes ? 0.7 : 0.64;
    return WelcomeCanvasLayout({
        WelcomeCanvasElement(K::logo, 0.05, 0.04, 0.18, 0.075, 22, false),
        WelcomeCanvasElement(K::eventName, 0.14, 0.2, 0.72, 0.06, 20, false),
        WelcomeCanvasElement(K::title, 0.08, 0.28, 0.84, 0.22, 72, true),
        WelcomeCanvasElement(K::subtitle, 0.15, 0.52, 0.7, 0.06, 22, false),
        WelcomeCanvasElement(K::modes, 0.12, 0.6, 0.76, 0.065, 16, false),
        WelcomeCanvasElement(K::startButton, 0.34, s, 0.32, 0.09, 24, true),
        WelcomeCanvasElement(K::hint, 0.16, s + 0.11, 0.68, 0.04, 14, false),
        WelcomeCanvasElement(K::albumButton, 0.36, s + 0.17, 0.28, 0.065, 18, false),
    });
}
