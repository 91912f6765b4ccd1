// The lead's own fields: which of them each tool's format writes and where (the format
// fixtures, plain and compressed), the rows' lines read again from the file by their label's
// offset, the lead table with them (window and --leads) and the hover readout.

#include "appfixture.h"
#include "compress.h"
#include "hover.h"
#include "hoverindex.h"
#include "leadfields.h"
#include "leads.h"
#include "leadswindow.h"
#include "mouse.h"
#include "regionexport.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QtTest>

#include <utility>

using namespace quorvel;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The text in one of the kinds a file is read in. The BGZF blocks end every 700 bytes, so that
// the chromosomes of a fixture lie in different blocks and reaching one seeks.
QByteArray packed(const QByteArray &text, const QString &kind)
{
    if (kind == QLatin1String("gzip"))
        return reference::gzipMember(text);
    if (kind == QLatin1String("bgzf"))
        return reference::bgzf(text, reference::everyBytes(text.size(), 700));
    if (kind == QLatin1String("zstd"))
        return reference::zstdFrame(text);
    return text;
}

const QStringList kKinds{"plain", "gzip", "bgzf", "zstd"};

// The leads of a file read as `--format auto` reads it (the automatic reading when `automatic`),
// at the usual threshold, and their fields.
struct Leads
{
    QString error;
    QList<Locus> loci;
    LeadFieldTable fields;
};

Leads leadsOf(const QString &path, bool automatic = false)
{
    Leads out;
    std::optional<RowFormat> format;
    if (!automatic &&
        !rowFormatForFile(path, ColumnOptions{QStringLiteral("auto"), {}, false, {}, {}}, &format,
                          &out.error))
        return out;
    const GenomeData data = readGenome(path, format ? &*format : nullptr);
    if (data.error != ReadError::None) {
        out.error = readErrorMessage(data);
        return out;
    }
    double minValue;
    thresholdValue(QStringLiteral("5e-8"), &minValue);
    out.loci = findLeads(data.value, data.filePos, data.runs, minValue, 500000);
    out.fields =
        readLeadFields(path, format ? &*format : nullptr, data.runs, data.offsets, out.loci);
    return out;
}

struct Run
{
    int exitCode = -1;
    QByteArray out, err;
};

Run runProgram(const QString &dir, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(QUORVEL_PROGRAM), arguments);
    Run run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

QString tabs(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QLatin1Char('\t'));
}

} // namespace

class TestLeadFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatFixtures_data();
    void formatFixtures();
    void rowLines_data();
    void rowLines();
    void changedFileGivesNoFields();
    void tableColumns_data();
    void tableColumns();
    void commandLineTable();
    void leadsWindowColumns();
    void hoverShowsTheFields_data();
    void hoverShowsTheFields();

private:
    std::unique_ptr<WorkFolder> work;
    QTemporaryDir m_home; // the settings and the cache of the window tests
};

void TestLeadFields::initTestCase()
{
    QVERIFY(m_home.isValid());
    keepSettingsIn(m_home.path());
}

