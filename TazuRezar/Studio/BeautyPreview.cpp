// The comparison view: its controls and the one painted image area.

#include "Studio/BeautyPreview.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

QFont caption(QFont::Weight weight = QFont::Normal)
{
    return StudioFont::system(11, weight);
}

// One picture scaled for the area, made again only for another image or size.
struct ScaledCopy {
    qint64 key = 0;
    QSize size;
    QImage image;

    // The reference points at the member, so a later call with another picture or size replaces
    // what it shows. Each layer therefore needs its own ScaledCopy, or two pictures would evict
    // each other at every repaint.
    const QImage &of(const QImage &source, QSize wanted)
    {
        if (source.cacheKey() != key || wanted != size) {
            key = source.cacheKey();
            size = wanted;
            // A null source or an empty size stores a null image, which the caller must test
            // before drawing. Ignoring the aspect ratio does no harm because the wanted size was
            // already derived from the picture's own proportions.
            image = source.isNull() || wanted.isEmpty()
                        ? QImage()
                        : source.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return image;
    }
};

class ImageArea : public QWidget {
public:
    // The area keeps only the gesture and the scaled copies. Zoom, pan, split and images are read
    // from the view at each paint, so a change there needs no more than an update() here.
    explicit ImageArea(BeautyPreview *view) : QWidget(view), m_view(view)
    {
        setFixedHeight(BeautyPreview::areaHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        QPainterPath clip;
        clip.addRoundedRect(area, 12, 12);
        p.setClipPath(clip);
        p.fillRect(area, QColor(0, 0, 0, int(255 * 0.9)));

        // Showing the original wins over comparing: with both flags set there is no split, line or
        // second layer.
        const bool comparing = m_view->compare() && !m_view->showOriginal();
        // This bottom layer uses one cache slot for either picture, while the comparison layer has
        // the other slot. Moving the split thus rescales nothing, but switching to the original
        // alone scales again.
        drawLayer(p, m_view->showOriginal() ? m_view->original() : m_view->processed(), m_processedCopy);
        if (comparing) {
            const qreal x = area.width() * m_view->split();
            p.save();
            QPainterPath left;
            left.addRect(QRectF(0, 0, x, area.height()));
            // setClipPath() replaces the current clip, so the left half is intersected with the
            // rounded outline to keep the corners round. The restore() below brings back the full
            // clip for the line and the badges. An area 600 wide with split 0.5 gives x = 300 and
            // a line from 299 to 301.
            p.setClipPath(clip.intersected(left));
            drawLayer(p, m_view->original(), m_originalCopy);
            p.restore();
            p.fillRect(QRectF(x - 1, 0, 2, area.height()), Qt::white);
        }

        // The label at the top leading corner, on a light capsule.
        p.setFont(caption(QFont::Bold));
        const QString text = m_view->label();
        const QFontMetricsF metrics(p.font());
        const QRectF badge(10, 10, metrics.horizontalAdvance(text) + 16, metrics.height() + 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 215));
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setPen(Theme::ink());
        p.drawText(badge, Qt::AlignCenter, text);

        // The busy badge at the top trailing corner: a small ring with a moving arc.
        if (m_view->busy()) {
            const QRectF box(area.width() - 10 - 36, 10, 36, 36);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 215));
            p.drawRoundedRect(box, 18, 18);
            const QRectF ring = box.adjusted(10, 10, -10, -10);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Theme::line(), 2.5));
            p.drawEllipse(ring);
            p.setPen(QPen(Theme::muted(), 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock:
            // this starts at the top and runs 120 degrees clockwise.
            p.drawArc(ring, 90 * 16, -120 * 16);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The press alone moves nothing. It only records the point from which the later
        // translations are measured.
        m_pressAt = event->position();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressAt)
            return;
        // The translation is the whole way since the press, not the step since the last event, so
        // the view can replace its drag value instead of adding to it.
        const QPointF translation = event->position() - *m_pressAt;
        // A move of (6, 8) has length 10 and starts the drag, while (6, 7) does not. Once started,
        // the drag goes on even when the pointer comes back near the press point.
        if (!m_dragging && std::hypot(translation.x(), translation.y()) < BeautyPreview::dragThreshold)
            return;
        m_dragging = true;
        m_view->dragMoved(translation);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Without a started drag the release leaves the pan untouched, so a plain click has no
        // effect.
        if (m_pressAt && m_dragging)
            m_view->dragEnded(event->position() - *m_pressAt);
        m_pressAt.reset();
        m_dragging = false;
    }
    // The second press of a double click arrives here and not in mousePressEvent, so no press
    // point is set and the release that follows changes nothing.
    void mouseDoubleClickEvent(QMouseEvent *) override { m_view->fit(); }

