/*
 * Shows the design as a page in a graphics view and turns mouse gestures on its boxes into calls
 * on the model. sync() runs at construction, on a resize and on each changed() signal; it lays out
 * the page and places a box for each visible layer. Painting is separate: the page item calls
 * paintPage(), which reads the shown design again and draws background, layers and safe area in
 * that order. Pictures are scaled on pool threads, and arrived() asks for a repaint when one is
 * done, so painting does not wait for scaling.
 */
#include "Studio/FrameCanvasEditorStage.h"

#include "Studio/FrameArtPixels.h"
#include "Studio/FrameCanvasEditorModel.h"

#include "DesignSystem/StudioCanvasPage.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioSelectionBox.h"
#include "Imaging/ImagingColor.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

// ---- scaled pictures

QImage FrameCanvasStagePictures::picture(const QString &path, QSize size)
{
    // Answers at once with whatever is at hand: nothing for a picture not yet made, or the
    // previous one while a new size is being prepared.
    if (path.isEmpty() || size.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists()) {
        // A scaling still under way finds no entry when it ends and drops its result.
        m_items.remove(path);
        return {};
    }
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const qint64 bytes = info.size();
    Entry &entry = m_items[path];
    if (entry.modified != modified || entry.bytes != bytes) {
        // A new file, or one rewritten: the old copy stays shown until the new one is made.
        entry.modified = modified;
        entry.bytes = bytes;
        entry.failed = false;
        // An empty size marks the kept picture as outdated.
        entry.size = QSize();
        request(path, entry, size);
    } else if (!entry.failed && entry.size != size) {
        // Same file, other size: until the new copy arrives, the old one is returned and drawn
        // stretched. A file that failed is not tried again until its time or byte count changes.
        request(path, entry, size);
    }
    return entry.failed ? QImage() : entry.image;
}

bool FrameCanvasStagePictures::waiting() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const Entry &e) { return e.pending; });
}

void FrameCanvasStagePictures::request(const QString &path, Entry &entry, QSize size)
{
    // One scaling runs per path at a time; a call made meanwhile only notes its size. If 400, 410
    // and 420 are asked for while 400 is being made, 420 follows and 410 is skipped.
    entry.wanted = size;
    if (entry.pending)
        return;
    entry.pending = true;
    // Being both parent and connection context, this object takes the watcher with it when it
    // goes, and the handler below cannot run afterwards.
    auto *watcher = new QFutureWatcher<QImage>(this);
    const qint64 modified = entry.modified, bytes = entry.bytes;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path, size, modified, bytes] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        // Searched again by path, because the entry may have been removed since the scaling began
        // and a kept reference would dangle.
        auto it = m_items.find(path);
        if (it == m_items.end())
            return;
        it->pending = false;
        // The result counts only if the entry still records the file state this scaling started
        // from; otherwise the old picture stays.
        if (it->modified == modified && it->bytes == bytes) {
            it->failed = image.isNull();
            it->image = image;
            it->size = size;
        }
        // Starts another round when a different size was wanted meanwhile, or when the file
        // changed during the work. A picture that failed is not retried for a mere change of size.
        if (it->wanted != it->size && !it->failed)
            request(path, *it, it->wanted);
        else if (it->modified != modified || it->bytes != bytes)
            request(path, *it, it->wanted);
        Q_EMIT arrived();
    });
    ++m_scalings;
    // The work holds its own copies of path and size and does not touch the entries. It does use
    // FrameArtCache off the GUI thread, while paintLayer() may use it on that thread. Proportions
    // are ignored because the layer's box sets the shape.
    watcher->setFuture(QtConcurrent::run([path, size] {
        const QImage full = FrameArtCache::shared().image(path);
        if (full.isNull())
            return QImage();
        return full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }));
}

// ---- drawing one layer

