// dlib's HOG face detector and 68-point shape predictor behind the plain interface of
// FaceHotPath.h. Built once per instruction-set variant (TAZU_HOT_VARIANT names it).

#include "FaceHotPath.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/image_pyramid.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef TAZU_HOT_VARIANT
#define TAZU_HOT_VARIANT "x86-64"
#endif

namespace {

// A grey picture in caller memory, seen through dlib's generic image interface.
struct GreyView {
    const std::uint8_t *data;
    long width, height;
    std::size_t stride;
};

using Detector = dlib::frontal_face_detector;

// The detector keeps scratch buffers while it runs, so every thread has its own copy.
Detector &detector()
{
    // Unpacking the detector's weights is slow: done once, then copied for each thread.
    static const Detector prototype = dlib::get_frontal_face_detector();
    thread_local std::unique_ptr<Detector> d;
    if (!d)
        d = std::make_unique<Detector>(prototype);
    return *d;
}

// A copy that scans one pyramid level only.
Detector &singleLevelDetector()
{
    thread_local std::unique_ptr<Detector> d;
    if (!d) {
        Detector &full = detector();
        Detector::image_scanner_type scanner;
        scanner.copy_configuration(full.get_scanner());
        scanner.set_max_pyramid_levels(1);
        std::vector<Detector::feature_vector_type> w;
        for (unsigned long i = 0; i < full.num_detectors(); ++i)
            w.push_back(full.get_w(i));
        d = std::make_unique<Detector>(scanner, full.get_overlap_tester(), w);
    }
    return *d;
}

dlib::array2d<unsigned char> copyOf(const std::uint8_t *grey, int width, int height, std::size_t stride)
{
    dlib::array2d<unsigned char> img(height, width);
    for (int y = 0; y < height; ++y)
        std::memcpy(&img[y][0], grey + std::size_t(y) * stride, std::size_t(width));
    return img;
}

int writeBoxes(const std::vector<dlib::rect_detection> &dets, FaceHotBox *out, int capacity)
{
    int n = 0;
    for (const auto &d : dets) {
        if (n >= capacity)
            break;
        out[n++] = FaceHotBox{d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(), d.detection_confidence};
    }
    return int(dets.size());
}

void *loadPredictor(const char *path, char *error, std::size_t errorSize)
{
    try {
        auto sp = std::make_unique<dlib::shape_predictor>();
        dlib::deserialize(path) >> *sp;
        if (sp->num_parts() != 68)
            throw std::runtime_error("the model does not have 68 points");
        return sp.release();
    } catch (const std::exception &e) {
        if (error && errorSize) {
            std::strncpy(error, e.what(), errorSize - 1);
            error[errorSize - 1] = 0;
        }
        return nullptr;
    }
}

int detect(const std::uint8_t *grey, int width, int height, std::size_t stride, FaceHotBox *out, int capacity)
{
    try {
        const auto img = copyOf(grey, width, height, stride);
        std::vector<dlib::rect_detection> dets;
        detector()(img, dets, 0.0);
        return writeBoxes(dets, out, capacity);
    } catch (...) {
        return -1;
    }
}

// The detector's pyramid. Its slots are made up front, so appending a level never moves the
// others: one thread appends while others scan the levels made before (the caller orders the
// two). Only the appending thread reads `count`.
struct Pyramid {
    static constexpr int capacity = 128; // 5/6 per level: far below 80 pixels long before
    std::vector<dlib::array2d<unsigned char>> levels = std::vector<dlib::array2d<unsigned char>>(capacity);
    int count = 0;
    dlib::pyramid_down<6> down;
};

void *newPyramid(const std::uint8_t *grey, int width, int height, std::size_t stride)
{
    try {
        auto p = std::make_unique<Pyramid>();
        p->levels[0] = copyOf(grey, width, height, stride);
        p->count = 1;
        return p.release();
    } catch (...) {
        return nullptr;
    }
}

int pyramidDown(void *pyramid)
{
    auto &p = *static_cast<Pyramid *>(pyramid);
    const auto &last = p.levels[std::size_t(p.count - 1)];
    // The scanner skips pictures too small for its window.
    if (p.count >= Pyramid::capacity || last.nc() < 80 || last.nr() < 80)
        return -1;
    try {
        dlib::array2d<unsigned char> next;
        p.down(last, next);
        if (next.nc() < 80 || next.nr() < 80)
            return -1;
        p.levels[std::size_t(p.count)].swap(next);
        return p.count++;
    } catch (...) {
        return -2;
    }
}

int detectPyramidLevel(const void *pyramid, int level, FaceHotBox *out, int capacity)
{
    try {
        const auto &p = *static_cast<const Pyramid *>(pyramid);
        if (level < 0 || level >= Pyramid::capacity)
            return -1;
        const auto &img = p.levels[std::size_t(level)];
        if (img.nc() < 80 || img.nr() < 80)
            return 0;
        std::vector<dlib::rect_detection> dets;
        singleLevelDetector()(img, dets, 0.0);
        for (auto &d : dets)
            d.rect = p.down.rect_up(d.rect, unsigned(level));
        return writeBoxes(dets, out, capacity);
    } catch (...) {
        return -1;
    }
}

void deletePyramid(void *pyramid)
{
    delete static_cast<Pyramid *>(pyramid);
}

int suppress(FaceHotBox *boxes, int count)
{
    std::sort(boxes, boxes + count, [](const FaceHotBox &a, const FaceHotBox &b) { return a.score > b.score; });
    const dlib::test_box_overlap overlap = detector().get_overlap_tester();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const dlib::rectangle r(boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
        bool clash = false;
        for (int j = 0; j < kept && !clash; ++j)
            clash = overlap(r, dlib::rectangle(boxes[j].left, boxes[j].top, boxes[j].right, boxes[j].bottom));
        if (!clash)
            boxes[kept++] = boxes[i];
    }
    return kept;
}

void landmarks(const void *predictor, const std::uint8_t *grey, int width, int height, std::size_t stride,
               const FaceHotBox *box, double *xy136)
{
    const auto &sp = *static_cast<const dlib::shape_predictor *>(predictor);
    const auto part = copyOf(grey, width, height, stride);
    const dlib::full_object_detection shape = sp(part, dlib::rectangle(box->left, box->top, box->right, box->bottom));
    for (unsigned long i = 0; i < 68; ++i) {
        xy136[2 * i] = double(shape.part(i).x());
        xy136[2 * i + 1] = double(shape.part(i).y());
    }
}

const FaceHotPath hotPath{TAZU_HOT_VARIANT, loadPredictor, detect, newPyramid, pyramidDown,
                         detectPyramidLevel, deletePyramid, suppress, landmarks,
                         tazu_beauty_hot_kernels()};

} // namespace

extern "C" __attribute__((visibility("default"))) const FaceHotPath *tazu_face_hot_path()
{
    return &hotPath;
}
