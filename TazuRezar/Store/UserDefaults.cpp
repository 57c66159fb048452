#include "Store/UserDefaults.h"

namespace UserDefaults {

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(QStringLiteral("net.tazu"), QStringLiteral("TazuRezar"));
}

} // namespace UserDefaults
