#pragma once
// A live preview processor that keeps every rule of the processor (presets, generations,
// only the newest frame waiting, delivery on the GUI thread within 0.75 s) but renders
// nothing: a delivered frame is the submitted one, with the beauty count -1. It is the
// camera's own processor when none is handed in (tools, tests and benchmarks that show the
// frames as taken).

#include "Imaging/LivePreviewProcessor.h"
#include "RezarCore/Async.h"

#include <QObject>

#include <memory>
#include <mutex>

class PassThroughPreviewProcessor final : public LivePreviewProcessor {
public:
    // `deliveryContext`: the GUI-thread object deliveries are posted to (default: the
    // application object); `clock`: the clock of the 0.75 s rule.
    explicit PassThroughPreviewProcessor(QObject *deliveryContext = nullptr, Async::Clock *clock = nullptr);
    ~PassThroughPreviewProcessor() override;

    void configure(const std::optional<ColorPreset> &preset, bool reset) override;
    void invalidate() override;
    void submit(const QImage &frame, Delivery deliver) override;

    // Test access: the generation and whether a look is set.
    quint64 generation() const;
    bool hasPreset() const;

private:
    struct Request {
        QImage frame;
        Delivery deliver;
        quint64 generation = 0;
        Async::TimePoint submitted;
    };
    void processNext();

    QObject *m_context;
    Async::Clock &m_clock;
    mutable std::mutex m_lock;
    std::optional<ColorPreset> m_preset;
    quint64 m_generation = 0;
    std::optional<Request> m_pending;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Async::SerialQueue m_queue{QStringLiteral("tazu.beauty.live")};
};
