#pragma once
// The live beauty proof: an outside test tool drops a request file into this user's private
// runtime folder; the first live frame whose faces satisfy it claims it, and at the end of that
// frame the raw frame, the displayed frame, the preset, every pipeline stage and a summary are
// written into the folder the request names. Without a request the cost is one file test per
// frame.
//
// The request is "tazu-beauty-<pid>.request.json" in $XDG_RUNTIME_DIR/TazuRezar (made 0700 and
// checked to be this user's own, never a shared temporary folder). It is read only when it is
// a regular file, opened without following links and at most 64 KiB. Keys: "requireOpenMouth"
// (bool), "minimumFaceWidth" (number, fraction of the frame width), "directory" (absolute path
// of the output folder, created 0700 when missing).

#include "Beauty/Beauty.h"

#include "RezarCore/ModelsColorPreset.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class LiveBeautyProof {
public:
    // The private folder of the request, made when missing; empty when there is none that is
    // safe (no runtime folder, or one not owned by this user or open to others).
    static QString requestFolder();
    static QString requestURL();

    static std::unique_ptr<LiveBeautyProof> claim(const QList<BeautyFace> &faces);

    explicit LiveBeautyProof(QString directory) : m_directory(std::move(directory)) {}

    const QString &directory() const { return m_directory; }
    // The trace the pipeline calls with each stage.
    BeautyEngine::Trace trace();
    const QList<std::pair<QString, QImage>> &stages() const { return m_stages; }

    void finish(const QImage &raw, const QImage &rendered, const ColorPreset &preset, const QList<BeautyFace> &faces);

private:
    QString m_directory;
    QList<std::pair<QString, QImage>> m_stages;
};

// The application's short version text ("dev" when none is set).
QString appVersionShort();
