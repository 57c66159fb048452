#pragma once
// The library: the root of the persisted data ("library.json"), holding every event with
// its settings and frame templates, every guest session, the colour presets shared by all
// events and the choice of the current event. Both types read strictly; one value that
// fails to read fails the whole document.

#include "RezarCore/ModelsColorPreset.h"
#include "RezarCore/ModelsEventSettings.h"
#include "RezarCore/ModelsSession.h"
#include "RezarCore/ModelsTemplate.h"

// One event project.
struct RezarEvent {
    QUuid id;
    QString name;
    Timestamp date;
    QString location;
    EventSettings settings;           // read tolerantly
    QList<FrameTemplate> templates;

    // An empty event, the starting point of the reader.
    RezarEvent() = default;
    // A new event: fresh id, dated now, no location, default settings and the built-in
    // frame templates.
    explicit RezarEvent(QString name);

    friend bool operator==(const RezarEvent &, const RezarEvent &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("name", self.name)("date", self.date)("location", self.location)
         ("settings", self.settings)("templates", self.templates);
    }
};

struct Library {
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QList<RezarEvent> events;
    QList<SessionRecord> sessions;
    QList<ColorPreset> presets;
    // The current event; absent or naming no event: the first event.
    std::optional<QUuid> selectedEventID;

    // A fresh library: one event named "Sự kiện đầu tiên" with default settings and the
    // built-in templates, no sessions, the built-in colour presets, no current event.
    Library();

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("version", self.version)("events", self.events)("sessions", self.sessions)("presets", self.presets)
         ("selectedEventID", self.selectedEventID);
    }
};
