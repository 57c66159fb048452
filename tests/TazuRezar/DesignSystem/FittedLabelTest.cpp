// The label that fits a user's text into its column: it wraps within its line limit,
// shrinks down to its minimum scale, then cuts the last line short; it never makes its
// column wider than a few characters, and its height follows its width.

#include "DesignSystem/StudioFittedText.h"

#include "DesignSystem/StudioDesignTheme.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystemTestSupport.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

QString repeated(const QString &piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text.trimmed();
}

TEST(StudioFittedLabel, WrapsThenShrinksThenCutsWithinItsWidth)
{
    struct Case {
        const char *name;
        QString text;
        int lines;
        bool shrunk;
        bool elided;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Tiệc cưới"), 1, false, false},
        {"two lines at full size", QStringLiteral("Tiệc cưới Minh và Lan ở nhà hàng Hoa Sen"), 2, false, false},
        {"two lines once shrunk", QStringLiteral("Tiệc cưới Minh và Lan ở nhà hàng Hoa Sen Quận Ba"), 2, true, false},
        {"long", repeated(QStringLiteral("Tiệc cưới Minh và Lan "), 290), 2, true, true},
        {"one unbroken run", QString(290, u'M'), 2, true, true},
    };
    for (const Case &c : cases) {
        StudioFittedLabel label(c.text, StudioFont::system(32, QFont::DemiBold), Theme::ink(), TextFit{2, 0.8});
        label.resize(420, label.heightForWidth(420));
        const FittedText shown = label.fitted();
        EXPECT_EQ(shown.lines.size(), c.lines) << c.name;
        EXPECT_EQ(shown.scale < 1, c.shrunk) << c.name << " scale " << shown.scale;
        EXPECT_GE(shown.scale, 0.8) << c.name;
        EXPECT_EQ(shown.elided, c.elided) << c.name;
        if (c.elided) {
            EXPECT_TRUE(shown.lines.last().endsWith(u'…')) << c.name;
        } else {
            EXPECT_EQ(shown.lines.join(QString()).remove(u' '), QString(c.text).remove(u' ')) << c.name;
        }
        for (qreal width : shown.widths) {
            EXPECT_LE(width, 420.5) << c.name;
        }
        // Its height is the height of its lines: no line is cut through.
        EXPECT_EQ(label.height(), int(std::ceil(shown.height() - 0.01))) << c.name;
        // However long, it asks for no more than a few characters of width.
        EXPECT_LE(label.minimumSizeHint().width(), 120) << c.name;
    }
}

// In a row beside a button, a long text takes the room left and keeps the button in the
// window; the whole text is its tooltip once it is cut, none while it is shown whole.
TEST(StudioFittedLabel, KeepsItsNeighboursInTheWindowAndTellsTheWholeTextWhenCut)
{
    const QString whole = QString(290, u'M');
    Host host;
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new StudioFittedLabel(whole, StudioFont::system(16, QFont::Bold), Theme::ink(), TextFit{1, 1});
    auto *button = new StyledButton(SecondaryStyle{}, QStringLiteral("Mở"));
    layout->addWidget(label, 1);
    layout->addWidget(button);
    host.add(row, {});
    host.show(QSize(500, 120));
    EXPECT_LE(button->mapTo(host.window.get(), QPoint(button->width(), 0)).x(), 500);
    EXPECT_TRUE(label->fitted().elided);

    auto tooltipOf = [&](QWidget *w) {
        QToolTip::hideText();   // gone after a short delay
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 2000));
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tooltipOf(label), whole);
    label->setText(QStringLiteral("Tiệc cưới"));
    Host::settle();
    EXPECT_FALSE(label->fitted().elided);
    EXPECT_EQ(tooltipOf(label), QString());
    QToolTip::hideText();
}

} // namespace
