#pragma once
// The placeholder of an operator page whose subsystem is not built yet.

#include "Store/RezarStore.h"

#include <QWidget>

// An operator page that is not built yet: its title and one line, and the cards of it that
// are built already (`built`, shown under the line).
class PagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit PagePlaceholder(RezarStore::Page page, QList<QWidget *> built = {}, QWidget *parent = nullptr);

    RezarStore::Page page() const { return m_page; }
    // The window content height the page was given last.
    int availableHeight() const { return m_availableHeight; }
    void setAvailableHeight(int height) { m_availableHeight = height; }

private:
    RezarStore::Page m_page;
    int m_availableHeight = 0;
};
