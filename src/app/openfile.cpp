// Opening a data file and reading it.

#include "applog.h"
#include "columnsdialog.h"
#include "filefilters.h"
#include "filesystem.h"
#include "mywidget.h"
#include "progresswindow.h"
#include "scene.h"
#include "sharedstate.h"
#include "shortcuts.h"
#include "startuptrace.h"
#include "textcut.h"

#include <QFileDialog>
#include <QFileInfo>

#include <array>
#include <cstring>
#include <utility>

using namespace quorvel;

namespace {

// Set by getManhattan0 when the user cancelled its read (the progress window's Cancel).
bool readCancelled = false;

} // namespace

void MyWidget::getFilename()
{
    if (std::exchange(commandLineChooseColumns, false)) {
        openWithColumns(std::exchange(commandLineFile, QString()));
        return;
    }
    startLog();

    const QStringList filters = filefilters::forDataFiles();
    QString chosenFilter;
    if (!commandLineFile.isEmpty())
        filenametext = std::exchange(commandLineFile, QString());
    else
        filenametext = QFileDialog::getOpenFileName(
            this, tr("Welcome to  QUORVEL !  Select File"), lastDir.absolutePath(),
            filters.join(QStringLiteral(";;")), &chosenFilter);
    traceStartup("accepted");
    if (!filenametext.isEmpty())
        lastDir = QFileInfo(filenametext).absoluteDir();

    if (filenametext.isEmpty()) {
        if (list.isEmpty())
            fatalExit(QStringLiteral("Input file problem!"));
        return;
    }

    // The window's own filter, the first, reads the file the automatic way, whose refusals end
    // the program. The filters added after it offer the tools' outputs, which that reading
    // mostly refuses: a file chosen under them is opened as "Open with columns…" opens it,
    // its format recognised from the header and the columns asked for when it is not.
    if (filters.indexOf(chosenFilter) > 0) {
        readWithColumns(filenametext, true);
        return;
    }

    readChosenFile(commandLineColumnChoice(filenametext));
}

// The steps after a file is chosen, whichever way it was chosen: the names, the folder's
// listing, the read and the first view. A read the user cancels ends as a cancel of the file
// dialog does: the program ends while no file is open yet, else the open file stays as it was.
void MyWidget::readChosenFile(std::optional<ColumnChoice> columns)
{
    const QStringList shownList = std::exchange(list, QStringList());
    std::optional<ColumnChoice> shownColumns = std::exchange(Column_choice, std::move(columns));
    QByteArray shownFilename = filename;
    std::array<char, sizeof shortname> shownShortname;
    std::memcpy(shownShortname.data(), shortname, sizeof shortname);
    const RunTable shownRuns = currentRunTable();

    filename = nativePath(filenametext);

    storeCut(shortname, pictureTitle(filenametext), kShortnameBytes);

    QDir folder = QFileInfo(filenametext).absoluteDir();
    folder.setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.csv")});
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries)
        list.append(entry.absoluteFilePath());

    setCurrentRunTable(RunTable());

    getManhattan0();
    if (std::exchange(readCancelled, false)) {
        if (shownList.isEmpty())
            fatalExit(QStringLiteral("Input file problem!"));
        list = shownList;
        Column_choice = std::move(shownColumns);
        filename = std::move(shownFilename);
        std::memcpy(shortname, shownShortname.data(), sizeof shortname);
        setCurrentRunTable(shownRuns);
        return;
    }
    traceStartup("read");

    globaltimes = 0;

    if (const std::optional<int> run = openingRun(Tag)) {
        selected_chromosome = *run;
        displayLocal();
        getManhattan();
        getParameters();
        reloadPhoto();
    } else {
        globaldisplay = 1;
        getParameters();
        traceStartup("geometry");
        reloadPhoto0();
    }
    traceStartup("picture", this);
    followOpenFile(this);
}

void MyWidget::getManhattan0()
{
    // The last file's rows are kept aside while the next file is read: a cancelled read puts
    // them back.
    QList<int> shownPos = std::exchange(File_pos, QList<int>());
    QList<double> shownValue = std::exchange(File_value, QList<double>());
    const std::optional<RowFormat> chosen =
        Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
    const QString path = pathFromNative(filename);
    ReadProgress progress;
    ReadOptions options;
    options.progress = &progress;
    GenomeData data;
    readWithProgress(this, QFileInfo(path).fileName(), progress,
                     [&] { data = readGenome(path, chosen ? &*chosen : nullptr, options); });
    // Cancel pressed while the read ended cancels it all the same.
    if (data.error == ReadError::Cancelled || progress.cancelled()) {
        File_pos = std::move(shownPos);
        File_value = std::move(shownValue);
        readCancelled = true;
        return;
    }
    shownPos = QList<int>();
    shownValue = QList<double>();
    if (data.error != ReadError::None)
        fatalExit(readErrorMessage(data));

    Pos_list = std::move(data.pos);
    Value_list = std::move(data.value);
    setCurrentRunTable(data.runs);
    Label_offsets = std::move(data.offsets);
    File_pos = std::move(data.filePos);
    File_value = Value_list;
    Pos_list2 = Pos_list;
    Value_list2 = Value_list;
}

void MyWidget::getManhattan()
{
    const QString label = Tag.at(selected_chromosome);
    const std::optional<RowFormat> chosen =
        Column_choice ? std::optional(rowFormatFor(*Column_choice)) : std::nullopt;
    RunRows rows =
        readRun(pathFromNative(filename), label, &Label_offsets, chosen ? &*chosen : nullptr);
    // A file refused for its format stops before the run's line is logged; any other refusal
    // after it.
    if (!rows.logLine.isEmpty())
        error_stream << rows.logLine << "\n";
    if (rows.data.error != ReadError::None)
        fatalExit(readErrorMessage(rows.data));

    Pos_list = std::move(rows.data.pos);
    Value_list = std::move(rows.data.value);
    Pos_list2 = Pos_list;
    Value_list2 = Value_list;
}
