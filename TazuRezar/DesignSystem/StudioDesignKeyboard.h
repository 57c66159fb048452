#pragma once
// VirtualKeyboardView: the touch keyboard of the guest screen. The caller gives the
// character rows and owns the text (a two-way binding); the keyboard adds backspace,
// clear, space and done, limits the length to 60 user-perceived characters and reports
// the done key. It holds no state of its own.

#include "RezarCore/Binding.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class VirtualKeyboardView : public QWidget {
    Q_OBJECT
public:
    enum class KeyKind { character, backspace, clear, space, done };

    static constexpr int maximumLength = 60;
    static constexpr int padding = 14;
    static constexpr int lineSpacing = 8;
    static constexpr int keySpacing = 6;
    static constexpr int bottomSpacing = 10;
    static constexpr int bottomLineMaximumWidth = 550;
    static constexpr int keyHeight = 48;
    static constexpr int characterKeyWidth = 48;
    static constexpr int backspaceKeyWidth = 64;
    static constexpr int clearKeyWidth = 84;
    static constexpr int doneKeyWidth = 96;
    static constexpr qreal panelRadius = 18;
    static constexpr qreal keyRadius = 10;

    // The guest-name rows: digits, then the three letter rows in upper case.
    static QList<QStringList> standardRows();

    VirtualKeyboardView(Binding<QString> text, std::function<void()> onDone,
                        QList<QStringList> rows = standardRows(), QWidget *parent = nullptr);

    const QList<QStringList> &rows() const { return m_rows; }

    // The key that types `character`, or the editing key of `kind` (nullptr when absent,
    // such as the backspace key of rows without a row starting with "Z").
    QAbstractButton *characterKey(const QString &character) const;
    QAbstractButton *key(KeyKind kind) const;
    QList<QAbstractButton *> keys() const;

    // Number of user-perceived characters (grapheme clusters) of a text.
    static int perceivedLength(const QString &text);
    // The text without its last user-perceived character.
    static QString droppingLast(const QString &text);

    // The edits the keys make, through the binding.
    void type(const QString &character);
    void backspace();
    void clear();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QAbstractButton *makeKey(KeyKind kind, const QString &character);
    int rowWidth(int row) const;
    int contentHeight() const;

    Binding<QString> m_text;
    std::function<void()> m_onDone;
    QList<QStringList> m_rows;
    QList<QAbstractButton *> m_keys;
};