private:
    // One picture fitted to the area, magnified about its centre and moved by the pan.
    void drawLayer(QPainter &p, const QImage &image, ScaledCopy &copy)
    {
        if (image.isNull() || width() <= 0)
            return;
        const QSizeF area(size());
        // A 6000 × 4000 picture in an area of 600 × 410 is fitted to 600 × 400 and at zoom 2 shown
        // at 1200 × 800. Its left edge then lies at -300 without a pan, and the largest pan of 300
        // brings it to 0.
        const QSizeF fitted = QSizeF(image.size()).scaled(area, Qt::KeepAspectRatio);
        const QSizeF shown = fitted * m_view->zoom();
        // The running drag is bounded together with the stored offset, so the picture stops at its
        // edge during the gesture too. Both layers get the same pan and so stay aligned across the
        // split.
        const QPointF pan = m_view->bounded(m_view->offset() + m_view->drag(), area);
        const QRectF target(QPointF((area.width() - shown.width()) / 2 + pan.x(),
                                    (area.height() - shown.height()) / 2 + pan.y()),
                            shown);
        const qreal ratio = devicePixelRatioF();
        // The copy is made in device pixels and drawn into a target in logical units, which keeps
        // it sharp on a high-density screen.
        const QImage &scaled = copy.of(image, (shown * ratio).toSize());
        if (!scaled.isNull())
            p.drawImage(target, scaled);
    }

    BeautyPreview *m_view;
    // Empty outside a left-button gesture.
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    ScaledCopy m_processedCopy;
    ScaledCopy m_originalCopy;
};

} // namespace

BeautyPreview::BeautyPreview(QWidget *parent) : QWidget(parent)
{
    auto *column = StudioLayout::column(this, 12);

    m_area = new ImageArea(this);
    column->addWidget(m_area);

    auto *toggles = new QHBoxLayout;
    m_compareToggle = new QCheckBox(QStringLiteral("So sánh trước / sau"), this);
    m_compareToggle->setFont(caption());
    connect(m_compareToggle, &QCheckBox::toggled, this, &BeautyPreview::setCompare);
    toggles->addWidget(m_compareToggle);
    toggles->addStretch(1);
    m_fitButton = new StyledButton(SecondaryStyle{StudioControlSize::compact}, QStringLiteral("Vừa khung"), this);
    connect(m_fitButton, &QAbstractButton::clicked, this, &BeautyPreview::fit);
    toggles->addWidget(m_fitButton);
    column->addLayout(toggles);

    // The slider sits in a widget of its own so that refresh() can hide the whole row at once.
    m_splitRow = new QWidget(this);
    auto *splitLayout = new QHBoxLayout(m_splitRow);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    m_splitSlider = new StudioSlider(QStringLiteral("Vị trí chia ảnh trước và sau"), 0, 1, std::nullopt, m_splitRow);
    connect(m_splitSlider, &StudioSlider::valueChanged, this, &BeautyPreview::setSplit);
    splitLayout->addWidget(m_splitSlider);
    column->addWidget(m_splitRow);

    auto *zoomRow = new QHBoxLayout;
    zoomRow->addWidget(StudioText::symbol(QStringLiteral("magnifyingglass"), 11, Theme::ink(), this));
    m_zoomSlider = new StudioSlider(QStringLiteral("Phóng to ảnh"), 1, 4, std::nullopt, this);
    connect(m_zoomSlider, &StudioSlider::valueChanged, this, &BeautyPreview::setZoom);
    zoomRow->addWidget(m_zoomSlider, 1);
    m_zoomText = StudioText::label(QString(), caption(), Theme::ink(), false, this);
    m_zoomText->setFixedWidth(36);
    m_zoomText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomRow->addWidget(m_zoomText);
    column->addLayout(zoomRow);

    column->addWidget(StudioText::label(QStringLiteral("Kéo ảnh để soi chi tiết • Nhấp đúp để về vừa khung"), caption(),
                                        Theme::muted(), true, this));
    // This must come last, because refresh() writes to the controls created above.
    refresh();
}

