/*
 * Reads and writes the program's settings through a fresh QSettings handle per call, so callers
 * share no handle or its lifetime.
 */
#include "Store/UserDefaults.h"

namespace UserDefaults {

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(QStringLiteral("net.tazu"), QStringLiteral("TazuRezar"));
}

bool requireKioskPIN()
{
    return open()->value(QLatin1StringView(requireKioskPINKey), true).toBool();
}

void setRequireKioskPIN(bool required)
{
    open()->setValue(QLatin1StringView(requireKioskPINKey), required);
}

} // namespace UserDefaults
