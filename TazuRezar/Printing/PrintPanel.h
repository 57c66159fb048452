#pragma once
// The print panel a print with `dialog` shows: it gets the queue, the configured paper, the
// job options and the canvas with its five layout values; it returns nothing when the
// operator cancels ("Hủy"), else the confirmed queue, paper, orientation, options and
// layout values. The panels themselves are views (PrintingViews/).

#include "Printing/PrintCanvas.h"
#include "Printing/PrintTicket.h"

#include <QString>

#include <optional>

struct PrintPanelRequest {
    QString printer;
    QString paperName;
    PrintOptions options;
    PrintCanvas *canvas = nullptr; // its layout values are the panel's starting point
};

struct PrintPanelResult {
    QString printer;
    QString paperName;
    bool landscape = false;
    PrintOptions options;
    PrintLayout layout;
};

class PrintPanel {
public:
    virtual ~PrintPanel() = default;
    // Modal; GUI thread.
    virtual std::optional<PrintPanelResult> run(const PrintPanelRequest &request) = 0;
};
