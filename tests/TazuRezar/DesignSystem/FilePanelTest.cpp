// The booth's file panels where Qt draws its own: every label, button and filter name the
// operator reads is Vietnamese, for each kind of panel, replacing a file is asked in the
// booth's words, and the panel answers what was chosen.

#include "DesignSystem/StudioFilePanel.h"

#include "support/Screenshot.h"

#include "../App/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using StudioFilePanel::Kind;

namespace {

// What the shown panel says on its labels, push buttons and type list.
QStringList shownTexts(QFileDialog &panel)
{
    QStringList texts;
    for (QLabel *label : panel.findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    for (QAbstractButton *button : panel.findChildren<QAbstractButton *>())
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->text();
    for (QComboBox *combo : panel.findChildren<QComboBox *>())
        for (int i = 0; i < combo->count(); ++i)
            if (combo->isVisible())
                texts << combo->itemText(i);
    return texts;
}

TEST(StudioFilePanel, EveryKindSpeaksVietnamese)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    struct Case {
        const char *name;
        StudioFilePanel::Request request;
        QStringList expected;
    };
    const QString image = QStringLiteral("Ảnh (*.png *.jpg)");
    const Case cases[] = {
        {"one picture", {Kind::openFile, QStringLiteral("Chọn ảnh"), {image}, root.path()},
         {QStringLiteral("Tìm trong:"), QStringLiteral("Tên tệp:"), QStringLiteral("Loại tệp:"), QStringLiteral("Mở"),
          QStringLiteral("Hủy"), image}},
        {"pictures", {Kind::openFiles, QStringLiteral("Chọn ảnh"), {image}, root.path()},
         {QStringLiteral("Tên tệp:"), QStringLiteral("Mở"), image}},
        {"any file", {Kind::openFile, QStringLiteral("Mở tệp"), {}, root.path()},
         {QStringLiteral("Mở"), QStringLiteral("Tất cả tệp (*)")}},
        {"a file to write",
         {Kind::saveFile, QStringLiteral("Lưu tệp"), {}, root.path(), QStringLiteral("khung.tazuframe")},
         {QStringLiteral("Tên tệp:"), QStringLiteral("Lưu"), QStringLiteral("Hủy"), QStringLiteral("Tất cả tệp (*)")}},
        {"a folder", {Kind::folder, QStringLiteral("Chọn thư mục"), {}, root.path()},
         {QStringLiteral("Thư mục:"), QStringLiteral("Hiển thị:"), QStringLiteral("Thư mục"), QStringLiteral("Chọn"), QStringLiteral("Hủy")}},
    };
    // Qt's own words on these panels.
    const QStringList english = {QStringLiteral("Look in"), QStringLiteral("File name"), QStringLiteral("Files of type"),
                                 QStringLiteral("Open"),    QStringLiteral("Save"),      QStringLiteral("Cancel"),
                                 QStringLiteral("Choose"),  QStringLiteral("All Files"), QStringLiteral("Directories"),
                                 QStringLiteral("Directory")};
    for (const Case &c : cases) {
        QFileDialog panel;
        StudioFilePanel::prepare(panel, c.request);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        const QStringList texts = shownTexts(panel);
        for (const QString &word : c.expected)
            EXPECT_TRUE(texts.contains(word)) << c.name << ": no \"" << word.toStdString() << "\" in "
                                              << texts.join(u" | ").toStdString();
        for (const QString &text : texts)
            for (const QString &word : english)
                EXPECT_FALSE(QString(text).remove(u'&').contains(word)) << c.name << ": " << text.toStdString();
        EXPECT_EQ(panel.windowTitle(), c.request.title) << c.name;
        Screenshot::save(&panel, QStringLiteral("DesignSystem/file-panel-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
    }
}

// From a posted call, so that a question the panel asks in turn can be answered too.
void playNextPanel(std::function<void(QFileDialog &)> act) { ModalScript::next<QFileDialog>(std::move(act)); }

TEST(StudioFilePanel, AnswersTheChosenPathsOrNone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    for (const char *name : {"a.png", "b.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const StudioFilePanel::Request pictures{Kind::openFiles, QStringLiteral("Chọn ảnh"), {QStringLiteral("Ảnh (*.png)")},
                                            root.path()};
    playNextPanel([](QFileDialog &panel) {
        panel.findChild<QLineEdit *>()->setText(QStringLiteral("\"a.png\" \"b.png\""));
        static_cast<QDialog &>(panel).accept();   // QFileDialog's own accept checks the name
    });
    const std::optional<QStringList> both = StudioFilePanel::choose(nullptr, pictures);
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, (QStringList{dir.filePath(QStringLiteral("a.png")), dir.filePath(QStringLiteral("b.png"))}));

    playNextPanel([](QFileDialog &panel) { panel.reject(); });
    EXPECT_EQ(StudioFilePanel::choose(nullptr, pictures), std::nullopt);

    // A save panel adds the proposed name's suffix to a name typed without one.
    playNextPanel([](QFileDialog &panel) {
        panel.findChild<QLineEdit *>()->setText(QStringLiteral("khung-moi"));
        static_cast<QDialog &>(panel).accept();   // QFileDialog's own accept checks the name
    });
    const std::optional<QStringList> saved = StudioFilePanel::choose(
        nullptr, {Kind::saveFile, QStringLiteral("Lưu tệp"), {}, root.path(), QStringLiteral("khung.tazuframe")});
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, QStringList{dir.filePath(QStringLiteral("khung-moi.tazuframe"))});

    // A file that is there already: the booth asks before it is replaced; "Hủy" brings the
    // panel back, "Thay thế" answers the file.
    for (const char *answer : {"Hủy", "Thay thế"}) {
        QString question;
        const QString choice = QString::fromUtf8(answer);
        playNextPanel([&question, choice](QFileDialog &panel) {
            // Watched for before the name is accepted: a question may open at once.
            ModalScript::whenShown<QMessageBox>([&question, choice](QMessageBox &box) {
                question = box.text();
                QAbstractButton *chosen = nullptr;
                for (QAbstractButton *button : box.buttons())
                    if (button->text() == choice)
                        chosen = button;
                // A question without the booth's buttons is closed, and so is the panel after it.
                if (chosen)
                    chosen->click();
                else
                    box.reject();
                if (choice == u"Hủy" || !chosen)
                    playNextPanel([](QFileDialog &again) { again.reject(); });
            });
            panel.findChild<QLineEdit *>()->setText(QStringLiteral("a.png"));
            static_cast<QDialog &>(panel).accept();
        });
        const std::optional<QStringList> replaced = StudioFilePanel::choose(
            nullptr, {Kind::saveFile, QStringLiteral("Lưu tệp"), {}, root.path(), QStringLiteral("anh.png")});
        EXPECT_EQ(question, QStringLiteral("Tệp “a.png” đã có. Thay thế tệp này?")) << answer;
        if (choice == u"Hủy") {
            EXPECT_EQ(replaced, std::nullopt);
        } else {
            EXPECT_EQ(replaced, QStringList{dir.filePath(QStringLiteral("a.png"))});
        }
    }
}

} // namespace
