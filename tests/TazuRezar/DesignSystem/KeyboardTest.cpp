#include "DesignSystem/StudioDesignKeyboard.h"

#include "DesignSystemTestSupport.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace DesignSystemTest;
using KeyKind = VirtualKeyboardView::KeyKind;

namespace {

struct Fixture {
    std::shared_ptr<QString> text = std::make_shared<QString>();
    int writes = 0;
    int done = 0;
    Host host;
    VirtualKeyboardView *keyboard;

    explicit Fixture(QList<QStringList> rows = VirtualKeyboardView::standardRows(), QSize size = {})
    {
        Binding<QString> binding{[this] { return *text; },
                                 [this](const QString &v) {
                                     *text = v;
                                     ++writes;
                                 }};
        keyboard = host.add(new VirtualKeyboardView(binding, [this] { ++done; }, std::move(rows)), Qt::Alignment());
        host.show(size);
    }

    void tap(const QString &character) { QTest::mouseClick(keyboard->characterKey(character), Qt::LeftButton); }
    void tap(KeyKind kind) { QTest::mouseClick(keyboard->key(kind), Qt::LeftButton); }
};

TEST(VirtualKeyboardView, TypingSpaceBackspaceClearAndDone)
{
    Fixture f;
    for (const char *c : {"L", "A", "N"})
        f.tap(QString::fromLatin1(c));
    f.tap(KeyKind::space);
    for (const char *c : {"A", "N", "H", "7"})
        f.tap(QString::fromLatin1(c));
    EXPECT_EQ(*f.text, QStringLiteral("LAN ANH7"));
    f.tap(KeyKind::backspace);
    EXPECT_EQ(*f.text, QStringLiteral("LAN ANH"));
    Screenshot::save(f.host.window.get(), QStringLiteral("DesignSystem/keyboard"));
    f.tap(KeyKind::done);
    EXPECT_EQ(f.done, 1);
    EXPECT_EQ(*f.text, QStringLiteral("LAN ANH")) << "done neither trims nor checks";
    f.tap(KeyKind::clear);
    EXPECT_EQ(*f.text, QString());
    f.tap(KeyKind::clear);
    EXPECT_EQ(*f.text, QString());
    const int writes = f.writes;
    f.tap(KeyKind::backspace);
    EXPECT_EQ(f.writes, writes) << "backspace on an empty text does nothing";
    f.tap(KeyKind::space);
    f.tap(KeyKind::done);
    EXPECT_EQ(f.done, 2) << "done also with a text of spaces";
}

TEST(VirtualKeyboardView, EveryEditReadsTheCallersCurrentText)
{
    Fixture f;
    f.tap(QStringLiteral("A"));
    *f.text = QStringLiteral("Nguyễn ");
    f.tap(QStringLiteral("B"));
    EXPECT_EQ(*f.text, QStringLiteral("Nguyễn B"));
}

TEST(VirtualKeyboardView, SixtyCharacterLimit)
{
    Fixture f;
    *f.text = QString(59, QLatin1Char('A'));
    f.tap(QStringLiteral("B"));
    EXPECT_EQ(f.text->size(), 60);
    f.tap(QStringLiteral("C"));
    f.tap(KeyKind::space);
    EXPECT_EQ(f.text->size(), 60);
    EXPECT_TRUE(f.text->endsWith(QLatin1Char('B')));
    f.tap(KeyKind::backspace);
    EXPECT_EQ(f.text->size(), 59) << "backspace is never limited";

    *f.text = QString(75, QLatin1Char('X'));
    f.tap(QStringLiteral("Q"));
    f.tap(KeyKind::space);
    EXPECT_EQ(f.text->size(), 75);
    f.tap(KeyKind::backspace);
    EXPECT_EQ(f.text->size(), 74);
    f.tap(KeyKind::clear);
    EXPECT_TRUE(f.text->isEmpty());
}

TEST(VirtualKeyboardView, CountsAndDeletesUserPerceivedCharacters)
{
    // "Ệ" written as E + combining dot below + combining circumflex: one character, three units.
    const QString decomposed = QStringLiteral("E\u0323\u0302");
    EXPECT_EQ(VirtualKeyboardView::perceivedLength(decomposed), 1);
    EXPECT_EQ(VirtualKeyboardView::perceivedLength(QStringLiteral("NGUYỄN")), 6);
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(VirtualKeyboardView::perceivedLength(family), 1);
    EXPECT_EQ(VirtualKeyboardView::perceivedLength(QString()), 0);

    Fixture f;
    QString text;
    for (int i = 0; i < 59; ++i)
        text += decomposed;
    *f.text = text;
    f.tap(QStringLiteral("A"));
    EXPECT_EQ(VirtualKeyboardView::perceivedLength(*f.text), 60) << "59 perceived characters, not 177 units";
    f.tap(QStringLiteral("A"));
    EXPECT_EQ(VirtualKeyboardView::perceivedLength(*f.text), 60);

    *f.text = QStringLiteral("HÀ ") + decomposed;
    f.tap(KeyKind::backspace);
    EXPECT_EQ(*f.text, QStringLiteral("HÀ ")) << "the whole character goes, marks and all";
    *f.text = QStringLiteral("TÊN ") + family;
    f.tap(KeyKind::backspace);
    EXPECT_EQ(*f.text, QStringLiteral("TÊN "));
    *f.text = QStringLiteral("NGUYỄN");
    f.tap(KeyKind::backspace);
    EXPECT_EQ(*f.text, QStringLiteral("NGUYỄ"));
}

TEST(VirtualKeyboardView, NoShiftNoLowerCaseNoPunctuation)
{
    Fixture f;
    int characters = 0;
    for (QAbstractButton *key : f.keyboard->keys()) {
        const QString t = key->text();
        EXPECT_NE(t.toUpper(), QStringLiteral("SHIFT"));
        if (key->objectName().startsWith(QStringLiteral("key.")) && t.size() == 1) {
            ++characters;
            EXPECT_TRUE(t.at(0).isDigit() || (t.at(0).isUpper() && t.at(0).unicode() < 0x80)) << t.toStdString();
        }
    }
    EXPECT_EQ(characters, 36);
    EXPECT_EQ(f.keyboard->keys().size(), 36 + 4);
    // A held Shift on a physical keyboard changes nothing: the keys type what they show.
    QTest::mouseClick(f.keyboard->characterKey(QStringLiteral("Q")), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(*f.text, QStringLiteral("Q"));
}

TEST(VirtualKeyboardView, LayoutAndSizes)
{
    Fixture f(VirtualKeyboardView::standardRows(), QSize(800, 400));
    const VirtualKeyboardView *k = f.keyboard;
    EXPECT_EQ(k->sizeHint(), QSize(578, 300));
    EXPECT_EQ(k->characterKey(QStringLiteral("Q"))->size(), QSize(48, 48));
    EXPECT_EQ(k->key(KeyKind::backspace)->size(), QSize(64, 48));
    EXPECT_EQ(k->key(KeyKind::clear)->size(), QSize(84, 48));
    EXPECT_EQ(k->key(KeyKind::done)->size(), QSize(96, 48));
    EXPECT_EQ(k->key(KeyKind::space)->size(), QSize(350, 48)) << "550 - 84 - 96 - 2 x 10";
    const QRect q = k->characterKey(QStringLiteral("Q"))->geometry(), w = k->characterKey(QStringLiteral("W"))->geometry();
    EXPECT_EQ(w.left() - q.right() - 1, 6);
    const QRect one = k->characterKey(QStringLiteral("1"))->geometry();
    EXPECT_EQ(q.top() - one.bottom() - 1, 8);
    EXPECT_EQ(one.top(), 14 + (k->height() - 300) / 2);
    const QRect m = k->characterKey(QStringLiteral("M"))->geometry();
    EXPECT_EQ(k->key(KeyKind::backspace)->geometry().left() - m.right() - 1, 6) << "backspace after the last key of the Z row";
    EXPECT_EQ(k->key(KeyKind::space)->geometry().left() - k->key(KeyKind::clear)->geometry().right() - 1, 10);
    // Rows and bottom line are centred.
    const int centre = k->width() / 2;
    EXPECT_LE(std::abs(one.left() + (k->characterKey(QStringLiteral("0"))->geometry().right() + 1 - one.left()) / 2 - centre), 1);
    Screenshot::save(f.host.window.get(), QStringLiteral("DesignSystem/keyboard-wide"));
}

TEST(VirtualKeyboardView, NeverWiderThanItsWidestLine)
{
    // The guest-name entry lets it be up to 720 wide: the panel stays 550 + 2 x 14, with the
    // page showing beside it (where it stands in the wider place is the caller's alignment).
    Fixture f(VirtualKeyboardView::standardRows(), QSize(720 + 48, 400));
    VirtualKeyboardView *k = f.keyboard;
    EXPECT_EQ(k->width(), 578);
    const QRect inWindow(k->mapTo(f.host.window.get(), QPoint(0, 0)), k->size());
    const QImage img = f.host.grab();
    const int y = inWindow.center().y();
    EXPECT_TRUE(near(img.pixelColor(inWindow.left() + 6, y), QColor(0xEC, 0xEB, 0xE2), 2));
    EXPECT_TRUE(near(img.pixelColor(inWindow.right() - 6, y), QColor(0xEC, 0xEB, 0xE2), 2));
    EXPECT_TRUE(near(img.pixelColor(inWindow.right() + 40, y), Theme::background(), 2)) << "no panel beside it";
    EXPECT_EQ(k->key(KeyKind::space)->width(), 350);
    k->resize(900, k->height());
    EXPECT_EQ(k->width(), 578) << "a wider size is not taken";
    // Narrower than 578 the bottom line gives way, down to the widest row.
    k->resize(560, k->height());
    EXPECT_EQ(k->key(KeyKind::space)->width(), 560 - 28 - 84 - 96 - 20);
    Screenshot::save(f.host.window.get(), QStringLiteral("DesignSystem/keyboard-720"));
}

TEST(VirtualKeyboardView, RowsWithoutZHaveNoBackspace)
{
    Fixture f({{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("C")}});
    EXPECT_EQ(f.keyboard->key(KeyKind::backspace), nullptr);
    EXPECT_NE(f.keyboard->key(KeyKind::space), nullptr);
    f.tap(QStringLiteral("C"));
    EXPECT_EQ(*f.text, QStringLiteral("C"));
}

TEST(VirtualKeyboardView, PanelAndKeyColours)
{
    Fixture f;
    const QImage img = f.host.grab();
    const QPoint panel = f.keyboard->mapTo(f.host.window.get(), QPoint(6, f.keyboard->height() / 2));
    EXPECT_TRUE(near(img.pixelColor(panel), QColor(0xEC, 0xEB, 0xE2), 2));
    QAbstractButton *done = f.keyboard->key(KeyKind::done);
    EXPECT_TRUE(near(img.pixelColor(done->mapTo(f.host.window.get(), QPoint(6, 24))), Theme::green(), 2));
    QAbstractButton *key = f.keyboard->characterKey(QStringLiteral("G"));
    EXPECT_TRUE(near(img.pixelColor(key->mapTo(f.host.window.get(), QPoint(5, 40))), QColor(Qt::white), 2));
}

} // namespace
