#pragma once
// A face detector for the guest engine's tests: every picture shows `faces` acceptable
// faces side by side, from left to right, so the real photo renderer counts them. Installed
// for the lifetime of a DetectorScope (the engine's remembered analyses are dropped on both
// ends).

#include "Beauty/Beauty.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace RezarTest {

class FacesDetector : public BeautyEngine::FaceDetector {
public:
    std::atomic<int> faces{1};
    std::optional<QList<BeautyEngine::Observation>> detect(const QImage &) override
    {
        QList<BeautyEngine::Observation> list;
        const int count = faces;
        for (int i = 0; i < count; ++i) {
            BeautyEngine::Observation o;
            o.box = QRectF(0.02 + i * (0.96 / std::max(count, 1)), 0.4, 0.1, 0.15);
            o.confidence = 0.95f;
            o.hasLandmarks = true;
            const int counts[10] = {17, 6, 6, 5, 5, 8, 4, 8, 12, 8};
            for (int r = 0; r < 10; ++r)
                for (int k = 0; k < counts[r]; ++k) {
                    const double a = 2 * M_PI * k / counts[r];
                    o.regions[std::size_t(r)].append(QPointF(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)));
                }
            list.append(o);
        }
        return list;
    }
};

struct DetectorScope {
    std::shared_ptr<FacesDetector> detector = std::make_shared<FacesDetector>();
    DetectorScope()
    {
        BeautyEngine::clearCache();
        BeautyEngine::setDetectorForTesting(detector);
    }
    ~DetectorScope()
    {
        BeautyEngine::setDetectorForTesting(nullptr);
        BeautyEngine::clearCache();
    }
};

} // namespace RezarTest
