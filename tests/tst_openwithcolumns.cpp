// Opening a file with its columns chosen ("Open with columns…", Ctrl+O): every format's
// fixture through the dialog in the real window, its chromosome picked with the mouse and its
// region table saved and checked against the fixture's true rows; the dialog's messages for
// formats that cannot be drawn; bad choices refused as usual; the way back to the automatic
// columns.

#include "appfixture.h"
#include "childrun.h"
#include "columnsdialog.h"
#include "compress.h"
#include "mouse.h"
#include "sharedstate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <cmath>

using namespace quorvel;

namespace {

QString formatFixture(const QString &name)
{
    return testData(QStringLiteral("formats/") + name);
}

// The fixture as a file of the work folder `folder`: the fixture itself when "plain", else
// gzipped, bgzipped (two blocks) or zstd-compressed (two frames) under the same name with
// ".gz", ".bgz" or ".zst".
QString packedFixture(const QString &name, const QString &packing, const QString &folder)
{
    if (packing == QLatin1String("plain"))
        return formatFixture(name);
    QFile source(formatFixture(name));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = source.readAll();
    QByteArray bytes;
    QString suffix;
    if (packing == QLatin1String("gzip")) {
        bytes = reference::gzipMember(text);
        suffix = QStringLiteral(".gz");
    } else if (packing == QLatin1String("bgzf")) {
        bytes = reference::bgzf(text, {text.size() / 2});
        suffix = QStringLiteral(".bgz");
    } else if (packing == QLatin1String("zstd")) {
        bytes = reference::zstdFrames(text, {text.size() / 2});
        suffix = QStringLiteral(".zst");
    } else {
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + name + suffix;
    QFile packed(path);
    if (!packed.open(QIODevice::WriteOnly) || packed.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray logText()
{
    error_stream.flush();
    QFile log(QStringLiteral("Quorvel_log.txt"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

struct TrueRow
{
    QString label;
    int position;
    double minusLog10;
};

QList<TrueRow> trueRows(const QString &fixture)
{
    QList<TrueRow> rows;
    QFile file(formatFixture(fixture + QStringLiteral(".truth")));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().trimmed().split('\t');
        if (f.size() == 3)
            rows.append({QString::fromLatin1(f[0]), f[1].toInt(), f[2].toDouble()});
    }
    return rows;
}

// Whether a and b agree to the six significant digits the region table writes.
bool sameToSixDigits(double a, double b)
{
    return std::abs(a - b) <= 5e-6 * std::max(std::abs(a), std::abs(b)) + 1e-300;
}

QStringList runLabels()
{
    return Tag;
}

// The region table holds exactly the true rows of the chromosome `label`, in file order:
// labels as in the file, positions, P = 10^-value and -log10 P to the six digits written.
void compareRegionTable(const QByteArray &text, const QList<TrueRow> &truth, const QString &label)
{
    QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.takeFirst(), QByteArray("Chr\tPosition\tP\t-log10(P)"));
    QCOMPARE(lines.takeLast(), QByteArray());
    QList<TrueRow> expected;
    for (const TrueRow &row : truth) {
        if (row.label == label)
            expected.append(row);
    }
    QVERIFY(expected.size() >= 30);
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).split('\t');
        QCOMPARE(f.size(), 4);
        QCOMPARE(QString::fromLatin1(f[0]), expected[i].label);
        QCOMPARE(f[1].toInt(), expected[i].position);
        QVERIFY2(sameToSixDigits(f[3].toDouble(), expected[i].minusLog10), lines.at(i));
        QVERIFY2(sameToSixDigits(f[2].toDouble(), std::pow(10.0, -expected[i].minusLog10)),
                 lines.at(i));
    }
}

struct ProgramRun
{
    int exitCode = -1;
    QByteArray err;
    QByteArray out;
};

ProgramRun runProgram(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUORVEL_PROGRAM), args);
    ProgramRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
    run.out = process.readAllStandardOutput();
    return run;
}

// The fixtures of every format that can be drawn, with the labels of their three runs and the
// --columns options that name their columns (none for the VCF, whose P is inside its sample
// column), each plain, gzipped, bgzipped and zstd-compressed: every path reads a compressed
// file as its text.
void addFormatRows(bool withPlain = true)
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("labels");  // the runs, labels as in the file
    QTest::addColumn<QStringList>("columns"); // --columns and what goes with it
    QTest::addColumn<QString>("packing");     // "plain", "gzip", "bgzf" or "zstd"

