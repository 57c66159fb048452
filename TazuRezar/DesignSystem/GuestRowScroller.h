#pragma once
// A horizontal row that a guest scrolls on the booth's touch screen (the frame gallery, the
// filter chips, the shot tiles): no scroll indicators and no background of its own. It
// follows a drag of a finger or of the left mouse button with kinetic scrolling, while a
// tap still reaches the tile under it; the vertical wheel scrolls it as well as the
// horizontal one. A wheel turn the row cannot follow (nothing to scroll, or already at that
// end) goes on to the scroll area around it.

#include <QScrollArea>

class GuestRowScroller : public QScrollArea {
    Q_OBJECT
public:
    // `row` becomes the area's widget, resized to the area's height (widgetResizable);
    // the area is as high as the row wants to be.
    explicit GuestRowScroller(QWidget *row, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *) override;
};