namespace {

const QColor &stageSurround()
{
    static const QColor colour = colorFromHex(u"23262B");
    return colour;
}

void paintPlaceholder(QPainter &p, const QRectF &r)
{
    QPen pen(Theme::line(), 1, Qt::CustomDashLine);
    pen.setDashPattern({4.0, 4.0});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen one point wide is centred on its path, so the half-point inset keeps the whole line
    // inside `r`.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    StudioSymbols::paint(p, r, u"photo", Theme::muted(), std::clamp(std::min(r.width(), r.height()) * 0.3, 6.0, 40.0));
}

void paintText(QPainter &p, const FrameLayer &l, const QRectF &r, QSizeF page)
{
    // The font size is a fraction of the page height: 0.05 on 800 points gives 40. The lower limit
    // of 6 keeps text visible on a small stage.
    const double size = std::max(page.height() * l.fontSize, 6.0);
    QFont font = StudioFont::system(size, l.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(l.italic);
    // Tracking counts thousandths of the font size: 50 at 40 points adds 2 points per letter. It
    // follows the true size, not the one raised to 6.
    font.setLetterSpacing(QFont::AbsoluteSpacing, page.height() * l.fontSize * l.tracking / 1000);
    p.setFont(font);
    const Qt::Alignment h = l.alignment == FrameTextAlignment::leading    ? Qt::AlignLeft
                            : l.alignment == FrameTextAlignment::trailing ? Qt::AlignRight
                                                                          : Qt::AlignHCenter;
    // Text wraps at the box width but may run past its bottom edge instead of being cut off.
    const int flags = int(h | Qt::AlignVCenter) | Qt::TextWordWrap | Qt::TextDontClip;
    const QString text = l.text.isEmpty() ? QStringLiteral("Nhập chữ…") : l.text;
    if (l.shadowOpacity > 0) {
        // Black at the shadow's opacity, one point down, softened over two points.
        QColor shadow(0, 0, 0);
        const QPointF offsets[] = {{0, 1}, {-1, 1}, {1, 1}, {0, 2}, {0, 0}};
        for (const QPointF &o : offsets) {
            // The middle copy takes half the opacity and the four around it an eighth each, so the
            // shares add up to the whole: 0.8 is split into 0.4 and four times 0.1.
            shadow.setAlphaF(std::clamp(l.shadowOpacity, 0.0, 1.0) / (o == QPointF(0, 1) ? 2 : 8));
            p.setPen(shadow);
            p.drawText(r.translated(o), flags, text);
        }
    }
    p.setPen(colorFromHex(l.color));
    p.drawText(r, flags, text);
}

} // namespace

void FrameCanvasEditorStage::paintLayer(QPainter &p, const FrameLayer &stored, QSizeF page, FrameCanvasStagePictures *pictures)
{
    const FrameLayer l = stored.normalized();
    const QRectF r(0, 0, l.width * page.width(), l.height * page.height());
    const QPointF centre((l.x + l.width / 2) * page.width(), (l.y + l.height / 2) * page.height());
    p.save();
    // Turns the layer about its own centre: the origin moves there, rotates, then steps back half
    // the size so that `r` can start at (0, 0).
    p.translate(centre);
    p.rotate(l.rotation);
    p.translate(-r.width() / 2, -r.height() / 2);
    // Multiplied, not replaced, so a fade the caller has set on the painter still applies.
    p.setOpacity(p.opacity() * l.opacity);
    switch (l.kind.value()) {
    case FrameLayerKind::photo: {
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(u"D4D8CC"));
        // The radius is a fraction of the width alone, so a corner keeps its shape when only the
        // height changes.
        const qreal radius = l.cornerRadius * r.width();
        p.drawRoundedRect(r, radius, radius);
        StudioSymbols::paint(p, r, u"person.fill", colorFromHex(u"7B8874"), 0.3 * std::min(r.width(), r.height()));
        break;
    }
    case FrameLayerKind::text:
        paintText(p, l, r, page);
        break;
    case FrameLayerKind::image: {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
        // Asked for in device pixels, rounded up and at least 1: 100.2 points at a ratio of 2 ask
        // for 201. Asking in points would look soft on a dense screen.
        const QSize device(std::max(1, int(std::ceil(r.width() * dpr))), std::max(1, int(std::ceil(r.height() * dpr))));
        // Without a picture store, the full image is taken from the cache within this call, so no
        // later repaint is needed.
        const QImage picture = pictures ? pictures->picture(l.imagePath, device) : FrameArtCache::shared().image(l.imagePath);
        if (picture.isNull())
            paintPlaceholder(p, r);
        else
            p.drawImage(r, picture);
        break;
    }
    case FrameLayerKind::rectangle: {
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(l.fillColor));
        const qreal radius = l.cornerRadius * r.width();
        p.drawRoundedRect(r, radius, radius);
        break;
    }
    case FrameLayerKind::qr: {
        const qreal s = std::min(r.width(), r.height());
        // The largest centred square in the box, so a layer that is not square does not distort
        // the code.
        const QRectF square((r.width() - s) / 2, (r.height() - s) / 2, s, s);
        if (!l.fillColor.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colorFromHex(l.fillColor));
            p.drawRoundedRect(square, l.cornerRadius * s, l.cornerRadius * s);
        }
        const QImage &code = FrameCanvasEditorModel::sampleQR();
        if (!code.isNull()) {
            // Smoothing would blur the edges of the code's small squares. The restore() at the end
            // brings the hint back for the next layer.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(square.adjusted(0.08 * s, 0.08 * s, -0.08 * s, -0.08 * s), code);
        }
        break;
    }
    }
    p.restore();
}

// ---- the page: background, layers, safe area