    struct Format
    {
        const char *fixture;
        const char *format;
        QStringList labels;
        QStringList columns;
    };
    const auto labels = [](const char *a, const char *b, const char *c) {
        return QStringList{QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c)};
    };
    const auto columns = [](const char *names, bool neglog10 = false,
                            const char *delimiter = nullptr) {
        QStringList options{QStringLiteral("--columns"), QString::fromLatin1(names)};
        if (neglog10)
            options << QStringLiteral("--neglog10");
        if (delimiter)
            options << QStringLiteral("--delimiter") << QString::fromLatin1(delimiter);
        return options;
    };
    const Format formats[] = {
        {"plink19.assoc", "PLINK 1.9", labels("1", "2", "23"),
         columns("CHR,BP,P", false, "whitespace")},
        {"qqman.gwas", "qqman", labels("1", "2", "3"), columns("CHR,BP,P")},
        {"regenie.regenie", "REGENIE", labels("1", "2", "23"),
         columns("CHROM,GENPOS,LOG10P", true, "space")},
        {"saige.txt", "SAIGE", labels("chr1", "chr2", "chr3"),
         columns("CHR,POS,p.value", false, "space")},
        {"bolt.stats", "BOLT-LMM", labels("1", "2", "23"), columns("CHR,BP,P_BOLT_LMM")},
        {"gemma.assoc.txt", "GEMMA", labels("1", "2", "3"), columns("chr,ps,p_wald")},
        {"snptest.out", "SNPTEST", labels("01", "02", "03"),
         columns("chromosome,position,frequentist_add_pvalue", false, "space")},
        {"gwas_ssf.tsv", "GWAS Catalog", labels("1", "2", "23"),
         columns("chromosome,base_pair_location,p_value")},
        {"gwas_harmonised.h.tsv", "GWAS Catalog harmonised", labels("1", "2", "X"),
         columns("hm_chrom,hm_pos,p_value")},
        {"panukb.tsv", "Pan-UKB", labels("1", "2", "X"),
         columns("chr,pos,neglog10_pval_meta_hq", true)},
        {"ukb_round2.tsv", "UK Biobank round 2", labels("1", "2", "X"),
         columns("variant,variant,pval")},
        {"opengwas.vcf", "OpenGWAS VCF", labels("1", "2", "X"), {}},
        {"fastgwa.fastGWA", "fastGWA", labels("1", "2", "23"), columns("CHR,POS,P")},
        {"plink2.glm.linear", "PLINK 2", labels("1", "2", "X"), columns("#CHROM,POS,P")},
        {"pheweb.tsv", "PheWeb", labels("1", "2", "X"), columns("chrom,pos,pval")},
        {"finngen.tsv", "FinnGen", labels("1", "2", "23"), columns("chrom,pos,pval")},
        {"epacts.epacts", "EPACTS", labels("1", "2", "X"), columns("CHROM,BEGIN,PVALUE")},
        {"rmw.singlevar.score.txt", "RAREMETALWORKER", labels("1", "2", "X"),
         columns("#CHROM,POS,PVALUE")},
        {"raremetal.meta.singlevar.results", "RAREMETAL", labels("1", "2", "X"),
         columns("CHROM,POS,PVALUE")},
        {"rvtests.SingleScore.assoc", "rvtests", labels("1", "2", "X"),
         columns("CHROM,POS,PVALUE")},
        {"hail.tsv", "Hail", labels("chr1", "chr2", "chrX"), columns("locus,locus,p_value")},
        {"hail_contig.tsv", "Hail", labels("1", "2", "X"),
         columns("contig,position,neglog10_pval", true)},
        {"opengwas_table.tsv", "OpenGWAS table", labels("1", "2", "X"), columns("chr,position,p")},
        {"locuszoom.tsv", "LocusZoom", labels("1", "2", "X"),
         columns("chrom,pos,neg_log_pvalue", true)},
        {"metal_chrpos.tbl", "METAL", labels("1", "2", "X"),
         columns("MarkerName,MarkerName,P-value")},
    };
    for (const Format &f : formats) {
        for (const char *packing : {"plain", "gzip", "bgzf", "zstd"}) {
            if (!withPlain && qstrcmp(packing, "plain") == 0)
                continue;
            QTest::addRow("%s (%s), %s", f.format, f.fixture, packing)
                << QString::fromLatin1(f.fixture) << QString::fromLatin1(f.format) << f.labels
                << f.columns << QString::fromLatin1(packing);
        }
    }
}

} // namespace

class TestOpenWithColumns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyFormatOpensInOneConfirmation_data();
    void everyFormatOpensInOneConfirmation();
    void formatsWithoutCoordinatesSaySo_data();
    void formatsWithoutCoordinatesSaySo();
    void dialogFollowsTheChoice();
    void ctrlOOpensTheDialogAndCancelKeepsTheView();
    void newFileGoesBackToTheAutomaticColumns();
    void badChoicesAreRefusedAsUsual_data();
    void badChoicesAreRefusedAsUsual();
    void everyFormatOnTheCommandLine_data();
    void everyFormatOnTheCommandLine();
    void packedFilesReadAsTheirText_data();
    void packedFilesReadAsTheirText();
    void metaLinesBeforeTheHeaderAreUnlimited();
    void columnsNamedOnTheCommandLine_data();
    void columnsNamedOnTheCommandLine();
    void commandLineColumnsOpenTheFirstFile();
    void chooseColumnsAtStart();
    void commandLineRefusals_data();
    void commandLineRefusals();
    void valuesThatAreNoPValuesAreRefused_data();
    void valuesThatAreNoPValuesAreRefused();
    void testOfATestColumnOnTheCommandLine_data();
    void testOfATestColumnOnTheCommandLine();
    void dialogChoosesTheTest();
    void refusedRowNamesItsLine_data();
    void refusedRowNamesItsLine();
    void boundsAreSaidOnce();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestOpenWithColumns::init()
{
    work = std::make_unique<WorkFolder>();
    QVERIFY(work->isValid());
}

