#pragma once
// What is still missing before guests can be served: a web album for the current event,
// at least one usable frame, and a camera (or the simulation). A plain value built afresh
// from the store and the camera state each time a page is drawn; it changes nothing.

#include "Store/RezarStore.h"

#include <QList>
#include <QString>

#include <optional>

// The part of the camera controller's state the checklist reads.
struct CameraReadiness {
    bool connected = false;
    QString status;     // the controller's one-line status
};

class SetupChecklist {
public:
    struct Step {
        int id = 0;
        QString title;
        QString detail;
        QString hint;
        bool done = false;
        RezarStore::Page page = RezarStore::Page::start;
        QString action;
        QString symbol;
    };

    SetupChecklist(const RezarStore &store, const CameraReadiness &camera);

    // Whether the current event counts as linked to a web album.
    static bool albumLinked(const RezarStore &store);

    const QList<Step> &steps() const { return m_steps; }
    int remaining() const;
    std::optional<Step> next() const;

private:
    QList<Step> m_steps;
};
