#pragma once
// The booth camera's live preview processor: the live beauty renderer (looks and face
// retouching on its own thread, paced, newest frame only). The composition root hands it to
// the camera; the camera itself only knows the processor's interface.

#include "Imaging/LivePreviewProcessor.h"
#include "Render/RealtimeBeauty.h"

class RealtimeLivePreview final : public LivePreviewProcessor {
public:
    RealtimeLivePreview(QObject *deliveryContext, Async::Clock *clock, Async::Sleeper *sleeper)
        : m_processor({}, deliveryContext, clock, sleeper)
    {
    }
    void configure(const std::optional<ColorPreset> &preset, bool reset) override { m_processor.configure(preset, reset); }
    void invalidate() override { m_processor.invalidate(); }
    void submit(const QImage &frame, Delivery deliver) override { m_processor.submit(frame, std::move(deliver)); }

private:
    RealtimePreviewProcessor m_processor;
};
