#pragma once
// The face detector's and landmark model's inner loops, behind a plain C interface. dlib's
// HOG scan and its shape predictor are header templates compiled into this code, so their
// speed depends on the instruction set it is built for: the program carries the code twice
// (baseline x86-64 and x86-64-v3 with AVX2 and FMA), each copy in a module of its own whose
// symbols stay private, and picks at start the one the processor can run.

#include "BeautyHotKernels.h"

#include <cstddef>
#include <cstdint>

extern "C" {

struct FaceHotBox {
    long left, top, right, bottom; // pixels, y down, inclusive as dlib counts them
    double score;                  // detection margin; 0 = the detector's threshold
};

struct FaceHotPath {
    const char *variant; // "x86-64" or "x86-64-v3"
    // Loads the 68-point model; null on failure with the reason in `error`.
    void *(*loadPredictor)(const char *path, char *error, std::size_t errorSize);
    // HOG faces of an 8-bit grey picture, at most `capacity` written; the count found.
    int (*detect)(const std::uint8_t *grey, int width, int height, std::size_t stride, FaceHotBox *out,
                  int capacity);
    // The detector's image pyramid, built one level at a time so that levels can be scanned on
    // other threads while the next is made: `newPyramid` copies the picture as level 0;
    // `pyramidDown` adds the next level (5/6 of the last) and returns its index, −1 once the
    // last level is too small for the 80-pixel window, −2 on failure (then nothing is added). A level,
    // once added, never changes; adding one while others are scanned is safe.
    void *(*newPyramid)(const std::uint8_t *grey, int width, int height, std::size_t stride);
    int (*pyramidDown)(void *pyramid);
    // HOG faces of one level; boxes in level 0's pixels, before overlap removal. The count
    // found, or −1 on failure.
    int (*detectPyramidLevel)(const void *pyramid, int level, FaceHotBox *out, int capacity);
    void (*deletePyramid)(void *pyramid);
    // Removes overlapping boxes as the detector does (strongest first); returns the count kept.
    int (*suppress)(FaceHotBox *boxes, int count);
    // The 68 landmark points (x, y pixels, y down) of the face in `box`; the model reads the
    // picture as given (callers pass the part around the box, see landmarkPart).
    void (*landmarks)(const void *predictor, const std::uint8_t *grey, int width, int height, std::size_t stride,
                      const FaceHotBox *box, double *xy136);
    // The beauty engine's loops built for the same instruction set.
    const BeautyHotKernels *kernels;
};

// Each module exports this one function.
const FaceHotPath *tazu_face_hot_path();
// The kernels of the module (BeautyHotKernels.cpp).
const BeautyHotKernels *tazu_beauty_hot_kernels();
}
