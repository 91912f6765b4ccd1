// Opening a data file and reading it.

#include "applog.h"
#include "columnsdialog.h"
#include "mywidget.h"
#include "sharedstate.h"
#include "textcut.h"

#include <QFileDialog>
#include <QFileInfo>

#include <cstring>
#include <utility>

using namespace quorvel;

void MyWidget::getFilename()
{
    if (std::exchange(commandLineChooseColumns, false)) {
        openWithColumns(std::exchange(commandLineFile, QString()));
        return;
    }
    startLog();

    if (!commandLineFile.isEmpty())
        filenametext = std::exchange(commandLineFile, QString());
    else
        filenametext =
            QFileDialog::getOpenFileName(this, tr("Welcome to  QUORVEL !  Select File"),
                                         lastDir.absolutePath(), tr("Image Files (*.txt *.csv)"));
    if (!filenametext.isEmpty())
        lastDir = QFileInfo(filenametext).absoluteDir();

    if (filenametext.isEmpty()) {
        if (list.isEmpty())
            fatalExit(QStringLiteral("Input file problem!"));
        return;
    }

    list.clear();
    Column_choice = commandLineColumnChoice(filenametext);

    filename = filenametext.toLocal8Bit();

    const QByteArray name = cutAtCharBoundary(QFileInfo(filenametext).fileName().toLocal8Bit(), 30);
    std::memset(shortname, 0, sizeof shortname);
    std::memcpy(shortname, name.constData(), size_t(name.size()));

    QDir folder = QFileInfo(filenametext).absoluteDir();
    folder.setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.csv")});
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries)
        list.append(entry.absoluteFilePath());

    Tag.clear();
    Start_index.clear();
    End_index.clear();
    Start_value.clear();
    End_value.clear();
    Color_value.clear();

    getManhattan0();

    globaltimes = 0;

    if (Tag.size() == 1) {
        selected_chromosome = 0;
        displayLocal();
        getManhattan();
        getParameters();
        reloadPhoto();
    } else {
        globaldisplay = 1;
        getParameters();
        reloadPhoto0();
    }
}

void MyWidget::getManhattan0()
{
    const std::optional<RowFormat> chosen =
        Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
    GenomeData data = readGenome(QString::fromLocal8Bit(filename), chosen ? &*chosen : nullptr);
    if (data.error != ReadError::None)
        fatalExit(readErrorMessage(data.error));

    Pos_list = std::move(data.pos);
    Value_list = std::move(data.value);
    Tag = data.runs.tag;
    Start_index = data.runs.startIndex;
    End_index = data.runs.endIndex;
    Start_value = data.runs.startValue;
    End_value = data.runs.endValue;
    Color_value = data.runs.colorValue;
    Label_offsets = std::move(data.offsets);
    Pos_list2 = Pos_list;
    Value_list2 = Value_list;
}

void MyWidget::getManhattan()
{
    const QString label = Tag.at(selected_chromosome);
    const std::optional<RowFormat> chosen =
        Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
    ChromosomeData data = readChromosome(QString::fromLocal8Bit(filename), label, &Label_offsets,
                                         chosen ? &*chosen : nullptr);
    if (isFormatError(data.error))
        fatalExit(readErrorMessage(data.error));

    error_stream << "selected chromosome by getManhattan " << label << "\n";
    if (data.error != ReadError::None)
        fatalExit(readErrorMessage(data.error));

    Pos_list = std::move(data.pos);
    Value_list = std::move(data.value);
    Pos_list2 = Pos_list;
    Value_list2 = Value_list;
}
