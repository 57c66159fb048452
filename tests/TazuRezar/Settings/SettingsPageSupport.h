#pragma once
// Helpers of the settings pages' tests: a page in the workspace's content column (the
// window less the sidebar, padded 28 on the page background) at a window size, written
// whole to <build>/screenshots/Settings/<name>.png; finding a page's buttons and labels.

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignTheme.h"

#include "support/AwaitTask.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace SettingsTest {

inline void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Runs a page's coroutine to its end.
inline void finish(QCoro::Task<void> task)
{
    awaitTask([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// The workspace's content column around one page.
class PageFrame : public QWidget {
public:
    static constexpr int sidebarWidth = 234;
    static constexpr int padding = 28;

    explicit PageFrame(QWidget *page, QSize window = {1360, 900}) : m_page(page)
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::background());
        setPalette(palette);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(page);
        setWindowSize(window);
        show();
        settle();
    }
    void setWindowSize(QSize window)
    {
        m_window = window;
        const int width = window.width() - sidebarWidth;
        resize(width, window.height());
        settle();
        const int needed = layout()->totalHeightForWidth(width) > 0 ? layout()->totalHeightForWidth(width)
                                                                       : layout()->totalSizeHint().height();
        resize(width, std::max(window.height(), std::max(needed, layout()->totalMinimumSize().height())));
        settle();
    }
    // Writes the whole page at the window size; returns the file.
    QString save(const QString &name)
    {
        setWindowSize(m_window);
        return Screenshot::save(this, QStringLiteral("Settings/") + name);
    }
    // The same at both window sizes the workspace supports.
    void saveBoth(const QString &name)
    {
        const QSize was = m_window;
        setWindowSize({1360, 900});
        save(name + QStringLiteral("-1360"));
        setWindowSize({1050, 720});
        save(name + QStringLiteral("-1050"));
        setWindowSize(was);
    }

private:
    QWidget *m_page;
    QSize m_window;
};

// Chooses row `index` of a pop-up list as the operator does.
inline void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

inline QString buttonTitle(const QAbstractButton *button)
{
    if (auto *styled = qobject_cast<const StyledButton *>(button))
        return styled->label().text;
    return button->text();
}

// The visible button titled `title` inside `within` (none when there is none).
inline QAbstractButton *button(QWidget *within, const QString &title)
{
    for (QAbstractButton *b : within->findChildren<QAbstractButton *>()) {
        if (buttonTitle(b) == title && b->isVisibleTo(within))
            return b;
    }
    return nullptr;
}

// Whether a visible label inside `within` reads `text`.
inline bool showsText(QWidget *within, const QString &text)
{
    for (QLabel *label : within->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(within))
            return true;
    }
    return false;
}

// Lays `page` out at `width`, as tall as it wants to be there (as the workspace's scroll
// area does).
inline void fit(QWidget *page, int width)
{
    settle();
    page->resize(width, 100);
    settle();
    page->resize(width, std::max(page->heightForWidth(width), page->minimumSizeHint().height()));
    settle();
}

} // namespace SettingsTest