void TestOpenWithColumns::cleanup()
{
    work.reset();
}

void TestOpenWithColumns::everyFormatOpensInOneConfirmation_data()
{
    addFormatRows();
}

// The file dialog, then the columns dialog accepted as it comes; the genome-wide view shows
// the three runs; a box over the second one picks it (the chromosome read with the chosen
// columns), and "&Save" writes its region table, which holds exactly the fixture's true rows
// of that chromosome: labels as in the file, positions, P = 10^-value and -log10 P.
void TestOpenWithColumns::everyFormatOpensInOneConfirmation()
{
    QFETCH(QString, fixture);
    QFETCH(QString, format);
    QFETCH(QStringList, labels);
    QFETCH(QString, packing);

    const QString file = packedFixture(fixture, packing, work->path());
    QVERIFY(!file.isEmpty());
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("app/three.txt")));
    WindowProbe probe(window.get());
    QCOMPARE(Tag.size(), 3);

    QString recognised;
    bool openEnabled = false;
    answerer.onDialog = [&](QWidget *dialog) {
        if (auto *columns = qobject_cast<ColumnsDialog *>(dialog)) {
            recognised = columns->formatName();
            openEnabled =
                columns->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
        }
    };
    answerer.acceptFile(file);
    answerer.acceptAsShown();
    window->openWithColumns();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Open with columns…"));
    QCOMPARE(recognised, format);
    QVERIFY(openEnabled);
    QVERIFY(Column_choice.has_value());

    QCOMPARE(runLabels(), labels);
    QCOMPARE(globaldisplay, 1);
    const QList<TrueRow> truth = trueRows(fixture);
    QVERIFY(truth.size() >= 90);
    QCOMPARE(Pos_list.size(), truth.size());

    // Pick the second run with a box over its middle.
    const int middle = currentGeometry().pixelX((Start_value[1] + End_value[1]) / 2);
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(middle - 3, 100),
                QPoint(middle + 3, 700));
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(selected_chromosome, 1);

    answerer.acceptText(QStringLiteral("region"));
    probe.button("fileButton")->click();
    QFile table(work->filePath(QStringLiteral("region.txt")));
    QVERIFY(table.open(QIODevice::ReadOnly));
    compareRegionTable(table.readAll(), truth, labels.at(1));
}

void TestOpenWithColumns::formatsWithoutCoordinatesSaySo_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("format");

    QTest::newRow("METAL") << "metal.tbl"
                           << "METAL";
    QTest::newRow("LDSC") << "ldsc.sumstats"
                          << "LDSC";
}

// The dialog names the format and says what is missing; Open stays disabled, and cancelling
// leaves the file on screen as it was.
void TestOpenWithColumns::formatsWithoutCoordinatesSaySo()
{
    QFETCH(QString, fixture);
    QFETCH(QString, format);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("app/three.txt")));
    const QList<int> before = Pos_list;

    QString note, recognised;
    bool openEnabled = true;
    answerer.onDialog = [&](QWidget *dialog) {
        if (auto *columns = qobject_cast<ColumnsDialog *>(dialog)) {
            note = columns->note();
            recognised = columns->formatName();
            openEnabled =
                columns->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
        }
    };
    answerer.acceptFile(formatFixture(fixture));
    answerer.cancel();
    window->openWithColumns();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(recognised, format);
    QVERIFY2(note.contains(QLatin1String("no chromosome")), qPrintable(note));
    QVERIFY(!openEnabled);
    QCOMPARE(Pos_list, before);
    QCOMPARE(Tag.size(), 3);
    QVERIFY(!Column_choice.has_value());
}

