#pragma once
// StudioPrintArtwork: a decorative illustration of two sample prints of built-in frame
// templates, filled with sample photos, tilted against each other over a soft glow. The
// prints are composed with the same composition that makes guests' prints.
//
// The glow, the ring and the shadow reach past the frame the illustration is laid out in,
// and a widget cannot paint outside itself. A host therefore lays out a frame (any widget,
// usually an empty one in its layout) and lets the showcase follow it: the showcase then
// sits on the frame's parent, larger than the frame by overflow() on every side, under the
// frame's later siblings and transparent for the mouse, and draws the illustration into
// frame(). Without follow() the frame is the whole widget, as for any other widget.

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class StudioPrintArtwork : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QRectF frame READ frame)
public:
    explicit StudioPrintArtwork(QWidget *parent = nullptr);

    // The two example prints ("Korean 4-Cut" and "The Classic" at 0.3 of their print
    // size), made once per process and shared by every showcase.
    static const QList<QImage> &examples();

    // The size unit of the layout in a frame of `size`: min(0.95 × width, 0.83 × height).
    static double side(QSizeF size);

    // The illustration drawn into a frame of `size` at the painter's origin, as the widget
    // paints it; the glow, the ring and the shadow may reach past the frame.
    static void paint(QPainter &painter, QSizeF size);

    // How far, in points, anything the illustration draws reaches past a frame of `size` on
    // its farthest side (0 when all of it stays inside).
    static int overflow(QSizeF size);

    // The frame the illustration fills, in the widget's coordinates.
    QRectF frame() const;

    // Follows `frameWidget` (null, or a widget without a parent: stops following): the
    // showcase becomes a child of its parent, keeps the frame's geometry grown by overflow() on every side, is shown and
    // hidden with it, and is stacked just above it.
    void follow(QWidget *frameWidget);
    QWidget *followed() const { return m_frameWidget; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_frameWidget;
};
