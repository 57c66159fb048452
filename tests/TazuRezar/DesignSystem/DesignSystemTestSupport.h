#pragma once
// Helpers of the UI kit tests: a shown host window, real pointer and key events, pixels.

#include "DesignSystem/StudioDesignTheme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace DesignSystemTest {

// A window of the page background holding one control, shown and active.
struct Host {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout *layout = new QVBoxLayout(window.get());

    Host()
    {
        layout->setContentsMargins(24, 24, 24, 24);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, Theme::background());
        window->setPalette(pal);
        window->setAutoFillBackground(true);
    }

    template<class W>
    W *add(W *widget, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
    {
        layout->addWidget(widget, 0, alignment);
        return widget;
    }

    void show(QSize size = {})
    {
        window->resize(size.isValid() ? size : window->sizeHint());
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowExposed(window.get());
        settle();
        if (QWidget *f = window->focusWidget())
            f->clearFocus();
        settle();
    }

    QImage grab()
    {
        settle();
        return window->grab().toImage();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
};

// The pointer entering a widget (what a window system sends when the mouse moves over it).
inline void enter(QWidget *w)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent e(local, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
}

inline void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Whether two colours are within `tolerance` on every channel.
inline bool near(QColor a, QColor b, int tolerance = 3)
{
    a = a.toRgb();
    b = b.toRgb();
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// `over` composited with its alpha on an opaque `under`.
inline QColor over(const QColor &top, const QColor &under)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The pixel of the host's grab at a point of `w`.
inline QColor pixelOf(Host &host, QWidget *w, QPoint local)
{
    const QImage img = host.grab();
    return img.pixelColor(w->mapTo(host.window.get(), local));
}

// Reduced motion switched on or off for one scope.
struct ReducedMotion {
    explicit ReducedMotion(bool on) { qApp->setProperty(StudioMotion::reduceMotionProperty, on); }
    ~ReducedMotion() { qApp->setProperty(StudioMotion::reduceMotionProperty, QVariant()); }
};

} // namespace DesignSystemTest
