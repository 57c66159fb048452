/*
 * Shows a running export as a row of bar and caption, read from an exporter that it watches but
 * does not control. The constructor builds both widgets and ties the exporter's progress signal to
 * a single refresh, which reads the running state and both counts afresh each time. No progress is
 * stored here.
 */
#include "Album/AlbumViewExport.h"

#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/EventExport.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

EventExportProgress::EventExportProgress(const EventExport &exporter, QAbstractButton *startButton, QWidget *parent)
    : QWidget(parent), m_export(exporter), m_start(startButton)
{
    QHBoxLayout *row = StudioLayout::row(this, 12);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setMinimumWidth(160);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                             .arg(Theme::line().name(), Theme::action().name()));
    row->addWidget(m_bar, 1);
    m_caption = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), false, this);
    row->addWidget(m_caption);
    connect(&m_export, &EventExport::progressChanged, this, &EventExportProgress::refresh);
    // An export already under way sent its earlier signals before this connection existed, so the
    // current state is fetched once by hand. With no export running, this call hides the row.
    refresh();
}

QString EventExportProgress::captionText(qsizetype done, qsizetype total)
{
    if (total == 0)
        return QStringLiteral("Đang xuất sự kiện…");
    return QStringLiteral("Đang xuất ") + QString::number(done) + QLatin1Char('/') + QString::number(total) +
           QStringLiteral(" lượt chụp…");
}

void EventExportProgress::refresh()
{
    const bool running = m_export.running();
    setVisible(running);
    // The start button is optional; a row built without one only shows progress.
    if (m_start)
        m_start->setEnabled(!running);
    // An export without sessions has a range of (0, 0): the bar then moves to and fro.
    m_bar->setRange(0, int(std::max<qsizetype>(m_export.total(), 0)));
    m_bar->setValue(int(m_export.done()));
    m_caption->setText(captionText(m_export.done(), m_export.total()));
}
