#pragma once
// What the Frames page's layer card hands to the design area it hosts: the canvas of the
// selected layered template, the paper it prints on, the QR hint and the callback after a
// committed change. The card makes a fresh design area whenever the template changes, so
// nothing of one template's design (its undo history, say) reaches another.

#include "RezarCore/Binding.h"
#include "RezarCore/FrameCanvas.h"

#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>

struct FrameCanvasHostInputs {
    QUuid templateID;
    Binding<FrameCanvas> canvas;
    double paperAspect = 2.0 / 3.0; // width ÷ height of the printed page
    QSize paperPixels;              // the print's size at 300 dpi
    QString qrHint;
    std::function<void()> onChange;
};
