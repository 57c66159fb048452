// The bound editors over a plain model that announces every change, as the store does:
// edits write through the binding once, refreshes never write and leave the cursor, a
// change made elsewhere shows at once, the stepper's range, the slider's gesture signals,
// the picker's options. Pictures under <build>/screenshots/DesignSystem.

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"

#include "DesignSystemTestSupport.h"
#include "support/Screenshot.h"

#include "RezarCore/ModelsCore.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

// Types text as the keyboard does, one key event per character (also outside ASCII).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// One value that announces each change it takes (through objectNameChanged, a signal every
// QObject has) and counts the writes that reach it.
template<class T>
struct Field {
    T value;
    int writes = 0;
    bool refuses = false;
    QObject notifier;

    explicit Field(T initial) : value(std::move(initial)) {}
    Binding<T> binding()
    {
        return {[this] { return value; },
                [this](const T &v) {
                    ++writes;
                    if (!refuses && v != value)
                        change(v);
                }};
    }
    StudioRefresh refresh() { return {&notifier, &QObject::objectNameChanged}; }
    // A change made elsewhere (another page, another event opened).
    void change(T v)
    {
        value = std::move(v);
        notifier.setObjectName(QString::number(notifier.objectName().toInt() + 1));
    }
};

TEST(StudioBoundTextField, TypingWritesEachEditOnceAndKeepsTheCursor)
{
    Host host;
    Field<QString> name(QStringLiteral("Tiệc"));
    auto *field = host.add(new StudioBoundTextField(name.binding(), name.refresh()));
    field->setFixedWidth(240);
    host.show();
    EXPECT_EQ(field->text(), QStringLiteral("Tiệc"));
    field->setFocus();
    field->setCursorPosition(0);
    typeText(field, QStringLiteral("bo"));
    EXPECT_EQ(name.value, QStringLiteral("boTiệc"));
    EXPECT_EQ(name.writes, 2);
    EXPECT_EQ(field->cursorPosition(), 2);   // the refresh after each write left it
    EXPECT_TRUE(field->hasFocus());

    // Cleared and spaces around: stored as typed.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(name.value, QString());
    typeText(field, QStringLiteral("  Sảnh A  "));
    EXPECT_EQ(name.value, QStringLiteral("  Sảnh A  "));

    // A change from elsewhere shows in the focused field before the next keystroke, and
    // the keystroke edits that value.
    const int writes = name.writes;
    name.change(QStringLiteral("Sự kiện hai"));
    EXPECT_EQ(field->text(), QStringLiteral("Sự kiện hai"));
    EXPECT_EQ(name.writes, writes);   // showing it wrote nothing back
    field->end(false);
    typeText(field, QStringLiteral("!"));
    EXPECT_EQ(name.value, QStringLiteral("Sự kiện hai!"));
}

TEST(StudioBoundTextField, ThePlatformStyleKeepsTheFrameAndAHeldFieldKeepsWhatIsTyped)
{
    Host host;
    // A colour that reads as its fallback while it is empty.
    Field<QString> colour(QStringLiteral("CF5839"));
    Binding<QString> fallback = colour.binding();
    fallback.get = [&colour] { return colour.value.isEmpty() ? QStringLiteral("FFFFFF") : colour.value; };
    auto *studio = host.add(new StudioBoundTextField(colour.binding(), colour.refresh()));
    auto *held = host.add(new StudioBoundTextField(fallback, colour.refresh(), StudioBoundTextField::Style::platform));
    held->setHoldWhileFocused(true);
    host.show();
    EXPECT_FALSE(studio->hasFrame());
    EXPECT_TRUE(held->hasFrame());
    EXPECT_EQ(held->text(), QStringLiteral("CF5839"));

    held->setFocus();
    held->selectAll();
    QTest::keyClick(held, Qt::Key_Delete);
    EXPECT_EQ(colour.value, QString());
    EXPECT_EQ(held->text(), QString());   // not the fallback while the operator types
    EXPECT_EQ(studio->text(), QString());
    typeText(held, QStringLiteral("12"));
    EXPECT_EQ(colour.value, QStringLiteral("12"));
    // Once the focus is gone, the next change shows.
    studio->setFocus();
    colour.change(QString());
    EXPECT_EQ(held->text(), QStringLiteral("FFFFFF"));
}

