#pragma once
// The live viewfinder of the ready and capture screens. In simulation mode it shows the
// sample photo of the current shot itself, filling the space and cropping the rest;
// otherwise it holds the live camera picture the screen was given. The content is clipped
// to a rounded rectangle, optionally outlined.

#include "CameraViews/CameraPreview.h"
#include "Rezar/RezarView.h"

#include <QImage>
#include <QRegion>
#include <QPointer>
#include <QWidget>

class QPainter;

class RezarViewfinder : public QWidget {
    Q_OBJECT

public:
    RezarViewfinder(RezarViewModel &model, const RezarView::Parts &parts, qreal radius, qreal outlineWidth,
                    QWidget *parent = nullptr);

    bool showsDemo() const;
    QWidget *live() const { return m_live; }
    // Follows simulation mode (builds or drops the live picture).
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMask();
    void paintOutline(QPainter &painter) const;
    void paintCap(QPaintEvent *event);

    RezarViewModel &m_model;
    const RezarView::Parts &m_parts;
    qreal m_radius;
    qreal m_outline;
    QPointer<QWidget> m_live;
    QPointer<QWidget> m_cap;
    QImage m_demo;
    int m_demoShot = -1;
    // The cap drawn once per size: the corners in the page colour and the outline, and the
    // thin region outside which it is transparent (the only part copied on each frame).
    QImage m_capImage;
    QRegion m_capRegion;
};

// The live picture until the camera's own surface is given: the camera's newest frame,
// filling the view and cropping the rest, mirrored when the event asks for it.
class RezarLiveStandIn : public QWidget {
    Q_OBJECT

public:
    RezarLiveStandIn(RezarViewModel &model, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    RezarViewModel &m_model;
    FittedFrame m_fitted{false};
};