void TestLeadFields::init()
{
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestLeadFields::cleanup()
{
    setLoadedGenes(nullptr);
    work.reset();
}

void TestLeadFields::formatFixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("header"); // the columns added, space-separated
    // The fields of the strongest lead (chromosome 1 at 736764: rs19914525, reference T,
    // alternate C, beta -0.1211, SE 0.0228, alternate allele frequency 0.0462) and of the
    // second (the last chromosome at 545177: rs55501993, T, G, -0.0384, 0.0278, 0.2588), as
    // each fixture writes them (generate.py), space-separated.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    const QString all = QStringLiteral("Variant EffectAllele OtherAllele Beta SE EAF");
    const QString noVariant = QStringLiteral("EffectAllele OtherAllele Beta SE EAF");
    QTest::newRow("PLINK 1.9: A1 and the odds ratio") << "plink19.assoc"
                                                      << "Variant EffectAllele OtherAllele OR"
                                                      << "rs19914525 C T 0.8859"
                                                      << "rs55501993 G T 0.9623";
    QTest::newRow("PLINK 2: the other allele of REF and ALT")
        << "plink2.glm.linear"
        << "Variant EffectAllele OtherAllele Beta SE"
        << "rs19914525 C T -0.1211 0.0228"
        << "rs55501993 G T -0.0384 0.0278";
    QTest::newRow("qqman: the SNP only") << "qqman.gwas"
                                         << "Variant"
                                         << "rs19914525"
                                         << "rs55501993";
    QTest::newRow("REGENIE: ALLELE1 is the effect allele")
        << "regenie.regenie" << all << "1:736764:T:C C T -0.1211 0.0228 0.0462"
        << "23:545177:T:G G T -0.0384 0.0278 0.2588";
    QTest::newRow("SAIGE: Allele2 is the effect allele")
        << "saige.txt" << all << "chr1:736764:T:C C T -0.1211 0.0228 0.0462"
        << "chr3:545177:T:G G T -0.0384 0.0278 0.2588";
    QTest::newRow("BOLT-LMM") << "bolt.stats" << all << "rs19914525 C T -0.1211 0.0228 0.0462"
                              << "rs55501993 G T -0.0384 0.0278 0.2588";
    QTest::newRow("GEMMA: numbers as written")
        << "gemma.assoc.txt" << all << "rs19914525 C T -1.211000e-01 2.280000e-02 0.046"
        << "rs55501993 G T -3.840000e-02 2.780000e-02 0.259";
    QTest::newRow("SNPTEST: the additive test's beta, after # lines")
        << "snptest.out"
        << "Variant EffectAllele OtherAllele Beta SE"
        << "rs19914525 C T -0.1211 0.0228"
        << "rs55501993 G T -0.0384 0.0278";
    QTest::newRow("GWAS Catalog: the rsid first")
        << "gwas_ssf.tsv" << all << "rs19914525 C T -0.1211 0.0228 0.0462"
        << "rs55501993 G T -0.0384 0.0278 0.2588";
    QTest::newRow("GWAS Catalog harmonised: the odds ratio NA")
        << "gwas_harmonised.h.tsv"
        << "Variant EffectAllele OtherAllele Beta OR SE EAF"
        << "rs19914525 C T -0.1211 NA 0.0228 0.0462"
        << "rs55501993 G T -0.0384 NA 0.0278 0.2588";
    QTest::newRow("Pan-UKB: the drawn population's beta")
        << "panukb.tsv" << noVariant << "C T -0.1211 0.0228 0.0462"
        << "G T -0.0384 0.0278 0.2588";
    QTest::newRow("UK Biobank round 2: alleles of the variant id")
        << "ukb_round2.tsv"
        << "Variant EffectAllele OtherAllele Beta SE"
        << "1:736764:T:C C T -1.211000e-01 2.280000e-02"
        << "X:545177:T:G G T -3.840000e-02 2.780000e-02";
    QTest::newRow("OpenGWAS VCF: FORMAT keys of the sample")
        << "opengwas.vcf" << all << "rs19914525 C T -0.1211 0.0228 0.0462"
        << "rs55501993 G T -0.0384 0.0278 0.2588";
    QTest::newRow("fastGWA") << "fastgwa.fastGWA" << all << "rs19914525 C T -0.1211 0.0228 0.0462"
                             << "rs55501993 G T -0.0384 0.0278 0.2588";
    QTest::newRow("PheWeb: no frequency") << "pheweb.tsv"
                                          << "Variant EffectAllele OtherAllele Beta SE"
                                          << "rs19914525 C T -0.1211 0.0228"
                                          << "rs55501993 G T -0.0384 0.0278";
    QTest::newRow("FinnGen") << "finngen.tsv" << all << "rs19914525 C T -0.1211 0.0228 0.0462"
                             << "rs55501993 G T -0.0384 0.0278 0.2588";
    QTest::newRow("EPACTS: alleles of MARKER_ID") << "epacts.epacts"
                                                  << "Variant EffectAllele OtherAllele Beta SE"
                                                  << "1:736764_T/C_rs19914525 C T -0.1211 0.0228"
                                                  << "X:545177_T/G_rs55501993 G T -0.0384 0.0278";
    QTest::newRow("RAREMETALWORKER: no SE") << "rmw.singlevar.score.txt"
                                            << "EffectAllele OtherAllele Beta EAF"
                                            << "C T -0.1211 0.0462"
                                            << "G T -0.0384 0.2588";
    QTest::newRow("RAREMETAL") << "raremetal.meta.singlevar.results" << noVariant
                               << "C T -0.1211 0.0228 0.0462"
                               << "G T -0.0384 0.0278 0.2588";
    QTest::newRow("rvtests") << "rvtests.SingleScore.assoc" << noVariant
                             << "C T -0.1211 0.0228 0.0462"
                             << "G T -0.0384 0.0278 0.2588";
    QTest::newRow("Hail: the alleles array") << "hail.tsv"
                                             << "EffectAllele OtherAllele Beta SE"
                                             << "C T -0.1211 0.0228"
                                             << "G T -0.0384 0.0278";
    QTest::newRow("Hail, contig and position") << "hail_contig.tsv"
                                               << "EffectAllele OtherAllele Beta SE"
                                               << "C T -0.1211 0.0228"
                                               << "G T -0.0384 0.0278";
    QTest::newRow("OpenGWAS table: ea and nea")
        << "opengwas_table.tsv" << all << "rs19914525 C T -0.1211 0.0228 0.0462"
        << "rs55501993 G T -0.0384 0.0278 0.2588";
    QTest::newRow("LocusZoom") << "locuszoom.tsv" << noVariant << "C T -0.1211 0.0228 0.0462"
                               << "G T -0.0384 0.0278 0.2588";
    QTest::newRow("METAL with chr:pos markers: alleles as written")
        << "metal_chrpos.tbl"
        << "Variant EffectAllele OtherAllele"
        << "1:736764 c t"
        << "X:545177 g t";
    // No known tool: the table stays as it is.
    QTest::newRow("general guess, usual names") << "guess_names.tsv"
                                                << ""
                                                << ""
                                                << "";
    QTest::newRow("general guess, chr:pos column") << "guess_chrpos.txt"
                                                   << ""
                                                   << ""
                                                   << "";
}

