#pragma once

// The program-wide state. Every step of the program reads what the step before it left here:
// the point lists, the chromosome-run table, the plot geometry, the view flags, the file
// names and the log.

#include "formats.h"
#include "gwasreader.h"
#include "scene.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <optional>

// Points of the current view, and the points an unzoom returns to.
extern QList<double> Value_list;
extern QList<int> Pos_list;
extern QList<double> Value_list2;
extern QList<int> Pos_list2;

// The log.
extern QFile errorfile;
extern QTextStream error_stream;

// The chromosome-run table of the file now open.
extern QVector<int> Start_index;
extern QVector<int> End_index;
extern QVector<int> Start_value;
extern QVector<int> End_value;
extern QVector<int> Color_value;
extern QStringList Tag;

// Every accepted row of the file now open, in file order, from the genome-wide read: its
// position as in the file and its -log10(p). They stay when a chromosome is picked (the hover
// readout of the genome-wide view, the lead variants and the QQ plot read them).
extern QList<int> File_pos;
extern QList<double> File_value;
// The columns chosen for the file now open ("Open with columns…"); none when its columns were
// found the usual way.
extern std::optional<quorvel::ColumnChoice> Column_choice;

// Where each label's rows begin in the file now open (filled by the genome-wide read).
extern quorvel::LabelOffsets Label_offsets;

// View state.
extern int globaldisplay;
extern int selected_chromosome;

// Plot geometry of the current view.
extern int fwidth;
extern int fheight;
extern int minX;
extern int maxX;
extern double minY;
extern double maxY;
extern int realMinX;
extern int realMaxX;
extern double realMaxY;
extern double pixPerX;
extern double pixPerY;
extern int ymargin;

// Geometry of the genome-wide view of the file now open.
extern int GLOBAL_minX;
extern int GLOBAL_maxX;
extern double GLOBAL_pixPerX;
extern double GLOBAL_pixPerY;
extern int globaltimes;

// Display options.
extern int line;
extern int stripes;

// File names, in the local 8-bit encoding. `filename` grows with the path, so any path the
// dialog returns is opened exactly.
extern QByteArray filename;
extern char shortname[50];
extern char defaultname[100];
// The longest texts they keep, in bytes: the data file's name as shown, and the export name
// the name dialog offers next.
inline constexpr int kShortnameBytes = quorvel::kTitleBytes;
inline constexpr int kDefaultnameBytes = 50;
// The data file now open, by its name without the folder; empty before the first. The
// separate windows name it in their titles.
QString openFileName();
// The file named on the command line: the first getFilename opens it instead of asking.
extern QString commandLineFile;
// The command line's column options: the first file opened reads its columns by them
// (--columns, --format, ...), or is opened through the columns dialog (--choose-columns).
extern quorvel::ColumnOptions commandLineColumns;
extern bool commandLineChooseColumns;

#include "plotgeometry.h"

// The geometry globals as one value, and back.
quorvel::PlotGeometry currentGeometry();
void setCurrentGeometry(const quorvel::PlotGeometry &g);

// The genome-wide scale globals (GLOBAL_minX ... GLOBAL_pixPerY) as one value, and back.
quorvel::GenomeScale currentGenomeScale();
void setCurrentGenomeScale(const quorvel::GenomeScale &scale);

// The run table globals as one value, and back.
quorvel::RunTable currentRunTable();
void setCurrentRunTable(const quorvel::RunTable &runs);

// Every variable above back to the value it has when the program starts: the lists empty, the
// log closed and its stream without a file. The tests build many windows in one process and
// start each from here.
void resetSharedState();