// The widgets show the recognised choice and the file's rows; changing the delimiter changes
// the columns offered; an incomplete choice cannot be opened.
void TestOpenWithColumns::dialogFollowsTheChoice()
{
    QStringList lines;
    QVERIFY(readFirstLines(formatFixture(QStringLiteral("plink19.assoc")), 60, &lines));
    ColumnsDialog dialog(formatFixture(QStringLiteral("plink19.assoc")), lines);
    auto *open = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    auto *delimiter = dialog.findChild<QComboBox *>(QStringLiteral("delimiter"));
    auto *chromosome = dialog.findChild<QComboBox *>(QStringLiteral("chromosome"));
    auto *position = dialog.findChild<QComboBox *>(QStringLiteral("position"));
    auto *pvalue = dialog.findChild<QComboBox *>(QStringLiteral("pvalue"));
    auto *preview = dialog.findChild<QTableWidget *>(QStringLiteral("preview"));
    QVERIFY(open && delimiter && chromosome && position && pvalue && preview);

    QCOMPARE(dialog.formatName(), QStringLiteral("PLINK 1.9"));
    QCOMPARE(delimiter->currentData().toInt(), int(Delimiter::WhiteSpace));
    QCOMPARE(chromosome->currentText(), QStringLiteral("1: CHR"));
    QCOMPARE(position->currentText(), QStringLiteral("3: BP"));
    QCOMPARE(pvalue->currentText(), QStringLiteral("9: P"));
    QCOMPARE(preview->columnCount(), 10);
    QCOMPARE(preview->rowCount(), 20);
    QCOMPARE(preview->item(0, 2)->text(), QStringLiteral("66084"));
    QVERIFY(open->isEnabled());

    // Cut at single spaces, the padded line has many empty fields; the chosen numbers stay.
    delimiter->setCurrentIndex(delimiter->findData(int(Delimiter::Space)));
    QVERIFY(preview->columnCount() > 30);
    QCOMPARE(dialog.choice().position, 2);
    QCOMPARE(position->currentData().toInt(), 2);
    QCOMPARE(position->currentText(), QStringLiteral("column 3")); // an empty header field

    delimiter->setCurrentIndex(delimiter->findData(int(Delimiter::WhiteSpace)));
    position->setCurrentIndex(position->findData(-1));
    QVERIFY(!open->isEnabled());
    QVERIFY(!dialog.choice().isComplete());

    // Picking a format the header does not fit says so and keeps the choice.
    auto *format = dialog.findChild<QComboBox *>(QStringLiteral("format"));
    format->setCurrentIndex(format->findData(QStringLiteral("REGENIE")));
    QVERIFY(dialog.note().contains(QLatin1String("not that of REGENIE")));
    QCOMPARE(dialog.choice().position, -1);
}

void TestOpenWithColumns::ctrlOOpensTheDialogAndCancelKeepsTheView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("app/three.txt")));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QList<int> before = Pos_list;

    answerer.cancel();
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Open with columns…"));
    QCOMPARE(Pos_list, before);
    QCOMPARE(globaldisplay, 1);
    // The log starts afresh, as with "&New File".
    QCOMPARE(logText(), QByteArray("Quorvel 0.1 by Pelnor\n\n"));
}

void TestOpenWithColumns::newFileGoesBackToTheAutomaticColumns()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("app/three.txt")));
    WindowProbe probe(window.get());

    answerer.acceptFile(formatFixture(QStringLiteral("regenie.regenie")));
    answerer.acceptAsShown();
    window->openWithColumns();
    QVERIFY(Column_choice.has_value());
    QCOMPARE(Tag, QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("23")}));

    // A cancelled "&New File" keeps the file and its columns.
    answerer.cancel();
    probe.button("newFileButton")->click();
    QVERIFY(Column_choice.has_value());

    answerer.acceptFile(testData(QStringLiteral("app/three.txt")));
    probe.button("newFileButton")->click();
    QVERIFY(!Column_choice.has_value());
    QCOMPARE(Tag.size(), 3);
    QCOMPARE(Pos_list.size(), 30);
}

void TestOpenWithColumns::badChoicesAreRefusedAsUsual_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("position: the SNP column")
        << "qqman.gwas"
        << "2,1,4" << QByteArray("Non-integer position value detected!");
    QTest::newRow("P: the allele column") << "plink19.assoc"
                                          << "1,3,4" << QByteArray("Non-numeric p-value detected!");
    QTest::newRow("P: the VCF's FORMAT column read as a number")
        << "opengwas.vcf"
        << "1,2,9" << QByteArray("Non-numeric p-value detected!");
    QTest::newRow("a column past the rows' last")
        << "qqman.gwas"
        << "2,3,9" << QByteArray("Data row has too few columns!");
    // CHISQ: 1.512 on the first row (line 2) is no p-value.
    QTest::newRow("P: the chi-squared column")
        << "plink19.assoc"
        << "1,3,8"
        << QByteArray("Line 2: P value 1.512 is not in (0, 1]: is this a -log10 P column "
                      "(--neglog10), or another column?");
}

// In a child process: the program ends with the reader's message and status 1; nothing is
// drawn (no view's log line follows the banner).
void TestOpenWithColumns::badChoicesAreRefusedAsUsual()
{
    QFETCH(QString, fixture);
    QFETCH(QString, columns);
    QFETCH(QByteArray, message);

    const ChildResult run = runDriver(
        QStringLiteral(QUORVEL_DRIVER), work->path(),
        {QStringLiteral("file=") + testData(QStringLiteral("app/three.txt")),
         QStringLiteral("file=") + formatFixture(fixture), QStringLiteral("columns=") + columns,
         QStringLiteral("open-columns"), QStringLiteral("dump")});
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.log, QByteArray("Quorvel 0.1 by Pelnor\n\n") + message + "\n");
    QVERIFY2(run.err.contains(message), run.err);
    QVERIFY2(!run.out.contains("globaldisplay="), run.out);
}

void TestOpenWithColumns::everyFormatOnTheCommandLine_data()
{
    addFormatRows();
}