// Each fixture in each kind of file: the columns its format writes, the two strongest leads'
// fields (the second on the file's last chromosome, reached through its offset), and every
// lead found. Where the automatic reading takes the file, it gives the same.
void TestLeadFields::formatFixtures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, header);
    QFETCH(QString, first);
    QFETCH(QString, second);

    const QByteArray text = fileBytes(testData(QStringLiteral("formats/") + fixture));
    QVERIFY(!text.isEmpty());
    const QStringList split = [](const QString &s) {
        return s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }(header);
    for (const QString &kind : kKinds) {
        const QString path = work->filePath(kind + QLatin1Char('_') + fixture);
        QVERIFY(writeFile(path, packed(text, kind)));
        const Leads leads = leadsOf(path);
        QVERIFY2(leads.error.isEmpty(), qPrintable(kind + QStringLiteral(": ") + leads.error));
        QCOMPARE(leads.loci.size(), 3);
        QCOMPARE(leads.loci.at(0).position, 736764);
        QCOMPARE(leads.loci.at(1).position, 545177);
        QCOMPARE(leads.fields.header, split);
        if (split.isEmpty()) {
            QVERIFY(leads.fields.rows.isEmpty());
            continue;
        }
        QCOMPARE(leads.fields.rows.size(), 3);
        QCOMPARE(leads.fields.rows.at(0).join(QLatin1Char(' ')), first);
        QCOMPARE(leads.fields.rows.at(1).join(QLatin1Char(' ')), second);
        // The third lead (chromosome 2 at 745889) is found too: its line gives at least one
        // field, which an unknown lead would not.
        QVERIFY(leads.fields.rows.at(2) != QStringList(split.size(), QStringLiteral("NA")));

        const Leads automatic = leadsOf(path, true);
        if (automatic.error.isEmpty() && automatic.loci.size() == 3)
            QCOMPARE(automatic.fields.rows, leads.fields.rows);
    }
}

