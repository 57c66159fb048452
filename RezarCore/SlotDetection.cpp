#include "RezarCore/SlotDetection.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace SlotDetection {

QList<PhotoSlot> find(std::span<const std::uint8_t> mask, qint64 width, qint64 height)
{
    const qint64 W = width;
    const qint64 H = height;
    if (W < 1 || H < 1 || W > std::numeric_limits<std::int32_t>::max() || H > std::numeric_limits<std::int32_t>::max()
        || W > std::numeric_limits<qint64>::max() / H)
        return {};
    const qint64 N = W * H;
    if (qint64(mask.size()) != N)
        return {};

    const qint64 minBoxWidth = W < 120 ? 6 : W / 20;
    const qint64 minBoxHeight = H < 180 ? 6 : H / 30;
    const qint64 minCount = N < 7200 ? 24 : N / 300;

    std::vector<std::uint8_t> visited(std::size_t(N), 0);
    // Pixels are queued as (x, y) pairs, so no division is needed per pixel.
    struct Pixel {
        std::int32_t x;
        std::int32_t y;
    };
    std::vector<Pixel> queue;
    queue.reserve(std::size_t(N / 4));
    std::vector<Region> regions;
    const std::uint8_t *candidates = mask.data();
    std::uint8_t *seen = visited.data();

    for (qint64 start = 0; start < N; ++start) {
        if (!candidates[start] || seen[start])
            continue;
        queue.clear();
        seen[start] = 1;
        queue.push_back({std::int32_t(start % W), std::int32_t(start / W)});
        Region r{W, 0, H, 0, 0};
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const qint64 x = queue[head].x;
            const qint64 y = queue[head].y;
            const qint64 p = x + y * W;
            r.x0 = std::min(r.x0, x);
            r.x1 = std::max(r.x1, x);
            r.y0 = std::min(r.y0, y);
            r.y1 = std::max(r.y1, y);
            auto visit = [&](qint64 q, qint64 qx, qint64 qy) {
                if (candidates[q] && !seen[q]) {
                    seen[q] = 1;
                    queue.push_back({std::int32_t(qx), std::int32_t(qy)});
                }
            };
            if (x > 0)
                visit(p - 1, x - 1, y);
            if (x + 1 < W)
                visit(p + 1, x + 1, y);
            if (y > 0)
                visit(p - W, x, y - 1);
            if (y + 1 < H)
                visit(p + W, x, y + 1);
        }
        r.count = qint64(queue.size());

        const qint64 boxW = r.x1 - r.x0 + 1;
        const qint64 boxH = r.y1 - r.y0 + 1;
        const bool inside = r.x0 > 0 && r.y0 > 0 && r.x1 < W - 1 && r.y1 < H - 1;
        const bool bigEnough = boxW >= minBoxWidth && boxH >= minBoxHeight && r.count >= minCount;
        const bool filled = double(r.count) / (double(boxW) * double(boxH)) >= 0.55;
        if (inside && bigEnough && filled)
            regions.push_back(r);
    }

    if (regions.empty())
        return {};
    qint64 largest = 0;
    for (const Region &r : regions)
        largest = std::max(largest, r.count);
    std::erase_if(regions, [&](const Region &r) { return double(r.count) < 0.12 * double(largest); });
    if (regions.size() > 12)
        return {};

    std::stable_sort(regions.begin(), regions.end(), [](const Region &a, const Region &b) {
        return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    std::vector<Region> ordered;
    while (!regions.empty()) {
        const Region first = regions.front();
        const qint64 h = first.y1 - first.y0 + 1;
        const qint64 tolerance = h > 23 ? h / 12 : 2;
        std::vector<Region> row, rest;
        for (const Region &r : regions)
            (r.y0 - first.y0 <= tolerance ? row : rest).push_back(r);
        std::stable_sort(row.begin(), row.end(), [](const Region &a, const Region &b) { return a.x0 < b.x0; });
        ordered.insert(ordered.end(), row.begin(), row.end());
        regions = std::move(rest);
    }

    QList<PhotoSlot> slots;
    for (const Region &r : ordered) {
        slots.append(PhotoSlot(double(r.x0) / double(W), double(r.y0) / double(H),
                               double(r.x1 - r.x0 + 1) / double(W), double(r.y1 - r.y0 + 1) / double(H)));
    }
    return slots;
}

} // namespace SlotDetection