// quorvel --plot --format auto (and the format's name) --chromosome LABEL --table: the same
// table as the window's. --leads and --qq read the file as the picture does: with the
// threshold at 1 the first lead is the most significant true row, and the QQ plot has a point
// for each true row.
void TestOpenWithColumns::everyFormatOnTheCommandLine()
{
    QFETCH(QString, fixture);
    QFETCH(QString, format);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, columns);
    QFETCH(QString, packing);

    const QString file = packedFixture(fixture, packing, work->path());
    QVERIFY(!file.isEmpty());
    const QList<TrueRow> truth = trueRows(fixture);
    QVERIFY(truth.size() >= 90);
    QList<QStringList> choices{{QStringLiteral("--format"), QStringLiteral("auto")},
                               {QStringLiteral("--format"), format}};
    if (!columns.isEmpty())
        choices << columns;
    for (const QStringList &choice : std::as_const(choices)) {
        QFile::remove(work->filePath(QStringLiteral("region.tsv")));
        const ProgramRun run = runProgram(
            work->path(), QStringList{QStringLiteral("--plot"), QStringLiteral("region.png"),
                                      QStringLiteral("--chromosome"), labels.at(1),
                                      QStringLiteral("--table"), QStringLiteral("region.tsv")} +
                              choice + QStringList{file});
        QVERIFY2(run.exitCode == 0,
                 (choice.join(QLatin1Char(32)) + QStringLiteral(": ") + QString::fromUtf8(run.err))
                     .toUtf8()
                     .constData());
        QVERIFY(QFileInfo::exists(work->filePath(QStringLiteral("region.png"))));
        QFile table(work->filePath(QStringLiteral("region.tsv")));
        QVERIFY(table.open(QIODevice::ReadOnly));
        compareRegionTable(table.readAll(), truth, labels.at(1));
    }

    const ProgramRun run =
        runProgram(work->path(),
                   {QStringLiteral("--format"), format, QStringLiteral("--leads"),
                    QStringLiteral("leads.tsv"), QStringLiteral("--threshold"), QStringLiteral("1"),
                    QStringLiteral("--qq"), QStringLiteral("qq.png"), file});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    TrueRow top = truth.first();
    for (const TrueRow &row : truth) {
        if (row.minusLog10 > top.minusLog10)
            top = row;
    }
    QFile leads(work->filePath(QStringLiteral("leads.tsv")));
    QVERIFY(leads.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = leads.readAll().split('\n');
    QVERIFY(lines.size() > 2);
    const QList<QByteArray> lead = lines.at(1).split('\t');
    QCOMPARE(QString::fromUtf8(lead.value(0)), top.label);
    QCOMPARE(lead.value(1).toInt(), top.position);
    QVERIFY2(run.out.contains(" points=" + QByteArray::number(truth.size()) + '\n'),
             run.out.constData());
}

void TestOpenWithColumns::packedFilesReadAsTheirText_data()
{
    addFormatRows(false);
}

// The automatic reading and a folder run see a compressed file as its text: the automatic
// reading (which draws some of these formats and refuses the others) ends as it does for the
// plain file, with the same message and the same picture, and a folder run with --format
// draws the plain file's picture. The compressed copy has the plain file's name (the kind is
// found from the bytes), so that the titles, which name the file, are the same.
void TestOpenWithColumns::packedFilesReadAsTheirText()
{
    QFETCH(QString, fixture);
    QFETCH(QString, format);
    QFETCH(QString, packing);

    const QString plain = formatFixture(fixture);
    const QString packedCopy = packedFixture(fixture, packing, work->path());
    QVERIFY(!packedCopy.isEmpty());
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("packed")));
    const QString packed = work->filePath(QStringLiteral("packed/") + fixture);
    QVERIFY(QFile::rename(packedCopy, packed));
    const auto picture = [&](const QString &name) {
        QFile file(work->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const ProgramRun fromText =
        runProgram(work->path(), {QStringLiteral("--plot"), QStringLiteral("text.png"), plain});
    const ProgramRun fromPacked =
        runProgram(work->path(), {QStringLiteral("--plot"), QStringLiteral("packed.png"), packed});
    QVERIFY(fromText.exitCode == 0 || fromText.exitCode == 1);
    QCOMPARE(fromPacked.exitCode, fromText.exitCode);
    QCOMPARE(QString::fromUtf8(fromPacked.err).replace(packed, QStringLiteral("FILE")),
             QString::fromUtf8(fromText.err).replace(plain, QStringLiteral("FILE")));
    QVERIFY(picture(QStringLiteral("packed.png")) == picture(QStringLiteral("text.png")));

    const ProgramRun single =
        runProgram(work->path(), {QStringLiteral("--plot"), QStringLiteral("genome.png"),
                                  QStringLiteral("--format"), format, plain});
    QVERIFY2(single.exitCode == 0, single.err.constData());
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("folder")));
    const ProgramRun folder =
        runProgram(work->path(), {QStringLiteral("--plot"), QStringLiteral("folder/"),
                                  QStringLiteral("--format"), format, packed});
    QVERIFY2(folder.exitCode == 0, folder.err.constData());
    const QStringList written =
        QDir(work->filePath(QStringLiteral("folder"))).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    const QByteArray expected = picture(QStringLiteral("genome.png"));
    QVERIFY(!expected.isEmpty());
    QVERIFY(picture(QStringLiteral("folder/") + written.first()) == expected);
}

