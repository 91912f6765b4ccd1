// Exporting the region on screen, and the save commands.

#include "applog.h"
#include "mywidget.h"
#include "regionexport.h"
#include "sharedstate.h"
#include "textcut.h"

#include <QFile>
#include <QInputDialog>

#include <cstring>

using namespace quorvel;

namespace {

void saveGenomeImage(const QPixmap &globalmap)
{
    const QString Shortname = QString::fromLocal8Bit(shortname) + QStringLiteral(".png");
    globalmap.save(Shortname);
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

    const QByteArray remembered = cutAtCharBoundary(filenametext.toLocal8Bit(), 50);
    std::memset(defaultname, 0, 50);
    std::memcpy(defaultname, remembered.constData(), size_t(remembered.size()));

    const QString ThisTag = Tag.value(selected_chromosome);
    const QString NewFile = tableFileName(filenametext);

    QFile nfile(NewFile);
    if (!nfile.open(QIODevice::WriteOnly | QIODevice::Text))
        fatalExit(QStringLiteral("Could not generate outpout file!"), false);
    const QByteArray table = regionTable(ThisTag, Pos_list, Value_list);
    // A table that cannot be written in full is no export either.
    if (nfile.write(table) != table.size() || !nfile.flush())
        fatalExit(QStringLiteral("Could not generate outpout file!"), false);
    nfile.close();

    pm_orig.save(imageFileName(NewFile));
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
