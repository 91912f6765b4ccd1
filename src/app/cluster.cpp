// Exporting the region on screen, and the save commands.

#include "applog.h"
#include "filesystem.h"
#include "mywidget.h"
#include "regionexport.h"
#include "sharedstate.h"
#include "textcut.h"

#include <QInputDialog>

using namespace quorvel;

namespace {

// True when writing `path` would replace the data file now open or the log.
bool replacesOwnFile(const QString &path)
{
    return isSameFile(path, pathFromNative(filename)) ||
           (!errorfile.fileName().isEmpty() && isSameFile(path, errorfile.fileName()));
}

// A picture that cannot be written is not reported; it is only never left half-written.
void saveGenomeImage(const QPixmap &globalmap)
{
    const QString Shortname = QString::fromLocal8Bit(shortname) + QStringLiteral(".png");
    if (!replacesOwnFile(Shortname))
        savePngWhole(globalmap.toImage(), Shortname);
}

} // namespace

bool MyWidget::makeFile()
{
    bool ok = false;
    filenametext =
        QInputDialog::getText(this, tr("Enter new filename"), tr("File name * or *.txt"),
                              QLineEdit::Normal, QString::fromLocal8Bit(defaultname), &ok);
    if (!ok || filenametext.isEmpty())
        return false;

    storeCut(defaultname, filenametext.toLocal8Bit(), kDefaultnameBytes);

    const QString ThisTag = Tag.value(selected_chromosome);
    const QString NewFile = tableFileName(filenametext);

    const QString NewImage = imageFileName(NewFile);
    // A table that would replace the data file or the log, or that cannot be written in full,
    // is no export either; the file it would have replaced is left as it was.
    if (replacesOwnFile(NewFile) || replacesOwnFile(NewImage) ||
        !writeWholeFile(NewFile, regionTable(ThisTag, Pos_list, Value_list)))
        fatalExit(QStringLiteral("Could not generate outpout file!"), false);

    savePngWhole(pm_orig.toImage(), NewImage);
    return true;
}

void MyWidget::Save()
{
    if (globaldisplay == 1)
        saveGenomeImage(globalmap);
    else
        makeFile();
}

void MyWidget::saveAndRemove()
{
    if (minX < 0)
        return;
    if (globaldisplay == 1) {
        saveGenomeImage(globalmap);
        return;
    }
    if (makeFile())
        removeSelection();
}