void TestLeadFields::rowLines_data()
{
    QTest::addColumn<QString>("text");     // rows "label position p", a line each, '|' between
    QTest::addColumn<QString>("asked");    // accepted rows asked for, comma-separated
    QTest::addColumn<QString>("expected"); // their lines' positions, comma-separated; 0: none

    // Accepted rows: 0 = 1:100, 1 = 1:200, 2 = 2:60, 3 = 2:70.
    QTest::newRow("each chromosome from its offset") << "1 100 0.5|1 200 0.1|2 60 1e-9|2 70 0.2"
                                                     << "3,0,2"
                                                     << "70,100,60";
    // Label 2's first row has no p-value and label 1 goes on after it: the row found at
    // label 2's offset is not its first accepted row, which is accepted row 2 all the same.
    QTest::newRow("a label's first row skipped, another label's rows after it")
        << "1 100 0.5|2 50 NA|1 200 0.1|2 60 1e-9|2 70 0.2"
        << "2,3"
        << "60,70";
    // Label 1 comes back after label 2: its second run is reached by reading on.
    QTest::newRow("a label in two runs") << "1 100 0.5|2 60 0.1|1 300 1e-9|1 400 0.2"
                                         << "2,3,1"
                                         << "300,400,60";
    QTest::newRow("a row asked for twice") << "1 100 0.5|2 60 0.1|2 70 1e-9"
                                           << "2,2,0"
                                           << "70,70,100";
    QTest::newRow("a row the file does not have") << "1 100 0.5|2 60 0.1"
                                                  << "1,5"
                                                  << "60,0";
}

// The lines of rows read again from the file, through every kind of file: each is the line of
// the row it was asked for, however the labels' first rows lie.
void TestLeadFields::rowLines()
{
    QFETCH(QString, text);
    QFETCH(QString, asked);
    QFETCH(QString, expected);

    QByteArray bytes("chr\tpos\tpval\n");
    for (const QString &row : text.split(QLatin1Char('|')))
        bytes += row.toUtf8().replace(' ', '\t') + '\n';
    for (const QString &kind : kKinds) {
        const QString path = work->filePath(kind + QStringLiteral(".txt"));
        QVERIFY(writeFile(path, packed(bytes, kind)));
        const GenomeData data = readGenome(path);
        QCOMPARE(data.error, ReadError::None);
        QList<RowToRead> rows;
        for (const QString &r : asked.split(QLatin1Char(','))) {
            const qsizetype row = r.toInt();
            const int run = runOfRow(data.runs, row);
            rows.append({row, run >= 0 ? data.runs.tag.at(run) : QStringLiteral("1"),
                         row < data.filePos.size() ? data.filePos.at(row) : 1});
        }
        const QStringList lines = readRowLines(path, nullptr, data.runs, data.offsets, rows);
        QStringList positions;
        for (const QString &line : lines)
            positions.append(line.isEmpty() ? QStringLiteral("0")
                                            : line.section(QLatin1Char('\t'), 1, 1));
        QVERIFY2(positions.join(QLatin1Char(',')) == expected,
                 qPrintable(kind + QStringLiteral(": ") + positions.join(QLatin1Char(','))));
    }
}

// A file changed after its read: the rows counted are no longer its rows, so no field is
// given rather than another row's.
void TestLeadFields::changedFileGivesNoFields()
{
    const QString path = work->filePath(QStringLiteral("f.tsv"));
    const QByteArray text = fileBytes(testData(QStringLiteral("formats/gwas_ssf.tsv")));
    QVERIFY(writeFile(path, text));
    std::optional<RowFormat> format;
    QString error;
    QVERIFY(rowFormatForFile(path, ColumnOptions{QStringLiteral("auto"), {}, false, {}, {}},
                             &format, &error));
    const GenomeData data = readGenome(path, &*format);
    QCOMPARE(data.error, ReadError::None);
    const QList<Locus> loci = findLeads(data.value, data.filePos, data.runs, 7.3, 500000);
    QCOMPARE(loci.size(), 3);
    QCOMPARE(readLeadFields(path, &*format, data.runs, data.offsets, loci).rows.at(0).value(0),
             QStringLiteral("rs19914525"));
    // One row fewer at the top: every row after it moved up by one.
    QByteArray shorter = text;
    const qsizetype firstRow = shorter.indexOf('\n') + 1;
    shorter.remove(firstRow, shorter.indexOf('\n', firstRow) + 1 - firstRow);
    QVERIFY(writeFile(path, shorter));
    const LeadFieldTable fields = readLeadFields(path, &*format, data.runs, data.offsets, loci);
    QCOMPARE(fields.rows.size(), 3);
    for (const QStringList &row : fields.rows)
        QCOMPARE(row, QStringList(fields.header.size(), QStringLiteral("NA")));
}

