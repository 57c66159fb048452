// The edits of the operator pages that change more than one stored field: opening an event,
// the capture modes, the frame templates and the welcome layout. The pages decide what to
// change; the library is changed and saved here only.
#include "Store/RezarStore.h"

#include "RezarCore/WelcomeCanvas.h"

void RezarStore::selectEvent(const QUuid &id)
{
    m_library.selectedEventID = id;
    Q_EMIT libraryChanged();
    save();
}

void RezarStore::setCaptureModeEnabled(CaptureMode mode, bool enabled)
{
    RezarEvent *event = editableCurrentEvent();
    if (!event)
        return;
    event->settings = setCaptureMode(event->settings, mode, enabled);
    Q_EMIT libraryChanged();
    save();
}

bool RezarStore::addTemplate(const FrameTemplate &frame)
{
    RezarEvent *event = editableCurrentEvent();
    if (!event)
        return false;
    event->templates.append(frame);
    Q_EMIT libraryChanged();
    save();
    return true;
}

bool RezarStore::editTemplate(qsizetype position, const std::function<void(FrameTemplate &)> &change, TemplateSave when)
{
    RezarEvent *event = editableCurrentEvent();
    if (!event || position < 0 || position >= event->templates.size())
        return false;
    change(event->templates[position]);
    Q_EMIT libraryChanged();
    if (when == TemplateSave::coalesced)
        scheduleSave();
    return true;
}

bool RezarStore::saveWelcomeLayout(const QUuid &eventID, const EventSettings &draft)
{
    const std::optional<qsizetype> index = eventIndexOf(eventID);
    if (!index)
        return false;
    const Library before = m_library;
    EventSettings &settings = m_library.events[*index].settings;
    settings.welcomeCanvas = draft.welcomeCanvas ? std::optional(draft.welcomeCanvas->normalized()) : std::nullopt;
    settings.welcome = draft.welcome;
    settings.subtitle = draft.subtitle;
    settings.accent = draft.accent;
    settings.logoPath = draft.logoPath;
    settings.backgroundPath = draft.backgroundPath;
    Q_EMIT libraryChanged();
    if (save())
        return true;
    // The library as it was before, exactly.
    m_library = before;
    Q_EMIT libraryChanged();
    return false;
}
