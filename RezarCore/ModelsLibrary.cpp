#include "RezarCore/ModelsLibrary.h"

RezarEvent::RezarEvent(QString name)
    : id(QUuid::createUuid()), name(std::move(name)), date(Timestamp::now()),
      templates(FrameTemplate::defaults())
{
}

Library::Library()
    : events{RezarEvent(QStringLiteral("Sự kiện đầu tiên"))}, presets(ColorPreset::defaults())
{
}
