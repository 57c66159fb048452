// The plain confirmation panel: it asks to print on the queue or cancel, printing first.
#include "PrintingViews/ConfirmationPrintPanel.h"

#include "support/Screenshot.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ConfirmationPanel, AsksToPrintOrCancel)
{
    PrintPanelRequest request{QStringLiteral("DNP_DS-RX1"), QStringLiteral("w288h432"), {}, nullptr};
    // The box comes from dialog() and is never run here, so its text and buttons are read without
    // a modal loop waiting for a click.
    const std::unique_ptr<QMessageBox> box = ConfirmationPrintPanel::dialog(request);
    EXPECT_EQ(box->text(), QStringLiteral("In trên DNP_DS-RX1?"));
    // A fatal check, because buttons()[0] below would index past the end of an empty list.
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("In"));
    EXPECT_EQ(box->defaultButton(), box->buttons()[0]);
    QStringList texts;
    for (QAbstractButton *b : box->buttons())
        texts.append(b->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Hủy")));
    EXPECT_FALSE(Screenshot::save(box.get(), QStringLiteral("Printing/confirmation-panel")).isEmpty());
}
