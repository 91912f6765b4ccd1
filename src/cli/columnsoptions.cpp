/*
 * Turns the column options of the command line into the ColumnOptions of the view request. The
 * options and the function that reads them are handed out together as one Feature, so a caller
 * reaches both through a single value. Reading copies the texts into the request first and checks
 * them afterwards, and the first check that fails gives the message. No data file is opened here,
 * so column names are not compared with a header.
 */
#include "columnsoptions.h"

#include "formats.h"

namespace quorvel::cli {

namespace {

// Shared by options() and read(): an option is declared and looked up through the same constant,
// so a renamed option cannot be missed by one of them.
const QString kChoose = QStringLiteral("choose-columns");
const QString kColumns = QStringLiteral("columns");
const QString kNeglog10 = QStringLiteral("neglog10");
const QString kDelimiter = QStringLiteral("delimiter");
const QString kFormat = QStringLiteral("format");
const QString kTest = QStringLiteral("test");

QList<QCommandLineOption> options()
{
    return {
        QCommandLineOption(kChoose,
                           QStringLiteral("Opens FILE (or the file chosen in a file dialog) with "
                                          "its columns chosen in the \"Open with columns\" "
                                          "dialog, as Ctrl+O in the window does.")),
        QCommandLineOption(kColumns,
                           QStringLiteral("Reads the chromosome, position and p-value from these "
                                          "columns, by header name or 1-based number. One column "
                                          "named twice (ID,ID,P) holds chr:pos:ref:alt."),
                           QStringLiteral("CHR,POS,P")),
        QCommandLineOption(kNeglog10, QStringLiteral("The p-value column holds -log10 P.")),
        QCommandLineOption(kDelimiter,
                           QStringLiteral("Cuts rows at tab, comma, space, or whitespace (runs "
                                          "of spaces and tabs, as PLINK 1.9 pads)."),
                           QStringLiteral("NAME")),
        QCommandLineOption(kFormat,
                           QStringLiteral("Reads the file as this tool writes it, or 'auto' to "
                                          "recognise the tool from the header: ") +
                               knownFormatNames().join(QLatin1String(", ")) + QStringLiteral("."),
                           QStringLiteral("NAME")),
        QCommandLineOption(kTest,
                           QStringLiteral("Of a file with a TEST column (PLINK with covariates, "
                                          "--genotypic or --interaction: several rows a "
                                          "variant), reads the rows of this test (ADD, DOMDEV, "
                                          "GENO_2DF, ...). Without it, the test of the first "
                                          "row. Reads the file's format as --format auto does "
                                          "when no other column option is given."),
                           QStringLiteral("NAME")),
    };
}

// Returns an empty string on success, else the message of the first rule broken. The request is
// filled before the checks, so after a failure it holds the refused values. request->action must
// be set before this runs, as the --choose-columns check depends on it.
QString read(const QCommandLineParser &parser, Request *request)
{
    ColumnOptions &columns = request->view.columns;
    columns.columns = parser.value(kColumns);
    columns.minusLog10 = parser.isSet(kNeglog10);
    columns.delimiter = parser.value(kDelimiter);
    columns.format = parser.value(kFormat);
    columns.test = parser.value(kTest);
    request->chooseColumns = parser.isSet(kChoose);

    // Counts the parts between commas: ID,ID,P gives three and passes, CHR,P gives two and is
    // refused, and so is an empty text, which splits into one part.
    if (parser.isSet(kColumns) && columns.columns.split(QLatin1Char(',')).size() != 3)
        return QStringLiteral("--columns takes three columns: CHR,POS,P");
    // An option that is not given also reads as an empty text, so isSet() is what tells a blank
    // test name from no --test at all.
    if (parser.isSet(kTest) && columns.test.trimmed().isEmpty())
        return QStringLiteral("--test names a test of the TEST column: ADD, DOMDEV, ...");
    // Receives the parsed delimiter only because the call needs somewhere to put it; the request
    // keeps the text.
    Delimiter delimiter;
    if (parser.isSet(kDelimiter) && !delimiterFromText(columns.delimiter, &delimiter))
        return QStringLiteral("--delimiter is tab, comma, space or whitespace");
    // Case is ignored for auto and for the tool names, and the text is stored as typed: AUTO
    // passes and stays AUTO in the request.
    if (parser.isSet(kFormat) &&
        columns.format.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0 &&
        !knownFormatNames().contains(columns.format, Qt::CaseInsensitive))
        return QStringLiteral("--format is auto or one of: ") +
               knownFormatNames().join(QLatin1String(", "));
    if (request->chooseColumns && request->action == Request::Action::Plot)
        return QStringLiteral("--choose-columns opens the window; --plot draws without it");
    // Depends on the column fields stored above; --neglog10 alone, for example, already conflicts
    // with choosing in the dialog.
    if (request->chooseColumns && columns.isSet())
        return QStringLiteral("--choose-columns chooses in the dialog; leave out --columns, "
                              "--neglog10, --delimiter, --format and --test");
    return QString();
}

} // namespace

Feature columnsFeature()
{
    return {"columns", options, read};
}

} // namespace quorvel::cli