// Real OpenGWAS files carry a hundred and more "##" lines (contigs) before their header.
void TestOpenWithColumns::metaLinesBeforeTheHeaderAreUnlimited()
{
    QFile fixture(formatFixture(QStringLiteral("opengwas.vcf")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QByteArray text = fixture.readAll();
    QByteArray contigs;
    for (int i = 1; i <= 300; ++i)
        contigs += "##contig=<ID=" + QByteArray::number(i) + ",length=1000000>\n";
    text.insert(text.indexOf("##", 1), contigs);
    const QString path = work->filePath(QStringLiteral("many.vcf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();

    const ProgramRun run =
        runProgram(work->path(), {QStringLiteral("--plot"), QStringLiteral("region.png"),
                                  QStringLiteral("--format"), QStringLiteral("auto"),
                                  QStringLiteral("--chromosome"), QStringLiteral("2"),
                                  QStringLiteral("--table"), QStringLiteral("region.tsv"), path});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QFile table(work->filePath(QStringLiteral("region.tsv")));
    QVERIFY(table.open(QIODevice::ReadOnly));
    compareRegionTable(table.readAll(), trueRows(QStringLiteral("opengwas.vcf")),
                       QStringLiteral("2"));
}

void TestOpenWithColumns::columnsNamedOnTheCommandLine_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("label");

    QTest::newRow("PLINK 1.9 by names, white space")
        << "plink19.assoc" << QStringList{"--columns", "CHR,BP,P", "--delimiter", "whitespace"}
        << "2";
    QTest::newRow("Pan-UKB by numbers, -log10")
        << "panukb.tsv" << QStringList{"--columns", "1,2,8", "--neglog10"} << "2";
    QTest::newRow("UK Biobank round 2: the variant column twice")
        << "ukb_round2.tsv" << QStringList{"--columns", "variant,variant,pval"} << "X";
    QTest::newRow("SNPTEST named, comments skipped")
        << "snptest.out" << QStringList{"--format", "snptest"} << "03";
    QTest::newRow("REGENIE: a -log10 column named, the flag given")
        << "regenie.regenie"
        << QStringList{"--columns", "CHROM,GENPOS,LOG10P", "--neglog10", "--delimiter", "space"}
        << "23";
}

void TestOpenWithColumns::columnsNamedOnTheCommandLine()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, options);
    QFETCH(QString, label);

    const ProgramRun run = runProgram(
        work->path(), QStringList{QStringLiteral("--plot"), QStringLiteral("region.png"),
                                  QStringLiteral("--chromosome"), label, QStringLiteral("--table"),
                                  QStringLiteral("region.tsv")} +
                          options + QStringList{formatFixture(fixture)});
    QCOMPARE(run.exitCode, 0);
    QFile table(work->filePath(QStringLiteral("region.tsv")));
    QVERIFY(table.open(QIODevice::ReadOnly));
    compareRegionTable(table.readAll(), trueRows(fixture), label);
}

// What main() does for "quorvel --columns CHR,BP,P --delimiter whitespace FILE": the first
// file is read with those columns; "&New File" then reads the next one the usual way.
void TestOpenWithColumns::commandLineColumnsOpenTheFirstFile()
{
    commandLineFile = formatFixture(QStringLiteral("plink19.assoc"));
    commandLineColumns.columns = QStringLiteral("CHR,BP,P");
    commandLineColumns.delimiter = QStringLiteral("whitespace");
    DialogAnswerer answerer;
    auto window = std::make_unique<MyWidget>(nullptr);
    WindowProbe probe(window.get());
    QCOMPARE(answerer.titles.size(), 0);
    QCOMPARE(Tag, QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("23")}));
    QVERIFY(Column_choice.has_value());
    QVERIFY(!commandLineColumns.isSet());

    answerer.acceptFile(testData(QStringLiteral("app/three.txt")));
    probe.button("newFileButton")->click();
    QVERIFY(!Column_choice.has_value());
    QCOMPARE(Pos_list.size(), 30);
}

// "quorvel --choose-columns FILE": the columns dialog, no file dialog, then the file.
void TestOpenWithColumns::chooseColumnsAtStart()
{
    commandLineFile = formatFixture(QStringLiteral("opengwas.vcf"));
    commandLineChooseColumns = true;
    DialogAnswerer answerer;
    answerer.acceptAsShown();
    auto window = std::make_unique<MyWidget>(nullptr);
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("Open with columns…")}));
    QVERIFY(!commandLineChooseColumns);
    QCOMPARE(Tag, QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("X")}));
    QCOMPARE(Column_choice->formatKey, QStringLiteral("LP"));
    QCOMPARE(logText(), QByteArray("Quorvel 0.1 by Pelnor\n\nGet GLOBAL\n"));
}

