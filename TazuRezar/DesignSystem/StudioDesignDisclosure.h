#pragma once
// A collapsible group of the operator workspace: a header line (a chevron, pointing right
// while closed and down while open, and the title in 13-point semibold ink) that opens and
// closes the content below it. The caller owns the open state: setExpanded() shows it and
// emits nothing; a click on the header or the space key on it emits expandedChanged().
// Disabling the group disables its header and its content.

#include <QWidget>

class QAbstractButton;

class StudioDisclosureGroup : public QWidget {
    Q_OBJECT
public:
    StudioDisclosureGroup(const QString &title, QWidget *content, bool expanded = false, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QWidget *content() const { return m_content; }
    QAbstractButton *header() const { return m_header; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    QString m_title;
    QWidget *m_content;
    QAbstractButton *m_header;
    bool m_expanded;
};
