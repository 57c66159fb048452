#pragma once
// StudioPrintArtwork: a decorative illustration of two sample prints of built-in frame
// templates, filled with sample photos, tilted against each other over a soft glow. The
// prints are composed with the same composition that makes guests' prints.

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QWidget>

class StudioPrintArtwork : public QWidget {
    Q_OBJECT
public:
    explicit StudioPrintArtwork(QWidget *parent = nullptr);

    // The two example prints ("Korean 4-Cut" and "The Classic" at 0.3 of their print
    // size), made once per process and shared by every showcase.
    static const QList<QImage> &examples();

    // The size unit of the layout in a frame of `size`: min(0.95 × width, 0.83 × height).
    static double side(QSizeF size);

    // The illustration drawn into a frame of `size`, as the widget paints it.
    static void paint(QPainter &painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;
};
