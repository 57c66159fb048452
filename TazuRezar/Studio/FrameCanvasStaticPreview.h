#pragma once
// The layer card's design area until the canvas editor is in: the selected layered
// template's design drawn at the size the card gives it, centred at print proportions on
// the page's background. It has no controls and writes nothing. The design is drawn on a
// worker whenever the area's size changes; the previous drawing (or a plain sheet) shows
// until the new one is ready.

#include "Studio/FrameCanvasHost.h"

#include <QWidget>

class FramePictureJob;

class FrameCanvasStaticPreview : public QWidget {
    Q_OBJECT
public:
    FrameCanvasStaticPreview(const FrameCanvasHostInputs &inputs, QWidget *parent = nullptr);

    const FrameCanvasHostInputs &inputs() const { return m_inputs; }
    // Where the page is drawn inside the area.
    QRectF pageRect() const;
    // Whether a drawing is still under way.
    bool drawing() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void redraw();

    FrameCanvasHostInputs m_inputs;
    FramePictureJob *m_job;
    QSize m_drawnFor;
};
