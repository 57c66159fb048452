// The brand marks: BrandAssets, BrandSymbol and StudioBrand (the media views are in
// BrandAssetsMedia.cpp).

#include "DesignSystem/BrandAssets.h"

#include "DesignSystem/BrandAssetsPrivate.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "RezarCore/ResourcesDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using BrandAssetsPrivate::drawFitted;
using BrandAssetsPrivate::readImage;

namespace {

// Limit for either side as stored in the file: 20000 × 100 passes, 20001 × 100 is refused.
constexpr int maximumImageSide = 20000;

} // namespace

namespace BrandAssetsPrivate {

// Gives a null image for each failure: no regular file, too many bytes, unknown or excessive
// dimensions, or a failed decode. The checks on file size and dimensions come before read(), so a
// huge picture is refused without decoding it. A `limit` of 0 or less keeps the full size.
QImage readImage(const QString &path, int limit)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maximumImageFileBytes)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maximumImageSide || size.height() > maximumImageSide)
        return {};
    // The reader scales before the orientation is applied; a quarter turn swaps the sides,
    // which does not change the longer side.
    if (limit > 0 && std::max(size.width(), size.height()) > limit)
        reader.setScaledSize(size.scaled(limit, limit, Qt::KeepAspectRatio));
    // Decodes straight to the scaled size when one was set: with a limit of 256, 4000 × 3000
    // becomes 256 × 192, while 200 × 100 is not enlarged.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Qt can set another ratio from an "@2x" file name.
    image.setDevicePixelRatio(1.0);
    return image;
}

void drawFitted(QPainter &p, const QRectF &box, const QImage &image)
{
    if (image.isNull() || box.isEmpty())
        return;
    // Keeps the aspect and centres the result, enlarging small images too: 200 × 100 in a 50 × 50
    // box becomes 50 × 25 with 12.5 free above and below.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    // The hint stays set on the caller's painter after the return.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

} // namespace BrandAssetsPrivate

// ---------------------------------------------------------------------------------------
// BrandAssets

namespace BrandAssets {

QImage load(const QString &name, int maximumPixelSize)
{
    const QString path = QDir(resourcesDirectory()).filePath(QStringLiteral("Brand/") + name + QStringLiteral(".png"));
    return readImage(path, maximumPixelSize);
}

namespace {

// An empty optional means not loaded yet; one holding a null image means loading was tried and
// failed.
struct Marks {
    QMutex mutex;
    std::optional<QImage> symbol;
    std::optional<QImage> appIcon;
};

Marks &marks()
{
    static Marks m;
    return m;
}

// Loads the slot on first use, with the longer side at most 256 pixels. The lock is held while
// loading, so two first callers do not both decode the file. A failed load is kept as well and not
// retried at each repaint. The reference points into the slot and must not be used after
// forgetForTesting() empties it.
const QImage &mark(std::optional<QImage> Marks::*slot, const char *name)
{
    Marks &m = marks();
    QMutexLocker lock(&m.mutex);
    if (!(m.*slot))
        m.*slot = load(QString::fromLatin1(name), 256);
    return *(m.*slot);
}

} // namespace

const QImage &symbol() { return mark(&Marks::symbol, "Symbol"); }

const QImage &appIcon() { return mark(&Marks::appIcon, "AppIcon1024"); }

void forgetForTesting()
{
    Marks &m = marks();
    QMutexLocker lock(&m.mutex);
    m.symbol.reset();
    m.appIcon.reset();
}

} // namespace BrandAssets

// ---------------------------------------------------------------------------------------
// BrandSymbol

BrandSymbol::BrandSymbol(qreal size, bool appIcon, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_appIcon(appIcon)
{
    const int side = int(std::lround(size));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Biểu tượng TAZU Photobooth"));
}

bool BrandSymbol::hasMark() const
{
    // Asking loads the mark if needed; false means paintEvent draws the camera glyph instead.
    return !(m_appIcon ? BrandAssets::appIcon() : BrandAssets::symbol()).isNull();
}

void BrandSymbol::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QImage &mark = m_appIcon ? BrandAssets::appIcon() : BrandAssets::symbol();
    if (!mark.isNull()) {
        drawFitted(p, rect(), mark);
        return;
    }
    // The symbol, resizable and scaled to fit the square.
    StudioSymbols::paintFitted(p, rect(), u"camera.fill", palette().color(foregroundRole()));
}

// ---------------------------------------------------------------------------------------
// StudioBrand

StudioBrand::StudioBrand(qreal width, QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(int(std::lround(width)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(11);
    row->addWidget(new BrandSymbol(32, false, this), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->setContentsMargins(0, 0, 0, 0);
    // Adds one text line below the previous one, so the order of the calls is the order on screen.
    // The labels let mouse events through to the widget beneath.
    auto makeLine = [this, lines](const QString &text, QFont font, qreal opacity) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Theme::withOpacity(Qt::white, opacity));
        label->setPalette(pal);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(label);
    };
    makeLine(QStringLiteral("TAZU REZAR"), StudioFont::tracked(16, QFont::DemiBold, 0.7), 0.95);
    makeLine(QStringLiteral("PHOTOBOOTH SOFTWARE"), StudioFont::tracked(8, QFont::Medium, 1.3), 0.48);
    row->addLayout(lines);
    // Takes up the spare width, which keeps the mark and the text together at the leading edge.
    row->addStretch(1);
    setAccessibleName(QStringLiteral("TAZU REZAR — Phần mềm photobooth"));
}
