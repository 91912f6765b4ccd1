#pragma once

// What one command line asks for, once its options are read and checked.

#include "formats.h"
#include "figure.h"
#include "figurerequest.h"
#include "genes.h"
#include "painter/figureframe.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

namespace quorvel::cli {

// The picture the window shows on a 1920 x 1080 screen.
constexpr int kDefaultWidth = 1536;
constexpr int kDefaultHeight = 810;
// QPainter's and QImage's limit for a side.
constexpr int kMaxSide = kMaxFigureSide;

// Which view to draw, and how: the window's pick, zoom box, check boxes and red stretch.
struct ViewRequest
{
    QString chromosome; // empty: the genome-wide picture (or the only run's)
    bool zoom = false;
    int from = 0; // with zoom: positions from..to, both included
    int to = 0;
    QSize size{kDefaultWidth, kDefaultHeight};
    bool joined = false;
    bool significanceLines = true;
    QString red; // the red stretch as typed into the window, "FROM-TO"; empty for none
    // Lead variants: the N most significant labelled on the picture (--annotate), the points
    // with -log10(P) above leadMinValue clumped within clumpDistance positions.
    int annotate = 0;
    double leadMinValue = 7.3010299956639813; // -log10(5e-8)
    qint64 clumpDistance = 500000;
    ColumnOptions columns; // how the file's columns are read (--columns, --format, ...)
    // --genes: the gene file, read once for all files (loadGenes in options.h); the leads get
    // their nearest gene from it. Null when none was given or it could not be read.
    QString genes;
    bool allGenes = false; // --all-genes: every gene, not only the protein-coding ones
    std::shared_ptr<const GeneIndex> geneIndex;
    // --figure: the picture drawn as a publication figure (figureoptions.cpp), with its looks
    // and the variants of --highlight.
    bool figure = false;
    FigureOptions figureOptions;
    std::shared_ptr<const HighlightList> highlights;
};

// --regional (regionaloptions.cpp): the regional plot of one stretch, or one per lead.
struct RegionalPlot
{
    QString out; // a picture, or a folder (toFolder) for one PNG per lead variant
    bool toFolder = false;
    QString chromosome; // of --region CHR:FROM-TO or --lead CHR:POS, as typed
    qint64 from = 0;
    qint64 to = 0;
    qint64 lead = 0;       // 0: the region's most significant row
    qint64 flank = 500000; // --flank, either side of a lead
    QString ldReference;   // --ld-ref
    QString ldSamples;     // --ld-samples
};

struct Request
{
    enum class Action { Window, Plot, Help, Version, Manual, UsageError };
    Action action = Action::Window;
    QString error; // UsageError: the one-line message

    QStringList files; // the data files, as given
    QString out;       // --plot: a picture, or a folder for one picture per file
    bool toFolder = false;
    QString table; // --table: the region table of the regional view
    QString log;   // --log: the log of the plot mode
    int jobs = 0;  // --jobs: files drawn at once in a folder (0: one per core)
    QString leads; // --leads: the lead-variant table
    QString qq;    // --qq: the QQ plot's picture (its lambda GC goes to standard output)
    QString miami; // --miami: the Miami figure of the two files (miamioptions.cpp)
    ViewRequest view;
    RegionalPlot regional;
    bool chooseColumns = false; // --choose-columns: the window opens with the columns dialog
};

} // namespace quorvel::cli