void TestOpenWithColumns::commandLineRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    const QString qqman = formatFixture(QStringLiteral("qqman.gwas"));
    QTest::newRow("two columns") << QStringList{"--columns", "CHR,BP", qqman} << 2
                                 << QByteArray("--columns takes three columns");
    QTest::newRow("unknown delimiter") << QStringList{"--delimiter", "semicolon", qqman} << 2
                                       << QByteArray("--delimiter is tab, comma");
    QTest::newRow("unknown format") << QStringList{"--format", "plink3", qqman} << 2
                                    << QByteArray("--format is auto or one of");
    QTest::newRow("choose-columns with --plot")
        << QStringList{"--choose-columns", "--plot", "x.png", qqman} << 2
        << QByteArray("--choose-columns opens the window");
    QTest::newRow("a column not in the header")
        << QStringList{"--plot", "x.png", "--columns", "CHR,POS,P", qqman} << 1
        << QByteArray("Column \"POS\" is not in the file's header");
    QTest::newRow("METAL: nothing to draw")
        << QStringList{"--plot", "x.png", "--format", "auto", formatFixture("metal.tbl")} << 1
        << QByteArray("no chromosome or position");
    QTest::newRow("the automatic columns still refuse CHR/BP/P")
        << QStringList{"--plot", "x.png", qqman} << 1 << QByteArray("Incorrect data columns!");
    QTest::newRow("the automatic columns refuse a -log10 P column")
        << QStringList{"--plot", "x.png", formatFixture("panukb.tsv")} << 1
        << QByteArray("Incorrect data columns!");
}

void TestOpenWithColumns::commandLineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, message);

    const ProgramRun run = runProgram(work->path(), args);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.contains(message), run.err);
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("x.png"))));
}

void TestOpenWithColumns::valuesThatAreNoPValuesAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");

    // The example's chromosome column read as P: chromosome 1 gives P = 1, the first row of
    // chromosome 2 is refused.
    const QString example = testData(QStringLiteral("../../examples/example_gwas.txt"));
    QFile file(example);
    QVERIFY(file.open(QIODevice::ReadOnly));
    int line = 1;
    file.readLine();
    while (!file.atEnd() && file.readLine().startsWith("1\t"))
        ++line;
    QVERIFY(line > 2);
    QTest::newRow("the example's chromosome column as P")
        << QStringList{"--columns", "pval,pos,chr", example}
        << QStringLiteral("Line %1: P value 2 is not in (0, 1]: is this a -log10 P column "
                          "(--neglog10), or another column?")
               .arg(line + 1)
               .toUtf8();
    // REGENIE's LOG10P: 0.328292 on line 2 could be a p-value, 2.299604 on line 3 cannot.
    QTest::newRow("a -log10 P column without --neglog10")
        << QStringList{"--columns", "CHROM,GENPOS,LOG10P", formatFixture("regenie.regenie")}
        << QByteArray("Line 3: P value 2.299604 is not in (0, 1]");
    // BETA: -0.0867 on line 3.
    QTest::newRow("--neglog10 on a column with negative values")
        << QStringList{"--columns", "CHROM,GENPOS,BETA", "--neglog10",
                       formatFixture("regenie.regenie")}
        << QByteArray("Line 3: -log10 P value -0.0867 is not a finite number >= 0");
}

// With the columns chosen on the command line, a value that cannot be what its column is
// said to hold refuses the file: status 1, the line on standard error, no picture.
void TestOpenWithColumns::valuesThatAreNoPValuesAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);

    const ProgramRun run = runProgram(
        work->path(), QStringList{QStringLiteral("--plot"), QStringLiteral("x.png")} + args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err);
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("x.png"))));
}

// PLINK with covariates writes a row per test of a variant: the command line reads the first
// row's test (ADD), another named with --test, and refuses a test no row holds.
void TestOpenWithColumns::testOfATestColumnOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected"); // the region table of chromosome 2, or the message

    QTest::newRow("the first row's test")
        << QStringList{"--format", "auto"} << 0
        << QByteArray("Chr\tPosition\tP\t-log10(P)\n2\t10583\t0.0009231\t3.03475\n"
                      "2\t55164\t0.2341\t0.630599\n");
    QTest::newRow("--test COV1")
        << QStringList{"--test", "COV1"} << 0
        << QByteArray("Chr\tPosition\tP\t-log10(P)\n2\t10583\t1.301e-22\t21.8857\n"
                      "2\t55164\t1.205e-22\t21.919\n");
    QTest::newRow("--test of no row")
        << QStringList{"--columns", "CHR,BP,P", "--delimiter", "whitespace", "--test", "COV3"} << 1
        << QByteArray("No row of the test \"COV3\" in the file's first rows (tests: ADD, COV1, "
                      "COV2)");
}

