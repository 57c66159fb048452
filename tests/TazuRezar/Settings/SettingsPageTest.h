#pragma once
// What the settings page tests share: running pending events and paints, and laying a page
// out at a width as tall as it wants to be there (as the workspace's scroll area does).

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace SettingsPageTest {

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline void fit(QWidget *page, int width)
{
    settle();
    page->resize(width, 100);
    settle();
    page->resize(width, std::max(page->heightForWidth(width), page->minimumSizeHint().height()));
    settle();
}

} // namespace SettingsPageTest
