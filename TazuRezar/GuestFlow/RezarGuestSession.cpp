// What a stored session shows and prints when it is opened again.

#include "GuestFlow/RezarGuestSession.h"

#include "GuestFlow/RezarViewModel.h"
#include "Imaging/ImagingVideo.h"

#include <QDir>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace {

QImage readStored(const QString &path)
{
    if (path.isEmpty())
        return {};
    return Imaging::readPicture(path, RezarViewModel::maximumImportPixels);
}

bool isAnimation(const SessionRecord &session)
{
    if (session.gif && *session.gif == session.output)
        return true;
    return QImageReader::imageFormat(session.output) == "gif";
}

bool isMotion(const SessionRecord &session)
{
    return session.mode.recordsVideo();
}

} // namespace

RezarGuestSession::Reopened RezarGuestSession::reopen(const SessionRecord &session, bool own)
{
    Reopened shown;
    const bool motion = isMotion(session);
    shown.output = motion ? VideoTools::thumbnail(session.output) : readStored(session.output);
    if (!own || motion)
        return shown;
    QStringList candidates;
    if (session.printPath && !session.printPath->isEmpty())
        candidates << *session.printPath;
    if (!session.directory.isEmpty())
        candidates << QDir(session.directory).filePath(u"print.jpg"_s);
    if (!isAnimation(session))
        candidates << session.output;
    for (const QString &path : std::as_const(candidates)) {
        shown.print = readStored(path);
        if (!shown.print.isNull())
            break;
    }
    return shown;
}

