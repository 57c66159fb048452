#pragma once
// Switches the C locale (and Qt's default locale) to one that writes decimal commas for the
// lifetime of the object, so a test can prove that a text does not depend on the locale.

#include <QLocale>

#include <clocale>
#include <string>

class CommaLocale {
public:
    CommaLocale()
        : m_saved(std::setlocale(LC_ALL, nullptr)), m_savedQt(QLocale())
    {
        for (const char *name : {"vi_VN.UTF-8", "vi_VN.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_name = name;
                break;
            }
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, m_saved.c_str());
        QLocale::setDefault(m_savedQt);
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    // False when no comma-decimal locale is installed (scripts/install-deps makes them).
    bool active() const { return m_name != nullptr && std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string m_saved;
    QLocale m_savedQt;
    const char *m_name = nullptr;
};
