#pragma once
// The operator pages: one row per RezarStore::Page with its sidebar title and symbol, its
// command in the "Điều hướng" menu (title and shortcut, when it has one) and the factory of
// its view. The sidebar, the menu commands and the workspace's content all read this table.

#include "Store/RezarStore.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class BoothServices;
class QWidget;

// What a page's factory gets.
struct WorkspacePageContext {
    BoothServices &booth;
    std::function<void()> launch;   // the workspace's open-booth operation
    int availableHeight = 0;        // the window content height
};

// A page's view as built, with what the workspace tells it later.
struct WorkspacePageView {
    QWidget *widget = nullptr;
    // Called with the new window content height on every resize (none: the page does not
    // use it). The page is never rebuilt for a new height.
    std::function<void(int height)> setAvailableHeight;
};

struct WorkspacePage {
    RezarStore::Page page;
    QString title;          // the sidebar row's title (the page's raw value)
    QString symbol;         // the sidebar row's symbol
    QString commandTitle;   // the "Điều hướng" menu item; empty: the page has no command
    QKeySequence shortcut;
    // Start and Overview read the store once when built, so they are built again on every
    // change of the store or the camera; every other page refreshes itself in place and is
    // built only when the page changes.
    bool rebuiltOnChange = false;
    // Builds the page's view (every row has one).
    std::function<WorkspacePageView(const WorkspacePageContext &)> make;
};

namespace WorkspacePages {
// Every page, in the order of RezarStore::Page.
const QList<WorkspacePage> &all();
const WorkspacePage &row(RezarStore::Page page);
// The view of `page`, built by its row's factory.
WorkspacePageView make(RezarStore::Page page, const WorkspacePageContext &context);
} // namespace WorkspacePages
