#pragma once
// What the camera asks of the live preview processor, the renderer of the filtered camera
// preview:
// - configure(preset, reset): the look to render (none, or one that changes nothing: frames
//   are dropped); a new look, or reset, drops the waiting and finished work;
// - invalidate(): nothing submitted before the call is delivered afterwards;
// - submit(frame, deliver): only the newest frame waits; `deliver` runs at most once, on
//   the GUI thread, only for a frame still current and submitted less than 0.75 s before.
// The camera keeps one processor for its whole life.

#include "Imaging/LivePreviewFrame.h"
#include "RezarCore/ModelsColorPreset.h"

#include <QImage>

#include <functional>
#include <optional>


class LivePreviewProcessor {
public:
    using Delivery = std::function<void(const LivePreviewFrame &)>;

    virtual ~LivePreviewProcessor() = default;
    virtual void configure(const std::optional<ColorPreset> &preset, bool reset) = 0;
    virtual void invalidate() = 0;
    virtual void submit(const QImage &frame, Delivery deliver) = 0;
};
