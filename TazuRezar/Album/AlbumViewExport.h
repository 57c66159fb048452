#pragma once
// The progress of an event export, shown by the pages that start one (the album's "Xuất sự
// kiện…" and the sharing page's "Xuất toàn bộ sự kiện…"): a bar of the sessions exported of
// all with the line "Đang xuất 120/1000 lượt chụp…" ("Đang xuất sự kiện…" for an event without
// sessions), visible only while an export runs. The page's export button is disabled
// meanwhile, so that one export runs at a time. Built anew with its page, it shows an export
// that was started before it. GUI thread.

#include <QWidget>

class EventExport;
class QAbstractButton;
class QLabel;
class QProgressBar;

class EventExportProgress : public QWidget {
    Q_OBJECT
public:
    // `parent` is the page it is shown on (never none: the row shows itself while an export runs).
    EventExportProgress(const EventExport &exporter, QAbstractButton *startButton, QWidget *parent);

    QProgressBar *bar() const { return m_bar; }
    QLabel *caption() const { return m_caption; }
    static QString captionText(qsizetype done, qsizetype total);

private:
    void refresh();

    const EventExport &m_export;
    QAbstractButton *m_start;
    QProgressBar *m_bar;
    QLabel *m_caption;
};
