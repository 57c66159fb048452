#pragma once
// The user defaults of the program: one settings store that every subsystem opens the
// same way (organisation "net.tazu", application "TazuRezar").

#include <QSettings>

#include <memory>

namespace UserDefaults {

std::unique_ptr<QSettings> open();

// Whether leaving the guest screen asks for the operator PIN (when one is stored): the
// value under "require-kiosk-pin", on while the key is absent. A setting of this computer,
// shared by the security page, the guest screen page and the guest screen.
inline constexpr const char *requireKioskPINKey = "require-kiosk-pin";
bool requireKioskPIN();
void setRequireKioskPIN(bool required);

} // namespace UserDefaults
