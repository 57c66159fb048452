/*
 * Claims a data folder with a QLockFile kept for the life of the object, and words the message
 * shown when another copy has it. The constructor does the locking and settles the state; the
 * message methods use only the folder path.
 */
#include "App/DataFolderLock.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMessageBox>

#include <cstdio>

Q_LOGGING_CATEGORY(lcDataFolder, "net.tazu.rezar.app.data-folder")

QString DataFolderLock::lockPath(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("TazuRezar.lock"));
}

DataFolderLock::DataFolderLock(const QString &root) : m_root(root)
{
    // Returning here leaves the state at its initial `unavailable` and m_lock null.
    if (!QDir().mkpath(root)) {
        qCWarning(lcDataFolder) << "cannot make the data folder" << root;
        return;
    }
    m_lock = std::make_unique<QLockFile>(lockPath(root));
    // Age never makes a lock stale: a booth runs for days. Only a lock whose process is
    // gone is taken over (QLockFile checks the process id and name it recorded).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_state = State::held;
        return;
    }
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        m_state = State::busy;
        break;
    case QLockFile::NoError:
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
        qCWarning(lcDataFolder) << "no lock file in" << root << "error" << int(m_lock->error());
        m_state = State::unavailable;
        break;
    }
}

// Defined where QLockFile is a complete type, as unique_ptr needs to delete it; the deletion
// releases a held lock.
DataFolderLock::~DataFolderLock() = default;

QString DataFolderLock::refusal() const
{
    return QStringLiteral("TAZU REZAR đang mở trên thư mục dữ liệu này (") + QDir::toNativeSeparators(m_root)
           + QStringLiteral("). Dùng cửa sổ đang mở, hoặc đóng nó rồi mở lại.");
}

void DataFolderLock::tellRefusal() const
{
    const QString text = refusal();
    // Written before the box opens, since exec() blocks until the operator answers.
    std::fputs(qPrintable(text + u'\n'), stderr);
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("TAZU REZAR"), text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("Đã hiểu"), QMessageBox::AcceptRole);
    box.exec();
}
