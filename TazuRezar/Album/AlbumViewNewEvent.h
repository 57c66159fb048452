#pragma once
// The new event sheet "Tạo dự án mới": one name field, "Hủy" and "Tạo dự án". Everything
// else about the new event is the store's: it copies the open event (settings and frames),
// dates it now, makes its album code from the name, opens it and saves.

#include "Album/AlbumViewSheet.h"
#include "RezarCore/ModelsCoding.h"

class QLineEdit;
class RezarStore;
class StyledButton;

// The sheet's logic, without widgets.
namespace NewEventForm {
// Whether `name` holds anything but white space and line breaks.
bool canCreate(const QString &name);
// Creates the event from `name` as typed (the store trims it), dated `now`, as a copy of
// the open event; false, and nothing done, for a blank name.
bool create(RezarStore &store, const QString &name, Timestamp now = Timestamp::now());
} // namespace NewEventForm

class NewEventSheet : public AlbumSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 470;

    explicit NewEventSheet(RezarStore &store, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    StyledButton *createButton() const { return m_create; }
    StyledButton *cancelButton() const { return m_cancel; }

    // Creates the event when the name is not blank, then asks to be closed.
    void create();

protected:
    void showEvent(QShowEvent *) override;

private:
    RezarStore &m_store;
    QLineEdit *m_name;
    StyledButton *m_create;
    StyledButton *m_cancel;
};
