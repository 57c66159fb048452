#pragma once
// The user defaults of the program: one settings store that every subsystem opens the
// same way (organisation "net.tazu", application "TazuRezar").

#include <QSettings>

#include <memory>

namespace UserDefaults {

std::unique_ptr<QSettings> open();

} // namespace UserDefaults