void TestLeadFields::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("expected");

    const QString plain = tabs("Chr Position P -log10(P) Points Start End\n1 10 1e-09 9 1 10 10\n");
    QTest::newRow("no fields: the table as it is")
        << plain << QStringList() << QList<QStringList>() << plain;
    QTest::newRow("after the others")
        << plain << QStringList{"Variant", "Beta"} << QList<QStringList>{{"rs1", "0.5"}}
        << tabs("Chr Position P -log10(P) Points Start End Variant Beta\n"
                "1 10 1e-09 9 1 10 10 rs1 0.5\n");
    QTest::newRow("after Gene and Distance")
        << tabs("Chr Position P -log10(P) Points Start End Gene Distance\n"
                "1 10 1e-09 9 1 10 10 ABC 0\n2 10 1e-08 8 1 10 10 NA NA\n")
        << QStringList{"Variant"} << QList<QStringList>{{"rs1"}, {"NA"}}
        << tabs("Chr Position P -log10(P) Points Start End Gene Distance Variant\n"
                "1 10 1e-09 9 1 10 10 ABC 0 rs1\n2 10 1e-08 8 1 10 10 NA NA NA\n");
    QTest::newRow("a value holding a tab is quoted")
        << plain << QStringList{"Variant"} << QList<QStringList>{{"a\tb"}}
        << tabs("Chr Position P -log10(P) Points Start End Variant\n") +
               QStringLiteral("1\t10\t1e-09\t9\t1\t10\t10\t\"a\tb\"\n");
}

void TestLeadFields::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromUtf8(withLeadFields(table.toUtf8(), {header, rows})), expected);
}

// --leads: the fields after the others, and after Gene and Distance with --genes; a file whose
// format writes none keeps the header it had.
void TestLeadFields::commandLineTable()
{
    const QString ssf = testData(QStringLiteral("formats/gwas_ssf.tsv"));
    const QByteArray header("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd");
    const QByteArray fields("Variant\tEffectAllele\tOtherAllele\tBeta\tSE\tEAF");

    Run run = runProgram(work->path(), {"--leads", "l.tsv", "--format", "auto", ssf});
    QCOMPARE(run.exitCode, 0);
    QList<QByteArray> lines = fileBytes(work->filePath("l.tsv")).split('\n');
    QCOMPARE(lines.value(0), header + '\t' + fields);
    QVERIFY2(lines.value(1).startsWith("1\t736764\t") &&
                 lines.value(1).endsWith("\trs19914525\tC\tT\t-0.1211\t0.0228\t0.0462"),
             lines.value(1).constData());

    run = runProgram(work->path(), {"--leads", "g.tsv", "--format", "auto", "--genes",
                                    testData("genes/genes.bed"), ssf});
    QCOMPARE(run.exitCode, 0);
    lines = fileBytes(work->filePath("g.tsv")).split('\n');
    QCOMPARE(lines.value(0), header + "\tGene\tDistance\t" + fields);
    QCOMPARE(lines.value(1).split('\t').size(), 15);
    QVERIFY(lines.value(1).endsWith("\trs19914525\tC\tT\t-0.1211\t0.0228\t0.0462"));

    // The same as the lead variants window saves.
    run =
        runProgram(work->path(), {"--leads", "n.tsv", testData(QStringLiteral("signal/loci.txt"))});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(work->filePath("n.tsv")).split('\n').value(0), header);
}