TEST(StudioBoundTextEditorAndSpinBox, EditsWriteOnceAndChangesFromElsewhereShowWithoutEchoes)
{
    Host host;
    Field<QString> text(QStringLiteral("Xin chào"));
    Field<int> size(28);
    auto *editor = host.add(new StudioBoundTextEditor(text.binding(), text.refresh()));
    auto *box = host.add(new StudioBoundSpinBox(size.binding(), size.refresh(), 10, 160, 2));
    host.show();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Xin chào"));
    EXPECT_EQ(box->value(), 28);
    EXPECT_EQ(text.writes + size.writes, 0);   // showing the values wrote nothing

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    typeText(editor, QStringLiteral("!"));
    EXPECT_EQ(text.value, QStringLiteral("Xin chào!"));
    EXPECT_EQ(text.writes, 1);
    text.change(QStringLiteral("Dòng một\nDòng hai"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Dòng một\nDòng hai"));
    EXPECT_EQ(text.writes, 1);

    box->stepUp();
    EXPECT_EQ(size.value, 30);
    EXPECT_EQ(size.writes, 1);
    // A value from elsewhere shows within the box's range; showing it writes nothing back.
    size.change(200);
    EXPECT_EQ(box->value(), 160);
    size.change(12);
    EXPECT_EQ(box->value(), 12);
    EXPECT_EQ(size.writes, 1);
}

TEST(StudioBoundToggles, CheckBoxAndSwitchWriteTheClickAndShowChangesWithoutEchoes)
{
    ReducedMotion reduced(true);
    Host host;
    Field<bool> on(false);
    auto *box = host.add(new StudioBoundCheckBox(QStringLiteral("In tràn lề"), on.binding(), on.refresh()));
    auto *regular = host.add(new StudioSwitch(QStringLiteral("Âm thanh"), on.binding(), on.refresh()));
    auto *mini = host.add(new StudioSwitch(QString(), on.binding(), on.refresh(), StudioSwitch::Size::mini));
    host.show();
    QSignalSpy boxToggled(box, &QCheckBox::toggled);
    QSignalSpy switchToggled(regular, &QAbstractButton::toggled);

    struct Step {
        std::function<void()> act;
        bool expected;
        int writes;
    };
    const QList<Step> steps{
        {[&] { box->click(); }, true, 1},
        {[&] { QTest::mouseClick(regular, Qt::LeftButton, {}, regular->trackRect().center().toPoint()); }, false, 2},
        {[&] { QTest::mouseClick(regular, Qt::LeftButton, {}, QPoint(4, regular->height() / 2)); }, true, 3},   // the title
        {[&] { mini->setFocus(); QTest::keyClick(mini, Qt::Key_Space); }, false, 4},
        {[&] { on.change(true); }, true, 4},   // from elsewhere: shown, nothing written
    };
    for (int i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(on.value, steps[i].expected) << i;
        EXPECT_EQ(on.writes, steps[i].writes) << i;
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(box), static_cast<QAbstractButton *>(regular),
                                   static_cast<QAbstractButton *>(mini)})
            EXPECT_EQ(b->isChecked(), on.value) << i;
    }
    EXPECT_EQ(boxToggled.count(), 0);      // the edit went through the binding; refreshes announce nothing
    EXPECT_EQ(switchToggled.count(), 0);

    // A binding that refuses the change leaves the checkbox and the switch where they were.
    on.refuses = true;
    regular->click();
    box->click();
    EXPECT_TRUE(regular->isChecked());
    EXPECT_TRUE(box->isChecked());

    EXPECT_EQ(regular->trackRect().size(), QSizeF(38, 22));
    EXPECT_EQ(mini->trackRect().size(), QSizeF(26, 15));
    const QImage shot = host.grab();
    // The on track is drawn in the action colour.
    EXPECT_EQ(shot.pixelColor(regular->mapTo(host.window.get(), QPoint(int(regular->trackRect().left()) + 4,
                                                                        regular->height() / 2))),
              Theme::action());
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/bound-toggles"));
}

TEST(StudioStepper, StepsMoveTowardsTheRangeFromTheStoredValue)
{
    Host host;
    Field<qint64> sheets(2150);
    auto *stepper = host.add(new StudioStepper(
        [](qint64 v) { return QStringLiteral("Còn lại: ") + QString::number(v) + QStringLiteral(" tờ"); },
        sheets.binding(), sheets.refresh(), 0, 2000, 10));
    host.show();
    EXPECT_EQ(stepper->label()->text(), QStringLiteral("Còn lại: 2150 tờ"));
    EXPECT_FALSE(stepper->incrementButton()->isEnabled());   // already above the top
    stepper->decrementButton()->click();
    EXPECT_EQ(sheets.value, 2140);   // one step down from what is stored, not from the top
    EXPECT_EQ(stepper->label()->text(), QStringLiteral("Còn lại: 2140 tờ"));

    struct Case {
        qint64 from;
        bool up;
        qint64 to;
    };
    for (const Case &c : {Case{2000, true, 2000}, Case{1995, true, 2000}, Case{1990, true, 2000}, Case{5, false, 0},
                          Case{0, false, 0}, Case{-30, true, 0}, Case{-30, false, -30}}) {
        sheets.change(c.from);
        c.up ? stepper->stepUp() : stepper->stepDown();
        EXPECT_EQ(sheets.value, c.to) << c.from << (c.up ? " up" : " down");
    }
    sheets.change(0);
    EXPECT_FALSE(stepper->decrementButton()->isEnabled());
    EXPECT_TRUE(stepper->incrementButton()->isEnabled());

    // The range follows another value: the top moves under the stored value.
    sheets.change(38);
    stepper->setRange(1, 26);
    EXPECT_EQ(stepper->maximum(), 26);
    EXPECT_FALSE(stepper->incrementButton()->isEnabled());
    stepper->stepDown();
    EXPECT_EQ(sheets.value, 28);
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/bound-stepper"));
}

