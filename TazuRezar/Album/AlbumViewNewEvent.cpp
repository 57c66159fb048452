/*
 * Builds the sheet that asks for a name and hands it to the store. The button and the Return key
 * both lead to NewEventSheet::create, which leaves the blank test and the store call to
 * NewEventForm. The sheet asks to be closed only when the form reports success, so a blank name
 * leaves it open.
 */
#include "Album/AlbumViewNewEvent.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

bool NewEventForm::canCreate(const QString &name) { return !name.trimmed().isEmpty(); }

bool NewEventForm::create(RezarStore &store, const QString &name, Timestamp now)
{
    if (!canCreate(name))
        return false;
    // Only the name and the time are filled in here; the four text arguments go out empty.
    store.newEvent(name, QString(), now, QString(), QString(), QString(), true);
    return true;
}

NewEventSheet::NewEventSheet(RezarStore &store, QWidget *parent) : AlbumSheet(sheetWidth, parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);
    column->addWidget(StudioText::label(QStringLiteral("Tạo dự án mới"), AlbumFont::title2(), Theme::ink(), true, this));
    column->addWidget(StudioText::label(
        QStringLiteral("Chỉ cần đặt tên. App tự tạo album nhận ảnh trên web và lưu ảnh trên máy tính."),
        StudioFont::system(13), Theme::muted(), true, this));
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Tên sự kiện"));
    StudioTextFieldStyle::apply(m_name);
    column->addWidget(m_name);
    auto *row = new QHBoxLayout;
    m_cancel = new StyledButton(SecondaryStyle{}, QStringLiteral("Hủy"), this);
    m_create = new StyledButton(PrimaryStyle{}, QStringLiteral("Tạo dự án"), this);
    // Set by hand because textChanged does not fire for the field's initial empty text.
    m_create->setEnabled(false);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_create);
    column->addLayout(row);

    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_create->setEnabled(NewEventForm::canCreate(text)); });
    // Return works even while the button is disabled, so the blank test in NewEventForm::create
    // must stay.
    connect(m_name, &QLineEdit::returnPressed, this, &NewEventSheet::create);
    connect(m_create, &QAbstractButton::clicked, this, &NewEventSheet::create);
    connect(m_cancel, &QAbstractButton::clicked, this, &AlbumSheet::closeRequested);
}

void NewEventSheet::create()
{
    if (NewEventForm::create(m_store, m_name->text()))
        Q_EMIT closeRequested();
}

void NewEventSheet::showEvent(QShowEvent *event)
{
    AlbumSheet::showEvent(event);
    // Focus goes to the field so the name can be typed at once.
    m_name->setFocus(Qt::OtherFocusReason);
}