// The lead variants window lists the fields after its other columns and saves the table the
// command line writes.
void TestLeadFields::leadsWindowColumns()
{
    const QString path = work->filePath(QStringLiteral("fastgwa.fastGWA"));
    QVERIFY(QFile::copy(testData(QStringLiteral("formats/fastgwa.fastGWA")), path));
    DialogAnswerer answerer;
    auto window = openWindow(answerer, path);
    LeadsWindow *leads = openLeadsWindow(window.get());
    QVERIFY(leads);
    QAbstractItemModel *model = leads->view()->model();
    QStringList names;
    for (int c = 0; c < model->columnCount(); ++c)
        names.append(model->headerData(c, Qt::Horizontal).toString());
    QCOMPARE(names.join(QLatin1Char(' ')),
             QStringLiteral("Chr Position P -log10(P) Points Start End Variant EffectAllele "
                            "OtherAllele Beta SE EAF"));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 7).data().toString(), QStringLiteral("rs19914525"));
    QCOMPARE(model->index(1, 12).data().toString(), QStringLiteral("0.2588"));

    QVERIFY(leads->saveTo(work->filePath(QStringLiteral("window.tsv"))));
    const Run run = runProgram(work->path(), {"--leads", "cli.tsv", path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(work->filePath("window.tsv")), fileBytes(work->filePath("cli.tsv")));
}

void TestLeadFields::hoverShowsTheFields_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kKinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

// The readout of the strongest point names its fields, in the genome-wide view and in its
// chromosome's regional view; and those of the last chromosome's strongest point, found
// through its label's offset.
void TestLeadFields::hoverShowsTheFields()
{
    QFETCH(QString, kind);
    const QString path = work->filePath(QStringLiteral("fastgwa.txt"));
    QVERIFY(writeFile(
        path, packed(fileBytes(testData(QStringLiteral("formats/fastgwa.fastGWA"))), kind)));
    DialogAnswerer answerer;
    auto window = openWindow(answerer, path);
    auto *readout = WindowProbe(window.get())
                        .pixmapLabel()
                        ->findChild<HoverReadout *>(QStringLiteral("hoverReadout"));
    QVERIFY(readout);
    QCOMPARE(globaldisplay, 1);
    const PlotGeometry genome = currentGeometry();
    const auto strongest = [](int run) {
        qsizetype best = Start_index[run];
        for (qsizetype row = best; row <= End_index[run]; ++row) {
            if (File_value[row] > File_value[best])
                best = row;
        }
        return best;
    };
    const QString first = QStringLiteral("Variant: rs19914525\nEffect allele: C\nOther allele: "
                                         "T\nBeta: -0.1211\nStandard error: 0.0228\nEffect "
                                         "allele frequency: 0.0462");
    const QString last = QStringLiteral("Variant: rs55501993\nEffect allele: G\nOther allele: "
                                        "T\nBeta: -0.0384\nStandard error: 0.0278\nEffect "
                                        "allele frequency: 0.2588");
    const int lastRun = int(Tag.size()) - 1;
    QCOMPARE(Tag.at(lastRun), QStringLiteral("23"));
    for (const auto &[run, fields] : {std::pair(0, first), std::pair(lastRun, last)}) {
        const qsizetype row = strongest(run);
        const QPoint at(genome.pixelX(Pos_list.at(row)), genome.pixelY(Value_list.at(row)));
        QCOMPARE(readout->textAt(at),
                 hoverText(Tag.at(run), File_pos.at(row), File_value.at(row)) + '\n' + fields);
    }

    // The last chromosome's regional view: its points are matched to their rows of the file.
    WindowProbe probe(window.get());
    const int x = genome.pixelX((Start_value[lastRun] + End_value[lastRun]) / 2);
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(x - 2, 10), QPoint(x + 2, 700));
    QCOMPARE(selected_chromosome, lastRun);
    const PlotGeometry region = currentGeometry();
    const qsizetype i = std::max_element(Value_list.begin(), Value_list.end()) - Value_list.begin();
    const QPoint at(region.pixelX(Pos_list.at(i)), region.pixelY(Value_list.at(i)));
    QCOMPARE(readout->textAt(at),
             hoverText(QStringLiteral("23"), 545177, Value_list.at(i)) + '\n' + last);
}

QTEST_MAIN(TestLeadFields)
#include "tst_leadfields.moc"
