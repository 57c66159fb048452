#pragma once
// The print panel a print with `dialog` shows: it gets the queue, the configured paper, the
// job options and the canvas with its five layout values; it returns nothing when the
// operator cancels ("Hủy"), else the confirmed queue, paper, orientation, options and
// layout values.

#include "Printing/PrintCanvas.h"
#include "Printing/PrintTicket.h"

#include <QString>

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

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

// A plain confirmation that keeps every default: print or cancel.
class ConfirmationPrintPanel final : public PrintPanel {
public:
    explicit ConfirmationPrintPanel(QWidget *parent = nullptr) : m_parent(parent) {}
    std::optional<PrintPanelResult> run(const PrintPanelRequest &request) override;
    // The question it asks (its first button prints).
    static std::unique_ptr<QMessageBox> dialog(const PrintPanelRequest &request, QWidget *parent = nullptr);

private:
    QWidget *m_parent;
};