void TestOpenWithColumns::testOfATestColumnOnTheCommandLine()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);

    const ProgramRun run = runProgram(
        work->path(),
        QStringList{QStringLiteral("--plot"), QStringLiteral("region.png"),
                    QStringLiteral("--chromosome"), QStringLiteral("2"), QStringLiteral("--table"),
                    QStringLiteral("region.tsv")} +
            options +
            QStringList{formatFixture(QStringLiteral("plink19_covariates.assoc.linear"))});
    QCOMPARE(run.exitCode, status);
    if (status != 0) {
        QVERIFY2(run.err.contains(expected), run.err.constData());
        return;
    }
    QFile table(work->filePath(QStringLiteral("region.tsv")));
    QVERIFY(table.open(QIODevice::ReadOnly));
    QCOMPARE(table.readAll(), expected);
}

// The dialog offers the tests of the rows it shows, the first row's chosen.
void TestOpenWithColumns::dialogChoosesTheTest()
{
    QStringList lines;
    QVERIFY(readFirstLines(formatFixture(QStringLiteral("plink19_covariates.assoc.linear")), 60,
                           &lines));
    ColumnsDialog dialog(QStringLiteral("x.assoc.linear"), lines);
    auto *test = dialog.findChild<QComboBox *>(QStringLiteral("test"));
    QVERIFY(test);
    QVERIFY(test->isEnabled());
    QStringList offered;
    for (int i = 0; i < test->count(); ++i)
        offered.append(test->itemText(i));
    QCOMPARE(offered,
             QStringList({QStringLiteral("ADD"), QStringLiteral("COV1"), QStringLiteral("COV2")}));
    QCOMPARE(dialog.choice().testColumn, 4);
    QCOMPARE(dialog.choice().test, QStringLiteral("ADD"));
    test->setCurrentIndex(1);
    QCOMPARE(dialog.choice().test, QStringLiteral("COV1"));
    // The choice holds while the layout changes.
    dialog.findChild<QComboBox *>(QStringLiteral("comments"))->setCurrentIndex(2);
    QCOMPARE(dialog.choice().test, QStringLiteral("COV1"));

    // A file without a TEST column has none to offer.
    QVERIFY(readFirstLines(formatFixture(QStringLiteral("plink19.assoc")), 60, &lines));
    ColumnsDialog plain(QStringLiteral("x.assoc"), lines);
    QVERIFY(!plain.findChild<QComboBox *>(QStringLiteral("test"))->isEnabled());
    QCOMPARE(plain.choice().testColumn, -1);
}

// A refused row: standard error names its line and shows its start; the log keeps the window's
// line. For the picture and for --leads alone, the automatic reading and chosen columns.
void TestOpenWithColumns::refusedRowNamesItsLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("log"); // the log's last line; empty: no --log

    QTest::newRow("picture, automatic") << QStringList{"--plot", "x.png", "--log", "run.log"}
                                        << QByteArray("Non-numeric p-value detected!");
    QTest::newRow("picture, columns chosen")
        << QStringList{"--plot", "x.png", "--log", "run.log", "--columns", "chr,pos,pval"}
        << QByteArray("Non-numeric p-value detected!");
    QTest::newRow("lead table") << QStringList{"--leads", "leads.tsv"} << QByteArray();
}

void TestOpenWithColumns::refusedRowNamesItsLine()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, log);

    const QString path = work->filePath(QStringLiteral("bad.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("chr\tpos\tpval\n1\t100\t0.5\n\n1\t200\t1e-5x\t7\n1\t300\t0.1\n");
    file.close();

    const ProgramRun run = runProgram(work->path(), options + QStringList{path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("Non-numeric p-value detected! (line 4: \"1\\t200\\t1e-5x\\t7\")\n"),
             run.err.constData());
    if (!log.isEmpty()) {
        QFile written(work->filePath(QStringLiteral("run.log")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll().trimmed().split('\n').last(), log);
    }
}

// Bounds drawn at their value are said once on standard error, for the picture and the lead
// table of one run, and never in the log.
void TestOpenWithColumns::boundsAreSaidOnce()
{
    const ProgramRun run =
        runProgram(work->path(),
                   {QStringLiteral("--plot"), QStringLiteral("x.png"), QStringLiteral("--leads"),
                    QStringLiteral("leads.tsv"), QStringLiteral("--log"), QStringLiteral("run.log"),
                    QStringLiteral("--format"), QStringLiteral("auto"),
                    formatFixture(QStringLiteral("raremetal_bounds.meta.singlevar.results"))});
    QCOMPARE(run.exitCode, 0);
    const QByteArray note("raremetal_bounds.meta.singlevar.results: 2 p-values written as bounds "
                          "(first on line 6: <4.94066e-324) are drawn at their bound\n");
    QVERIFY2(run.err.contains(note), run.err.constData());
    QCOMPARE(run.err.count("drawn at their bound"), 1);
    QFile written(work->filePath(QStringLiteral("run.log")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(!written.readAll().contains("bound"));
    // The lead table holds both, at -log10(4.94066e-324) = 323.306.
    QFile leads(work->filePath(QStringLiteral("leads.tsv")));
    QVERIFY(leads.open(QIODevice::ReadOnly));
    QCOMPARE(leads.readAll().count("323.306"), 2);
}

QTEST_MAIN(TestOpenWithColumns)
#include "tst_openwithcolumns.moc"
