/*
 * Asks a yes-or-no question before a print and, on yes, hands the request's own settings back as
 * the result. run() shows the box built by dialog() modally and treats everything but the print
 * button as a cancel.
 */
#include "PrintingViews/ConfirmationPrintPanel.h"

#include <QMessageBox>
#include <QPushButton>

std::unique_ptr<QMessageBox> ConfirmationPrintPanel::dialog(const PrintPanelRequest &request, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("In"));
    // Queue and paper names are shown literally, even if they contain markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("In trên ") + request.printer + QStringLiteral("?"));
    box->setInformativeText(QStringLiteral("Khổ giấy: ") + request.paperName);
    QPushButton *print = box->addButton(QStringLiteral("In"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Hủy"), QMessageBox::RejectRole);
    box->setDefaultButton(print);
    return box;
}

std::optional<PrintPanelResult> ConfirmationPrintPanel::run(const PrintPanelRequest &request)
{
    const std::unique_ptr<QMessageBox> box = dialog(request, m_parent);
    box->exec();
    // Escape and closing the box count as the reject button, so they return none as well.
    if (box->clickedButton() != box->buttons().value(0))
        return std::nullopt;
    PrintPanelResult result;
    result.printer = request.printer;
    result.paperName = request.paperName;
    result.options = request.options;
    // Filled by position, so the order must follow the layout's fields. Without a canvas the
    // layout keeps its initial value.
    if (request.canvas)
        result.layout = {request.canvas->autoRotate, request.canvas->scaleToFit, request.canvas->fillPaper,
                         request.canvas->scaleFactor, request.canvas->copiesPerPage};
    return result;
}
