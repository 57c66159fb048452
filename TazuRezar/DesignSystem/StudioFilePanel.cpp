#include "DesignSystem/StudioFilePanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace StudioFilePanel {

QString allFilesFilter() { return QStringLiteral("Tất cả tệp (*)"); }

void prepare(QFileDialog &panel, const Request &request)
{
    if (!request.title.isEmpty())
        panel.setWindowTitle(request.title);
    switch (request.kind) {
    case Kind::openFile:
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Kind::openFiles:
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Kind::saveFile:
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        // Replacing a file is asked in the booth's words (see choose), not in Qt's.
        panel.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case Kind::folder:
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setOption(QFileDialog::HideNameFilterDetails);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    }
    const bool folder = request.kind == Kind::folder;
    // A folder panel lists folders only; its type list says so.
    panel.setNameFilters(folder                       ? QStringList{QStringLiteral("Thư mục (*)")}
                         : request.filters.isEmpty() ? QStringList{allFilesFilter()}
                                                      : request.filters);
    panel.setLabelText(QFileDialog::LookIn, QStringLiteral("Tìm trong:"));
    panel.setLabelText(QFileDialog::FileName, folder ? QStringLiteral("Thư mục:") : QStringLiteral("Tên tệp:"));
    panel.setLabelText(QFileDialog::FileType, folder ? QStringLiteral("Hiển thị:") : QStringLiteral("Loại tệp:"));
    panel.setLabelText(QFileDialog::Accept, request.kind == Kind::saveFile ? QStringLiteral("Lưu")
                                            : folder                      ? QStringLiteral("Chọn")
                                                                          : QStringLiteral("Mở"));
    panel.setLabelText(QFileDialog::Reject, QStringLiteral("Hủy"));
    if (!request.directory.isEmpty())
        panel.setDirectory(request.directory);
    if (request.kind == Kind::saveFile && !request.proposedName.isEmpty()) {
        const QString suffix = QFileInfo(request.proposedName).suffix();
        if (!suffix.isEmpty())
            panel.setDefaultSuffix(suffix);
        panel.selectFile(request.proposedName);
    }
}

namespace {

bool confirmReplace(QWidget *parent, const QString &path)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Thay thế tệp?"),
                    QStringLiteral("Tệp “%1” đã có. Thay thế tệp này?").arg(QFileInfo(path).fileName()), QMessageBox::NoButton,
                    parent);
    QPushButton *replace = box.addButton(QStringLiteral("Thay thế"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QStringLiteral("Hủy"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == replace;
}

} // namespace

std::optional<QStringList> choose(QWidget *parent, const Request &request)
{
    QFileDialog panel(parent);
    prepare(panel, request);
    for (;;) {
        if (panel.exec() != QDialog::Accepted)
            return std::nullopt;
        QStringList chosen = panel.selectedFiles();
        chosen.removeAll(QString());
        if (chosen.isEmpty())
            return std::nullopt;
        if (request.kind != Kind::openFiles)
            chosen = QStringList{chosen.first()};
        // A file that is there already is replaced only when the operator says so; else
        // the panel comes back for another name.
        if (request.kind == Kind::saveFile && QFileInfo::exists(chosen.first()) && !confirmReplace(parent, chosen.first()))
            continue;
        return chosen;
    }
}

} // namespace StudioFilePanel
