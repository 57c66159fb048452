/*
 * Asks the operator to confirm the print on the named queue and, once accepted, hands the
 * request's queue, paper and options back with the canvas's current layout values.
 */
#include "Printing/PrintPanel.h"

#include <QMessageBox>
#include <QPushButton>

std::optional<PrintPanelResult> ConfirmationPrintPanel::run(const PrintPanelRequest &request)
{
    QMessageBox box(m_parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("In"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("In trên ") + request.printer + QStringLiteral("?"));
    QPushButton *print = box.addButton(QStringLiteral("In"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Hủy"), QMessageBox::RejectRole);
    box.setDefaultButton(print);
    box.exec();
    // Closing the box without a button counts as a cancel too.
    if (box.clickedButton() != print)
        return std::nullopt;
    PrintPanelResult result;
    result.printer = request.printer;
    result.paperName = request.paperName;
    result.options = request.options;
    // Without a canvas the result keeps PrintLayout's defaults. The values must stand in the order
    // of PrintLayout's members.
    if (request.canvas)
        result.layout = {request.canvas->autoRotate, request.canvas->scaleToFit, request.canvas->fillPaper,
                         request.canvas->scaleFactor, request.canvas->copiesPerPage};
    return result;
}