void FrameCanvasEditorStage::paintPage(QPainter &p, QSizeF size)
{
    const QRectF page(QPointF(0, 0), size);
    const FrameCanvas canvas = m_model.shown();
    p.save();
    // Layers may reach past the page edge; the clip cuts them there, as the paper would.
    p.setClipRect(page);
    p.fillRect(page, colorFromHex(canvas.background));
    for (const FrameLayer &l : canvas.layers)
        if (!l.hidden)
            paintLayer(p, l, size, &m_pictures);
    if (m_model.showSafeArea()) {
        const QPointF inset = m_model.safeAreaInsets();
        // The insets are fractions: 0.02 on a page 600 points wide moves the line in by 12.
        const QRectF safe = page.adjusted(inset.x() * size.width(), inset.y() * size.height(), -inset.x() * size.width(),
                                          -inset.y() * size.height());
        QPen pen(QColor(255, 0, 0, int(255 * 0.55)), 1, Qt::CustomDashLine);
        pen.setDashPattern({5.0, 4.0});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(safe.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.restore();
}

// ---- the view

FrameCanvasEditorStage::FrameCanvasEditorStage(FrameCanvasEditorModel &model, QWidget *parent)
    : QGraphicsView(parent), m_model(model)
{
    // A view does not own its scene, so the scene gets the view as its parent to be deleted with
    // it.
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The scene is kept as large as the viewport, so there is nothing to scroll, and a bar
    // appearing would change the very size sync() measures.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setMinimumHeight(260);
    setAccessibleName(QStringLiteral("Trang in"));
    // The page casts black at 12 %, spread over 12 points in rings, 5 points down.
    StudioCanvasPage::Look look;
    look.shadowSpread = 12;
    look.shadowDrop = 5;
    look.shadowOpacity = 0.12;
    look.handleSize = 13;
    look.selected = Theme::accent();
    look.unselected = QColor::fromRgbF(1, 1, 1, 0.0001);   // unseen, but the box still takes the mouse
    m_page = new StudioCanvasPage(look, [this](QPainter &p, QSizeF size) { paintPage(p, size); });
    // The scene owns the page item from here on; m_page only refers to it.
    scene()->addItem(m_page);
    connect(&m_model, &FrameCanvasEditorModel::changed, this, &FrameCanvasEditorStage::sync);
    connect(&m_pictures, &FrameCanvasStagePictures::arrived, this, [this] { m_page->update(); });
    sync();
}

QRectF FrameCanvasEditorStage::pageRect() const { return m_pageRect; }

QPointF FrameCanvasEditorStage::viewportPoint(QPointF pagePoint) const { return m_pageRect.topLeft() + pagePoint; }

QList<StudioSelectionBox *> FrameCanvasEditorStage::boxes() const { return m_page->boxes(); }

void FrameCanvasEditorStage::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    sync();
}

void FrameCanvasEditorStage::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, stageSurround());
}

void FrameCanvasEditorStage::mousePressEvent(QMouseEvent *event)
{
    // Anything under the pointer other than the page counts as a box, so pressing a locked or
    // unselected layer does not clear the selection. The base class call comes afterwards in
    // either case, since it delivers the press to the boxes.
    bool onBox = false;
    for (QGraphicsItem *item : items(event->position().toPoint()))
        if (item != m_page)
            onBox = true;
    if (!onBox && event->button() == Qt::LeftButton)
        m_model.clickEmpty();
    QGraphicsView::mousePressEvent(event);
}

void FrameCanvasEditorStage::sync()
{
    const QSizeF space = viewport()->size();
    QRectF page = m_model.pageRect(space);
    page.moveTopLeft(QPointF(std::round(page.x()), std::round(page.y())));
    m_pageRect = page;
    // Puts the scene's origin at the page's corner: with the page at (10, 12), the scene starts at
    // (-10, -12). A page point therefore becomes a viewport point by adding that corner, as
    // viewportPoint() does.
    scene()->setSceneRect(QRectF(-page.topLeft(), space));
    m_page->setSize(page.size());

    const FrameCanvas canvas = m_model.shown();
    const std::optional<QUuid> selected = m_model.selectedID();
    // Boxes follow the order of the layers. A hidden layer gets none and so cannot be clicked on
    // the stage.
    m_page->beginBoxes();
    for (const FrameLayer &l : canvas.layers) {
        if (l.hidden)
            continue;
        const QUuid id = l.id;
        const bool isSelected = selected && *selected == id;
        // The layer's rotation is not passed on, so the box stays upright around a turned layer.
        const QRectF rect(l.x * page.width(), l.y * page.height(), l.width * page.width(), l.height * page.height());
        StudioSelectionBox *box = m_page->placeBox(id, rect, isSelected, isSelected && !l.locked, [this, id] {
            using Grip = StudioSelectionBox::Grip;
            StudioSelectionBox::Options o = m_page->boxOptions();
            auto grip = [](Grip g) {
                return g == Grip::handle ? FrameCanvasEditorModel::Grip::handle : FrameCanvasEditorModel::Grip::frame;
            };
            // The handlers hold the id, not the layer, so they still name the right one after the
            // design has changed.
            o.onPress = [this, id, grip](Grip g) { m_model.press(id, grip(g)); };
            o.onMove = [this](Grip, QPointF t) { m_model.moveBy(t, m_page->size()); };
            o.onRelease = [this](Grip) { m_model.release(); };
            // A click ends in release() as well: no moveBy() came before it, so the model selects
            // the layer instead of committing a move.
            o.onClick = [this](Grip) { m_model.release(); };
            return o;
        });
        box->setToolTip(QStringLiteral("Lớp ") + l.kind.title());
    }
    m_page->endBoxes();
    // Background and safe area belong to no box, so the page itself has to be repainted.
    m_page->update();
}