// Zoom, pan and split stay as they are, and viewChanged() is not emitted, since only the pictures
// are new.
void BeautyPreview::setImages(const QImage &original, const QImage &processed)
{
    m_original = original;
    m_processed = processed;
    m_area->update();
}

void BeautyPreview::setShowOriginal(bool on)
{
    if (on == m_showOriginal)
        return;
    m_showOriginal = on;
    refresh();
}

void BeautyPreview::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_area->update();
}

void BeautyPreview::setCompare(bool on)
{
    if (on == m_compare)
        return;
    m_compare = on;
    refresh();
}

void BeautyPreview::setSplit(double split)
{
    // Clamping comes before the comparison, so a repeated value beyond the range counts as
    // unchanged. The comparison also ends the round trip when refresh() sets the slider and the
    // slider reports the same value back.
    split = std::clamp(split, 0.0, 1.0);
    if (split == m_split)
        return;
    m_split = split;
    refresh();
}

void BeautyPreview::setZoom(double zoom)
{
    zoom = std::clamp(zoom, 1.0, 4.0);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // The old offset was bounded for the old zoom and could exceed the limits of a smaller one, so
    // the pan starts again from the centre.
    m_offset = {};
    refresh();
}

void BeautyPreview::fit()
{
    m_zoom = 1;
    m_offset = {};
    m_drag = {};
    refresh();
}

QPointF BeautyPreview::bounded(QPointF offset, QSizeF area, QSizeF image, double zoom)
{
    // The divisors are at least 1, so an empty picture divides by nothing smaller and ends with
    // limits of 0.
    const double fit = std::min(area.width() / std::max(image.width(), 1.0), area.height() / std::max(image.height(), 1.0));
    // Half of what sticks out of the area is the limit on each side. With 6000 × 4000 in 600 × 410
    // at zoom 2 that is (1200 - 600) / 2 = 300 across and (800 - 410) / 2 = 195 down. An axis on
    // which the picture does not fill the area gets 0 and stays centred.
    const double limitX = std::max((image.width() * fit * zoom - area.width()) / 2, 0.0);
    const double limitY = std::max((image.height() * fit * zoom - area.height()) / 2, 0.0);
    return {std::clamp(offset.x(), -limitX, limitX), std::clamp(offset.y(), -limitY, limitY)};
}

QPointF BeautyPreview::bounded(QPointF offset, QSizeF area) const
{
    // The original's size stands for both pictures, so one pan serves both layers.
    return bounded(offset, area, QSizeF(m_original.size()), m_zoom);
}

void BeautyPreview::dragMoved(QPointF translation)
{
    // The raw translation is kept here, and drawLayer() limits it when painting. At zoom 1 there
    // is nothing to pan.
    m_drag = m_zoom > 1 ? translation : QPointF();
    m_area->update();
}

void BeautyPreview::dragEnded(QPointF translation)
{
    // Storing the bounded sum drops the overshoot: 250 plus a drag of 100 with a limit of 300 is
    // kept as 300, so the next drag back moves the picture at once.
    m_offset = bounded(m_offset + translation, QSizeF(m_area->size()));
    m_drag = {};
    refresh();
}

QString BeautyPreview::label() const
{
    if (m_showOriginal)
        return QStringLiteral("Ảnh gốc");
    return m_compare ? QStringLiteral("Gốc  /  Đã chỉnh") : QStringLiteral("Đã chỉnh");
}

QString BeautyPreview::splitLabel() const
{
    return QString::number(std::lround(m_split * 100)) + QLatin1Char('%');
}

// The one place where the viewing state reaches the controls. Setters change their field first and
// then call this, and viewChanged() goes out last, when all controls agree with the state.
void BeautyPreview::refresh()
{
    {
        // Without the blocker, setChecked() would emit toggled() and call back into setCompare().
        const QSignalBlocker block(m_compareToggle);
        m_compareToggle->setChecked(m_compare);
    }
    m_compareToggle->setEnabled(!m_showOriginal);
    m_splitRow->setVisible(m_compare && !m_showOriginal);
    m_splitSlider->setValue(m_split);
    m_splitSlider->setValueLabel(splitLabel());
    const QString zoomText = QString::asprintf("%.1f×", m_zoom);
    m_zoomSlider->setValue(m_zoom);
    m_zoomSlider->setValueLabel(zoomText);
    m_zoomText->setText(zoomText);
    m_area->update();
    Q_EMIT viewChanged();
}
