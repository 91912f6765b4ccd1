/*
 * Defines the storage of the program-wide globals and copies groups of them out to, and in from,
 * single values. Plot code takes a snapshot, computes with it and writes the result back through
 * the matching setter, as MyWidget::getParameters does; a snapshot does not follow later changes
 * to the globals. The reset puts back start values between runs in one process and detaches the
 * log stream before its file closes.
 */
#include "sharedstate.h"

#include "filesystem.h"

#include <QFileInfo>

#include <cstring>

// The objects of class type are defined in this order on purpose: they are destroyed in the
// reverse order at exit, so the log stream is flushed into its file before the file closes.
QList<double> Value_list;
QList<int> Pos_list;
QList<double> Value_list2;
QList<int> Pos_list2;
QFile errorfile;
QTextStream error_stream;
QVector<int> Start_index;
QVector<int> End_index;
QVector<int> Start_value;
QVector<int> End_value;
QVector<int> Color_value;
QStringList Tag;

QList<int> File_pos;
QList<double> File_value;

quorvel::LabelOffsets Label_offsets;
std::optional<quorvel::ColumnChoice> Column_choice;

// 1 is the genome-wide view and 0 the regional one; MyWidget::mouseReleaseEvent chooses by it what
// a dragged box does.
int globaldisplay = 1;
int selected_chromosome = -1;

int fwidth = 0;
int fheight = 0;
int minX = -1;
int maxX = 0;
double minY = 0;
double maxY = 0;
int realMinX = 0;
int realMaxX = 0;
double realMaxY = 0;
double pixPerX = 0;
double pixPerY = 0;
int ymargin = 0;

int GLOBAL_minX = 0;
int GLOBAL_maxX = 0;
double GLOBAL_pixPerX = 0;
double GLOBAL_pixPerY = 0;
// MyWidget::getParameters adds one before it passes the count on, so the first call after a start
// or a reset passes 1.
int globaltimes = 0;

int line = 0;
int stripes = 0;

QByteArray filename;
// Both arrays are read as C strings, so a terminating zero must always fit inside them.
char shortname[50] = {};
char defaultname[100] = "file";
QString commandLineFile;
quorvel::ColumnOptions commandLineColumns;
bool commandLineChooseColumns = false;

// A geometry field has to be copied both here and in setCurrentGeometry: one missing here would
// reach the globals as the struct's default after a round trip.
quorvel::PlotGeometry currentGeometry()
{
    quorvel::PlotGeometry g;
    g.fwidth = fwidth;
    g.fheight = fheight;
    g.minX = minX;
    g.maxX = maxX;
    g.minY = minY;
    g.maxY = maxY;
    g.realMinX = realMinX;
    g.realMaxX = realMaxX;
    g.realMaxY = realMaxY;
    g.pixPerX = pixPerX;
    g.pixPerY = pixPerY;
    g.ymargin = ymargin;
    return g;
}

void setCurrentGeometry(const quorvel::PlotGeometry &g)
{
    fwidth = g.fwidth;
    fheight = g.fheight;
    minX = g.minX;
    maxX = g.maxX;
    minY = g.minY;
    maxY = g.maxY;
    realMinX = g.realMinX;
    realMaxX = g.realMaxX;
    realMaxY = g.realMaxY;
    pixPerX = g.pixPerX;
    pixPerY = g.pixPerY;
    ymargin = g.ymargin;
}

quorvel::GenomeScale currentGenomeScale()
{
    // The values are matched by position, so they must keep the order in which GenomeScale
    // declares its members.
    return quorvel::GenomeScale{GLOBAL_minX, GLOBAL_maxX, GLOBAL_pixPerX, GLOBAL_pixPerY};
}

void setCurrentGenomeScale(const quorvel::GenomeScale &scale)
{
    GLOBAL_minX = scale.minX;
    GLOBAL_maxX = scale.maxX;
    GLOBAL_pixPerX = scale.pixPerX;
    GLOBAL_pixPerY = scale.pixPerY;
}

quorvel::RunTable currentRunTable()
{
    quorvel::RunTable runs;
    runs.tag = Tag;
    runs.startIndex = Start_index;
    runs.endIndex = End_index;
    runs.startValue = Start_value;
    runs.endValue = End_value;
    runs.colorValue = Color_value;
    return runs;
}

void setCurrentRunTable(const quorvel::RunTable &runs)
{
    Tag = runs.tag;
    Start_index = runs.startIndex;
    End_index = runs.endIndex;
    Start_value = runs.startValue;
    End_value = runs.endValue;
    Color_value = runs.colorValue;
}

// The values assigned here repeat the initializers above, so a changed start value has to be
// changed in both places; minX, for example, starts at -1 and not at 0.
void resetSharedState()
{
    Value_list = {};
    Pos_list = {};
    Value_list2 = {};
    Pos_list2 = {};
    // The stream goes first, so that what it holds is written into the file before it closes.
    error_stream.flush();
    // Without a device the stream can no longer reach the file closed below. The two resets then
    // drop formatting and error status left by earlier writes.
    error_stream.setDevice(nullptr);
    error_stream.reset();
    error_stream.resetStatus();
    errorfile.close();
    // QFile wants its name changed only while it is closed, hence after close().
    errorfile.setFileName(QString());
    Start_index = {};
    End_index = {};
    Start_value = {};
    End_value = {};
    Color_value = {};
    Tag = {};
    File_pos = {};
    File_value = {};
    Label_offsets = {};

    globaldisplay = 1;
    selected_chromosome = -1;

    fwidth = 0;
    fheight = 0;
    minX = -1;
    maxX = 0;
    minY = 0;
    maxY = 0;
    realMinX = 0;
    realMaxX = 0;
    realMaxY = 0;
    pixPerX = 0;
    pixPerY = 0;
    ymargin = 0;

    GLOBAL_minX = 0;
    GLOBAL_maxX = 0;
    GLOBAL_pixPerX = 0;
    GLOBAL_pixPerY = 0;
    globaltimes = 0;

    line = 0;
    stripes = 0;

    filename = {};
    std::memset(shortname, 0, sizeof shortname);
    std::memset(defaultname, 0, sizeof defaultname);
    // Copies four characters without a terminator; the zeros just written end the string.
    std::memcpy(defaultname, "file", 4);
    commandLineFile = QString();
}

QString openFileName()
{
    return filename.isEmpty() ? QString() : QFileInfo(quorvel::pathFromNative(filename)).fileName();
}