TEST(StudioSlider, BoundSliderWritesItsValuesAndBracketsEachGesture)
{
    Host host;
    Field<double> delay(0.35);
    auto *slider = host.add(new StudioSlider(QStringLiteral("Tốc độ GIF"), delay.binding(), delay.refresh(), 0.1, 1.0, 0.05));
    slider->setFixedWidth(220);
    host.show();
    EXPECT_DOUBLE_EQ(slider->value(), 0.35);
    QStringList events;
    QObject::connect(slider, &StudioSlider::pressed, [&] { events << QStringLiteral("pressed"); });
    QObject::connect(slider, &StudioSlider::released, [&] { events << QStringLiteral("released"); });
    QObject::connect(slider, &StudioSlider::valueChanged, [&](double v) { events << QString::number(v); });

    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(events, (QStringList{QStringLiteral("pressed"), QStringLiteral("0.4"), QStringLiteral("released")}));
    EXPECT_DOUBLE_EQ(delay.value, 0.4);
    events.clear();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_End);   // moves nothing: no gesture
    EXPECT_EQ(events, (QStringList{QStringLiteral("pressed"), QStringLiteral("1"), QStringLiteral("released")}));

    events.clear();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseMove(slider, QPoint(110, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(110, y));
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first(), QStringLiteral("pressed"));
    EXPECT_EQ(events.last(), QStringLiteral("released"));
    EXPECT_EQ(events.count(QStringLiteral("pressed")), 1);
    EXPECT_DOUBLE_EQ(delay.value, slider->value());

    // From elsewhere: shown (snapped), nothing written back.
    const int writes = delay.writes;
    events.clear();
    delay.change(0.72);
    EXPECT_DOUBLE_EQ(slider->value(), 0.7);
    EXPECT_EQ(delay.writes, writes);
    EXPECT_TRUE(events.isEmpty());
}

TEST(StudioPicker, ChoosingWritesTheTypedValueAndUnknownValuesShowNoChoice)
{
    Host host;
    Field<CaptureMode> mode(CaptureMode::gif);
    QList<StudioSegment> modes;
    for (const CaptureMode m : {CaptureMode::photo, CaptureMode::gif, CaptureMode::video})
        modes.append(StudioSegment::of(m, m.title()));
    auto *picker = host.add(new StudioPicker(mode.binding(), mode.refresh(), modes));
    host.show();
    EXPECT_EQ(picker->currentIndex(), 1);
    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    EXPECT_EQ(mode.value, CaptureMode::video);
    EXPECT_EQ(mode.writes, 1);

    mode.change(CaptureMode::boomerang);   // none of the options
    EXPECT_EQ(picker->currentIndex(), -1);
    picker->setUnmatched(StudioPicker::Unmatched::firstOption);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(mode.value, CaptureMode::boomerang);   // showing the first option wrote nothing
    EXPECT_EQ(mode.writes, 1);

    // New options with the bound value among them show it.
    modes.append(StudioSegment::of(CaptureMode(CaptureMode::boomerang), CaptureMode(CaptureMode::boomerang).title()));
    picker->setOptions(modes);
    EXPECT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentIndex(), 3);
}

TEST(StudioDatePicker, ShowsTheLocalDateAndAnEditKeepsTheTimeOfDay)
{
    Host host;
    const QDateTime evening(QDate(2026, 5, 1), QTime(19, 30));
    Field<Timestamp> date(Timestamp::fromDateTime(evening));
    auto *picker = host.add(new StudioDatePicker(date.binding(), date.refresh()));
    host.show();
    EXPECT_EQ(picker->date(), QDate(2026, 5, 1));
    EXPECT_GE(picker->height(), StudioDatePicker::minimumHeight);
    picker->setDate(QDate(2026, 5, 3));   // as the calendar sets it
    EXPECT_EQ(date.writes, 1);
    EXPECT_EQ(date.value.toDateTime().toLocalTime(), QDateTime(QDate(2026, 5, 3), QTime(19, 30)));

    date.change(Timestamp::fromDateTime(QDateTime(QDate(2027, 1, 9), QTime(8, 0))));
    EXPECT_EQ(picker->date(), QDate(2027, 1, 9));
    EXPECT_EQ(date.writes, 1);
}

} // namespace
