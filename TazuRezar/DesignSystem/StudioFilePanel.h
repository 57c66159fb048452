#pragma once
// The booth's open and save panels. Where the desktop offers a native panel it is used, in
// the desktop's own language; elsewhere Qt draws its own panel, which Qt has no Vietnamese
// translation for, so every label, both buttons and the filter names are given here in the
// booth's words. Every file panel of the booth opens through this one place.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QFileDialog;
class QWidget;

namespace StudioFilePanel {

enum class Kind {
    openFile,    // one existing file
    openFiles,   // one or more existing files
    saveFile,    // a file to write, new or existing
    folder,      // an existing folder
};

struct Request {
    Request(Kind kind, QString title, QStringList filters = {}, QString directory = {}, QString proposedName = {})
        : kind(kind), title(std::move(title)), filters(std::move(filters)), directory(std::move(directory)),
          proposedName(std::move(proposedName))
    {
    }

    Kind kind = Kind::openFile;
    QString title;
    // Filters in the panel's form, "Ảnh (*.png *.jpg)"; none means every file.
    QStringList filters;
    // The folder the panel starts in; empty: the panel's own choice.
    QString directory;
    // The name a save panel proposes; its suffix is added to a name typed without one.
    QString proposedName;
};

// The filter of a panel that shows every file.
QString allFilesFilter();

// Sets `panel` up for `request`: mode, the Vietnamese labels, filters, folder and name.
void prepare(QFileDialog &panel, const Request &request);

// Runs the panel for `request` modally over `parent`. The chosen paths (one for every kind
// but openFiles), or none when it is cancelled or nothing was chosen.
std::optional<QStringList> choose(QWidget *parent, const Request &request);

} // namespace StudioFilePanel
