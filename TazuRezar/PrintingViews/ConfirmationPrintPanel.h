#pragma once
// The print panel of a booth without the full print dialog.

#include "Printing/PrintPanel.h"

#include <memory>

class QMessageBox;
class QWidget;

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
