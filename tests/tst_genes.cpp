// Gene files and the nearest gene of each lead: every kind of gene file read into the same
// genes (plain and compressed), the messages of bad files, the chromosome keys, the nearest
// gene's rules, the cache, and the lead table of the command line and the window.

#include "appfixture.h"
#include "chromosomes.h"
#include "compress.h"
#include "genes.h"
#include "hover.h"
#include "leads.h"
#include "leadswindow.h"
#include "shortcuts.h"

#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

#include <zlib.h>

using namespace quorvel;
using reference::bgzf;
using reference::gzipMember;
using reference::zstdFrame;

namespace {

QString genesData(const QString &name)
{
    return testData(QStringLiteral("genes/") + name);
}

// "chromosome:start-end name id biotype strand exons", with "_" for no biotype and the exons
// as "start-end" joined by commas.
QString describe(const Gene &g)
{
    QStringList exons;
    for (const Exon &e : g.exons)
        exons << QStringLiteral("%1-%2").arg(e.start).arg(e.end);
    return QStringLiteral("%1:%2-%3 %4 %5 %6 %7 %8")
        .arg(g.chromosome)
        .arg(g.start)
        .arg(g.end)
        .arg(g.name, g.id, g.biotype.isEmpty() ? QStringLiteral("_") : g.biotype)
        .arg(QChar::fromLatin1(g.strand))
        .arg(exons.join(QLatin1Char(',')));
}

QStringList describe(const QList<Gene> &genes)
{
    QStringList out;
    for (const Gene &g : genes)
        out << describe(g);
    return out;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A gene from "chromosome start end name [biotype]".
Gene gene(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(' '));
    Gene g;
    g.chromosome = f.at(0);
    g.start = f.at(1).toLongLong();
    g.end = f.at(2).toLongLong();
    g.name = f.at(3);
    g.id = g.name;
    g.biotype = f.value(4);
    return g;
}

} // namespace

class TestGenes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chromosomeKeys_data();
    void chromosomeKeys();
    void kinds_data();
    void kinds();
    void compressed_data();
    void compressed();
    void badFiles_data();
    void badFiles();
    void nearest_data();
    void nearest();
    void annotatesLoci();
    void cache();
    void damagedCache_data();
    void damagedCache();
    void commandLineLeads();
    void commandLineBadGeneFile();
    void commandLineUsage_data();
    void commandLineUsage();
    void windowListsGenes();

private:
    QTemporaryDir m_home; // the settings and the cache of the window test
};

void TestGenes::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The window's settings and cache go into the test's own folder.
    qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_home.filePath(QStringLiteral("config")));
}

void TestGenes::chromosomeKeys_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    QTest::newRow("number") << "1"
                            << "1";
    QTest::newRow("chr number") << "chr1"
                                << "1";
    QTest::newRow("CHR upper case") << "CHR22"
                                    << "22";
    QTest::newRow("Chr mixed case") << "Chr7"
                                    << "7";
    QTest::newRow("leading zero") << "chr01"
                                  << "1";
    QTest::newRow("X") << "X"
                       << "X";
    QTest::newRow("chrX") << "chrX"
                          << "X";
    QTest::newRow("x lower case") << "x"
                                  << "X";
    QTest::newRow("PLINK 23 is X") << "23"
                                   << "X";
    QTest::newRow("PLINK 24 is Y") << "24"
                                   << "Y";
    QTest::newRow("chrY") << "chrY"
                          << "Y";
    QTest::newRow("PLINK 25 is XY") << "25"
                                    << "XY";
    QTest::newRow("XY") << "XY"
                        << "XY";
    QTest::newRow("chrXY") << "chrXY"
                           << "XY";
    QTest::newRow("PLINK 26 is MT") << "26"
                                    << "MT";
    QTest::newRow("chrM") << "chrM"
                          << "MT";
    QTest::newRow("M") << "M"
                       << "MT";
    QTest::newRow("MT") << "MT"
                        << "MT";
    QTest::newRow("chrMT") << "chrMT"
                           << "MT";
    QTest::newRow("RefSeq chromosome 1") << "NC_000001.11"
                                         << "1";
    QTest::newRow("RefSeq chromosome X") << "NC_000023.11"
                                         << "X";
    QTest::newRow("RefSeq mitochondrion") << "NC_012920.1"
                                          << "MT";
    QTest::newRow("RefSeq other accession") << "NT_187361.1"
                                            << "NT_187361.1";
    QTest::newRow("alt contig") << "chr6_GL000250v2_alt"
                                << "6_GL000250v2_alt";
    QTest::newRow("the word chr alone") << "chr"
                                        << "chr";
    QTest::newRow("27 stays a number") << "27"
                                       << "27";
}

void TestGenes::chromosomeKeys()
{
    QFETCH(QString, label);
    QFETCH(QString, key);
    QCOMPARE(chromosomeKey(label), key);
}

void TestGenes::kinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("genes");

    // GENCODE: OR4F5's canonical transcript is its second; TSPAN6 has no canonical tag, so its
    // first transcript's exons are kept, sorted by start. CDS lines give nothing.
    QTest::newRow("GENCODE GTF")
        << "gencode.gtf" << int(GeneFileKind::Gtf)
        << QStringList{
               "chr1:11869-14409 DDX11L2 ENSG00000290825.1 lncRNA + 11869-12227,12613-12721",
               "chr1:65419-71585 OR4F5 ENSG00000186092.7 protein_coding + 69055-70108",
               "chrX:100627108-100639991 TSPAN6 ENSG00000000003.16 protein_coding - "
               "100627108-100629986,100636608-100636806"};
    // Ensembl GFF3: ncRNA_gene is a gene, lnc_RNA and mRNA are transcripts, tag=...,
    // Ensembl_canonical marks the canonical one; the chromosome line is no gene.
    QTest::newRow("Ensembl GFF3")
        << "ensembl.gff3" << int(GeneFileKind::Gff3)
        << QStringList{
               "1:11869-14409 DDX11L2 gene:ENSG00000290825 lncRNA + 11869-12227,12613-12721",
               "1:65419-71585 OR4F5 gene:ENSG00000186092 protein_coding + 69055-70108",
               "X:100627108-100639991 TSPAN6 gene:ENSG00000000003 protein_coding - "
               "100627108-100629986,100636608-100636806"};
    // RefSeq GFF3: gene_biotype, the region line is no gene, and an exon whose parent is the
    // gene itself (a pseudogene) is its exon.
    QTest::newRow("RefSeq GFF3")
        << "refseq.gff3" << int(GeneFileKind::Gff3)
        << QStringList{"NC_000001.11:65419-71585 OR4F5 gene-OR4F5 protein_coding + "
                       "65419-65433,69037-71585",
                       "NC_000001.11:131068-134836 CICP27 gene-CICP27 transcribed_pseudogene + "
                       "131068-134836"};
    // refGene with its bin column: OR4F5's two transcripts make one gene with the exons of the
    // longer (65418-71585 against 65418-70108); 0-based starts get one added.
    QTest::newRow("UCSC refGene") << "refGene.txt" << int(GeneFileKind::GenePred)
                                  << QStringList{
                                         "chr1:65419-71585 OR4F5 OR4F5 _ + 65419-65433,69037-71585",
                                         "chr1:923923-944574 SAMD11 SAMD11 _ + "
                                         "923923-924948,925922-926013,943908-944574",
                                         "chrX:100627108-100639991 TSPAN6 TSPAN6 _ - "
                                         "100627108-100629986,100639945-100639991"};
    // knownGene: no bin, no name2 (its 11th column is a protein id, not a score): the
    // transcript's name.
    QTest::newRow("UCSC knownGene, no bin")
        << "knownGene.txt" << int(GeneFileKind::GenePred)
        << QStringList{"chr1:65419-71585 uc001aal.1 uc001aal.1 _ + 65419-65433,69037-71585",
                       "1:944203-959256 uc057aty.1 uc057aty.1 _ - 944203-959256"};
    // BED12: blocks at start + blockStart, 0-based half-open: OR4F5 0,3618 with sizes 15,2549
    // from 65418 are 65419-65433 and 69037-71585. The track line is passed over.
    QTest::newRow("BED12") << "genes.bed" << int(GeneFileKind::Bed)
                           << QStringList{
                                  "chr1:65419-71585 OR4F5 OR4F5 _ + 65419-65433,69037-71585",
                                  "chr1:923923-944574 SAMD11 SAMD11 _ + "
                                  "923923-924948,925922-926013,943908-944574",
                                  "chrX:100627108-100639991 TSPAN6 TSPAN6 _ - "
                                  "100627108-100629986,100639945-100639991"};
    QTest::newRow("BED4") << "genes4.bed" << int(GeneFileKind::Bed)
                          << QStringList{"chr1:65419-71585 OR4F5 OR4F5 _ . ",
                                         "chr2:1001-2000 GENEA GENEA _ . "};
    // PLINK's positions are taken as written.
    QTest::newRow("PLINK gene list")
        << "glist-hg19" << int(GeneFileKind::PlinkList)
        << QStringList{"1:65418-71585 OR4F5 OR4F5 _ . ", "1:923922-944574 SAMD11 SAMD11 _ . ",
                       "X:100627107-100639991 TSPAN6 TSPAN6 _ . ",
                       "XY:2781479-2781479 PSEUDO1 PSEUDO1 _ . "};
    // A GTF of transcripts and exons only: the gene spans both transcripts (900 to 2500) and
    // keeps the first one's exons.
    QTest::newRow("GTF without gene lines")
        << "nogenelines.gtf" << int(GeneFileKind::Gtf)
        << QStringList{"chr3:900-2500 ALPHA ALPHA _ + 1000-1200,1800-2000"};
}

void TestGenes::kinds()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QStringList, genes);
    const GeneFile read = readGeneFile(genesData(file));
    QCOMPARE(read.error, QString());
    QCOMPARE(int(read.kind), kind);
    QCOMPARE(describe(read.genes), genes);
}

void TestGenes::compressed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("compression");
    for (const char *file : {"gencode.gtf", "ensembl.gff3", "refGene.txt", "genes.bed"}) {
        for (const char *kind : {"gzip", "bgzf", "zstd"})
            QTest::addRow("%s %s", file, kind) << file << kind;
    }
}

void TestGenes::compressed()
{
    QFETCH(QString, file);
    QFETCH(QString, compression);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray text = readBytes(genesData(file));
    QVERIFY(!text.isEmpty());
    const QByteArray packed = compression == QLatin1String("gzip")   ? gzipMember(text)
                              : compression == QLatin1String("bgzf") ? bgzf(text, {text.size() / 2})
                                                                     : zstdFrame(text);
    const QString path = dir.filePath(file + QStringLiteral(".gz"));
    QVERIFY(writeBytes(path, packed));
    const GeneFile plain = readGeneFile(genesData(file));
    const GeneFile read = readGeneFile(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.kind, plain.kind);
    QCOMPARE(describe(read.genes), describe(plain.genes));
}

void TestGenes::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // after "FILE: "

    QTest::newRow("broken GTF line")
        << readBytes(genesData(QStringLiteral("broken.gtf"))) << "line 5: 7 fields where GTF has 9";
    QTest::newRow("unknown kind") << readBytes(genesData(QStringLiteral("unknown.txt")))
                                  << "line 1: not a gene file of a known kind (GTF, GFF3, UCSC "
                                     "genePred, BED, PLINK gene list)";
    QTest::newRow("GTF start not a number")
        << QByteArray("chr1\tX\tgene\t1\t10\t.\t+\t.\tgene_id \"A\";\n"
                      "chr1\tX\tgene\tabc\t10\t.\t+\t.\tgene_id \"B\";\n")
        << "line 2: the start and end ('abc', '10') are not positions from 1 with the start first";
    QTest::newRow("GTF end before start")
        << QByteArray("# comment\nchr1\tX\tgene\t10\t9\t.\t+\t.\tgene_id \"A\";\n")
        << "line 2: the start and end ('10', '9') are not positions from 1 with the start first";
    QTest::newRow("GTF gene twice") << QByteArray("chr1\tX\tgene\t1\t10\t.\t+\t.\tgene_id \"A\";\n"
                                                  "chr1\tX\tgene\t1\t10\t.\t+\t.\tgene_id \"A\";\n")
                                    << "line 2: the gene id 'A' is given twice";
    QTest::newRow("GTF bad strand")
        << QByteArray("chr1\tX\tgene\t1\t10\t.\t+\t.\tgene_id \"A\";\n"
                      "chr1\tX\tgene\t1\t10\t.\tforward\t.\tgene_id \"B\";\n")
        << "line 2: the strand 'forward' is not +, - or .";
    QTest::newRow("genePred exon count")
        << QByteArray("n1\tchr1\t+\t0\t100\t0\t100\t3\t0,50,\t10,60,\n")
        << "line 1: fewer exon starts or ends than the exon count 3";
    QTest::newRow("BED12 block count")
        << QByteArray("chr1\t0\t100\tA\t0\t+\t0\t100\t0\t3\t10,10,\t0,50,\n")
        << "line 1: the block count '3' does not match its sizes and starts";
    QTest::newRow("BED without names") << QByteArray("chr1\t0\t100\n")
                                       << "line 1: a BED file without the name column (4 to 12 "
                                          "columns are read)";
    QTest::newRow("BED line of another width") << QByteArray("chr1\t0\t100\tA\nchr1\t200\t300\n")
                                               << "line 2: 3 fields where BED has 4 to 12";
    QTest::newRow("BED end before start")
        << QByteArray("chr1\t0\t100\tA\nchr1\t300\t200\tB\n")
        << "line 2: the start and end ('300', '200') are not positions with the start first";
    QTest::newRow("PLINK list line of 3") << QByteArray("1 100 200 A\n1 300 400\n")
                                          << "line 2: 3 fields where a PLINK gene list has 4";
    QTest::newRow("comments only") << QByteArray("# nothing here\n\n") << "holds no genes";
    QTest::newRow("GTF of CDS lines only")
        << QByteArray("chr1\tX\tCDS\t1\t10\t.\t+\t0\tgene_id \"A\"; transcript_id \"T\";\n")
        << "holds no genes (GTF)";
    // Cut short: the lines before the damage are never taken for the whole file.
    const QByteArray gz = gzipMember(readBytes(genesData(QStringLiteral("gencode.gtf"))));
    QTest::newRow("gzip cut short")
        << gz.first(gz.size() - 12) << "damaged compressed data after line 16";
}

void TestGenes::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("genes.txt"));
    QVERIFY(writeBytes(path, content));
    const GeneFile read = readGeneFile(path);
    QCOMPARE(read.error, path + QStringLiteral(": ") + message);
    QVERIFY(read.genes.isEmpty());
}

void TestGenes::nearest_data()
{
    QTest::addColumn<QString>("chromosome");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("allGenes");
    QTest::addColumn<QString>("gene"); // empty: none
    QTest::addColumn<int>("distance");

    // The genes (nearestGenes() below), on chromosome 1:
    //   A 1000-2000 coding, B 1500-5000 lncRNA, C 3000-4000 coding, D 10000-11000 coding,
    //   E 12000-12500 coding, F 20000-30000 coding, G 20000-25000 coding;
    // X: H 500-600; MT: M 100-200; 2: N 100-200 lncRNA alone.
    QTest::newRow("inside one gene") << "1" << 1200 << false << "A" << 0;
    QTest::newRow("at the gene's first base") << "1" << 1000 << false << "A" << 0;
    QTest::newRow("at the gene's last base") << "1" << 2000 << false << "A" << 0;
    // 1800 is in A and B; B starts nearer (300 against 800) but is no protein-coding gene.
    QTest::newRow("coding first, inside two") << "1" << 1800 << false << "A" << 0;
    QTest::newRow("every gene, nearer start") << "1" << 1800 << true << "B" << 0;
    // 3500 is in B and C: C starts nearer either way.
    QTest::newRow("nested, nearer start") << "1" << 3500 << true << "C" << 0;
    // 7000: C ends 3000 before, D starts 3000 after: D's start is nearer (3000 against 4000).
    QTest::newRow("between two, tie to nearer start") << "1" << 7000 << false << "D" << 3000;
    // Every gene: B ends 2000 before.
    QTest::newRow("between, every gene") << "1" << 7000 << true << "B" << 2000;
    // 11500: D ends 500 before, E starts 500 after.
    QTest::newRow("midway tie") << "1" << 11500 << false << "E" << 500;
    QTest::newRow("nearer the left end") << "1" << 11400 << false << "D" << 400;
    QTest::newRow("before the first gene") << "1" << 10 << false << "A" << 990;
    QTest::newRow("after the last gene, longest reach") << "1" << 40000 << false << "F" << 10000;
    // F and G start together and both hold 22000: the file's order.
    QTest::newRow("same start, file order") << "1" << 22000 << false << "F" << 0;
    // 27000 is in F alone although G starts as near.
    QTest::newRow("same start, only one holds it") << "1" << 27000 << false << "F" << 0;
    QTest::newRow("chr1 style") << "chr1" << 1200 << false << "A" << 0;
    QTest::newRow("X") << "X" << 550 << false << "H" << 0;
    QTest::newRow("23 is X") << "23" << 550 << false << "H" << 0;
    QTest::newRow("chrX after") << "chrX" << 700 << false << "H" << 100;
    QTest::newRow("26 is the mitochondrion") << "26" << 150 << false << "M" << 0;
    QTest::newRow("M") << "M" << 50 << false << "M" << 50;
    QTest::newRow("chrMT") << "chrMT" << 250 << false << "M" << 50;
    QTest::newRow("no gene on the chromosome") << "7" << 100 << false << "" << -1;
    QTest::newRow("Y has none") << "24" << 100 << false << "" << -1;
    // Chromosome 2 holds no protein-coding gene: its other genes are found.
    QTest::newRow("no coding gene on the chromosome") << "chr2" << 300 << false << "N" << 100;
}

namespace {

QList<Gene> nearestGenes()
{
    QList<Gene> genes;
    for (const char *text :
         {"chr1 1000 2000 A protein_coding", "chr1 1500 5000 B lncRNA",
          "chr1 3000 4000 C protein_coding", "chr1 10000 11000 D protein_coding",
          "chr1 12000 12500 E protein_coding", "chr1 20000 30000 F protein_coding",
          "chr1 20000 25000 G protein_coding", "chrX 500 600 H protein_coding",
          "chrM 100 200 M protein_coding", "2 100 200 N lncRNA"})
        genes.append(gene(QString::fromLatin1(text)));
    // The index finds by start, whatever the order of the file: shuffled but F before G.
    std::swap(genes[0], genes[4]);
    std::swap(genes[1], genes[8]);
    return genes;
}

} // namespace

void TestGenes::nearest()
{
    QFETCH(QString, chromosome);
    QFETCH(int, position);
    QFETCH(bool, allGenes);
    QFETCH(QString, gene);
    QFETCH(int, distance);
    const GeneIndex index(nearestGenes(), allGenes);
    const NearestGene found = index.nearest(chromosome, position);
    QCOMPARE(found.gene >= 0 ? index.genes().at(found.gene).name : QString(), gene);
    QCOMPARE(found.distance, qint64(distance));
}

void TestGenes::annotatesLoci()
{
    // A file without biotypes: every gene counts.
    QList<Gene> genes = {gene(QStringLiteral("chr1 100 200 ONE")),
                         gene(QStringLiteral("chr1 1000 2000 TWO"))};
    const GeneIndex index(genes, false);
    QList<Locus> loci(3);
    loci[0].label = QStringLiteral("1");
    loci[0].position = 150;
    loci[1].label = QStringLiteral("1");
    loci[1].position = 800; // 600 after ONE, 200 before TWO
    loci[2].label = QStringLiteral("3");
    loci[2].position = 150;
    loci[2].gene = QStringLiteral("stale");
    index.annotate(&loci);
    QCOMPARE(loci[0].gene, QStringLiteral("ONE"));
    QCOMPARE(loci[0].geneDistance, 0);
    QCOMPARE(loci[1].gene, QStringLiteral("TWO"));
    QCOMPARE(loci[1].geneDistance, 200);
    QCOMPARE(loci[2].gene, QString());
    QCOMPARE(loci[2].geneDistance, -1);
    QCOMPARE(leadsTable(loci, true).split('\n').mid(1),
             QList<QByteArray>({"1\t150\t1\t0\t0\t0\t0\tONE\t0", "1\t800\t1\t0\t0\t0\t0\tTWO\t200",
                                "3\t150\t1\t0\t0\t0\t0\tNA\tNA", ""}));
    // Without genes the table is as it always was.
    QCOMPARE(leadsTable(loci).split('\n').first(),
             QByteArray("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd"));
}

void TestGenes::cache()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("genes.gtf.gz"));
    const QString cacheFolder = dir.filePath(QStringLiteral("cache/quorvel"));
    const QByteArray text = readBytes(genesData(QStringLiteral("gencode.gtf")));
    QVERIFY(writeBytes(path, gzipMember(text)));

    const GeneFile first = loadGeneFile(path, cacheFolder);
    QCOMPARE(first.error, QString());
    QVERIFY(!first.fromCache);
    QCOMPARE(first.genes.size(), 3);
    const QString cachePath = geneCachePath(path, cacheFolder);
    QVERIFY(QFileInfo(cachePath).isFile());
    QCOMPARE(QDir(cacheFolder).entryList(QDir::Files),
             QStringList{QFileInfo(cachePath).fileName()});

    const GeneFile second = loadGeneFile(path, cacheFolder);
    QVERIFY(second.fromCache);
    QCOMPARE(second.kind, first.kind);
    QCOMPARE(second.genes, first.genes);

    // A changed file (another gene, so another size) is read again, and cached again.
    const QByteArray more = text + "chr2\tHAVANA\tgene\t5\t50\t.\t+\t.\tgene_id \"NEW\"; "
                                   "gene_name \"NEW1\";\n";
    QVERIFY(writeBytes(path, gzipMember(more)));
    const GeneFile changed = loadGeneFile(path, cacheFolder);
    QVERIFY(!changed.fromCache);
    QCOMPARE(changed.genes.size(), 4);
    QCOMPARE(changed.genes.last().name, QStringLiteral("NEW1"));
    QVERIFY(loadGeneFile(path, cacheFolder).fromCache);

    // The same size, only touched: read again.
    QFile touched(path);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime));
    touched.close();
    QVERIFY(!loadGeneFile(path, cacheFolder).fromCache);
    QVERIFY(loadGeneFile(path, cacheFolder).fromCache);

    // A bad gene file leaves no cache behind, and no cache makes it good.
    const QString bad = dir.filePath(QStringLiteral("bad.gtf"));
    QVERIFY(writeBytes(bad, readBytes(genesData(QStringLiteral("broken.gtf")))));
    QVERIFY(!loadGeneFile(bad, cacheFolder).error.isEmpty());
    QVERIFY(!QFile::exists(geneCachePath(bad, cacheFolder)));
    QVERIFY(!loadGeneFile(bad, cacheFolder).error.isEmpty());

    // A cache folder that cannot be made is no error.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QVERIFY(writeBytes(blocked, "a file, not a folder"));
    const GeneFile uncached = loadGeneFile(path, blocked + QStringLiteral("/cache"));
    QCOMPARE(uncached.error, QString());
    QCOMPARE(uncached.genes, changed.genes);
}

void TestGenes::damagedCache_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a flipped byte in a gene name") << "flip";
    QTest::newRow("the checksum changed") << "checksum";
    QTest::newRow("cut in half") << "half";
    QTest::newRow("empty") << "empty";
    QTest::newRow("other bytes of the same size") << "garbage";
    // The gene count raised, and the checksum made to match: the stream runs out.
    QTest::newRow("count beyond the genes, checksum fixed") << "count";
}

void TestGenes::damagedCache()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("genes.gff3"));
    const QString cacheFolder = dir.filePath(QStringLiteral("cache"));
    QVERIFY(QFile::copy(genesData(QStringLiteral("ensembl.gff3")), path));
    const GeneFile first = loadGeneFile(path, cacheFolder);
    QVERIFY(first.error.isEmpty() && !first.fromCache);
    const QString cachePath = geneCachePath(path, cacheFolder);
    QByteArray bytes = readBytes(cachePath);
    QVERIFY(bytes.size() > 100);

    if (damage == QLatin1String("flip")) {
        // The name as the cache holds it: UTF-16 in this machine's byte order.
        const QString name = QStringLiteral("TSPAN6");
        const qsizetype at = bytes.indexOf(
            QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2));
        QVERIFY(at > 0);
        bytes[at] = 'Q'; // TSPAN6 -> QSPAN6, were it trusted
    } else if (damage == QLatin1String("checksum")) {
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
    } else if (damage == QLatin1String("half")) {
        bytes.truncate(bytes.size() / 2);
    } else if (damage == QLatin1String("empty")) {
        bytes.clear();
    } else if (damage == QLatin1String("garbage")) {
        bytes.fill('x');
    } else if (damage == QLatin1String("count")) {
        // The count is the 64-bit number after the magic (8), version (4), size, modification
        // time, device, inode (4 x 8) and kind (4): at byte 48. One more gene than there are.
        const qint64 count = 4;
        std::memcpy(bytes.data() + 48, &count, sizeof count);
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size() - 4)));
        std::memcpy(bytes.data() + bytes.size() - 4, &crc, sizeof crc);
    }
    QVERIFY(writeBytes(cachePath, bytes));
    const GeneFile again = loadGeneFile(path, cacheFolder);
    QVERIFY(!again.fromCache);
    QCOMPARE(again.error, QString());
    QCOMPARE(again.genes, first.genes);
    // ... and made again.
    const GeneFile rebuilt = loadGeneFile(path, cacheFolder);
    QVERIFY(rebuilt.fromCache);
    QCOMPARE(rebuilt.genes, first.genes);
}

namespace {

// Runs the program with `arguments` and XDG_CACHE_HOME in `cacheHome`.
struct Run
{
    int status = -1;
    QByteArray out, err;
};

Run runProgram(const QStringList &arguments, const QString &cacheHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUORVEL_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Leads on chromosome 1 (inside DDX11L2, a lncRNA, and OR4F5), X as PLINK's 23 (after TSPAN6),
// and 5 (no gene), each its own locus with --clump-kb 10.
const QByteArray kResults = "chr\tpos\tpval\n"
                            "1\t12000\t1e-10\n"
                            "1\t69000\t1e-9\n"
                            "23\t100640991\t1e-8\n"
                            "5\t1000\t2e-8\n"
                            "5\t9000\t0.5\n";

} // namespace

void TestGenes::commandLineLeads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString results = dir.filePath(QStringLiteral("results.txt"));
    QVERIFY(writeBytes(results, kResults));
    const QString cacheHome = dir.filePath(QStringLiteral("cache"));
    const QString out = dir.filePath(QStringLiteral("leads.tsv"));
    const QString genes = dir.filePath(QStringLiteral("gencode.gtf.gz"));
    QVERIFY(writeBytes(genes, gzipMember(readBytes(genesData(QStringLiteral("gencode.gtf"))))));

    // 12000: DDX11L2 holds it but is a lncRNA; OR4F5 starts at 65419, 53419 after.
    // 100640991: TSPAN6 ends at 100639991, 1000 before.
    const QByteArray expected = "Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd\tGene\tDistance\n"
                                "1\t12000\t1e-10\t10\t1\t12000\t12000\tOR4F5\t53419\n"
                                "1\t69000\t1e-09\t9\t1\t69000\t69000\tOR4F5\t0\n"
                                "23\t100640991\t1e-08\t8\t1\t100640991\t100640991\tTSPAN6\t1000\n"
                                "5\t1000\t2e-08\t7.69897\t1\t1000\t1000\tNA\tNA\n";
    for (int pass = 0; pass < 2; ++pass) { // the second from the cache
        const Run run =
            runProgram({QStringLiteral("--leads"), out, QStringLiteral("--clump-kb"),
                        QStringLiteral("10"), QStringLiteral("--genes"), genes, results},
                       cacheHome);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(readBytes(out), expected);
    }
    QVERIFY(!QDir(cacheHome).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    // --all-genes: DDX11L2 holds 12000.
    const Run all = runProgram({QStringLiteral("--leads"), out, QStringLiteral("--clump-kb"),
                                QStringLiteral("10"), QStringLiteral("--genes"), genes,
                                QStringLiteral("--all-genes"), results},
                               cacheHome);
    QCOMPARE(all.status, 0);
    QCOMPARE(readBytes(out).split('\n').at(1),
             QByteArray("1\t12000\t1e-10\t10\t1\t12000\t12000\tDDX11L2\t0"));

    // --annotate: the picture is written with the genes' names (a picture unlike the one of
    // chromosome:position labels).
    const QString withGenes = dir.filePath(QStringLiteral("genes.png"));
    const QString withoutGenes = dir.filePath(QStringLiteral("plain.png"));
    QCOMPARE(runProgram({QStringLiteral("--plot"), withGenes, QStringLiteral("--annotate"),
                         QStringLiteral("3"), QStringLiteral("--clump-kb"), QStringLiteral("10"),
                         QStringLiteral("--genes"), genes, results},
                        cacheHome)
                 .status,
             0);
    QCOMPARE(runProgram({QStringLiteral("--plot"), withoutGenes, QStringLiteral("--annotate"),
                         QStringLiteral("3"), QStringLiteral("--clump-kb"), QStringLiteral("10"),
                         results},
                        cacheHome)
                 .status,
             0);
    const QImage a(withGenes), b(withoutGenes);
    QVERIFY(!a.isNull() && !b.isNull());
    QCOMPARE(a.size(), b.size());
    QVERIFY(a != b);
}

void TestGenes::commandLineBadGeneFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString results = dir.filePath(QStringLiteral("results.txt"));
    QVERIFY(writeBytes(results, kResults));
    const QString out = dir.filePath(QStringLiteral("leads.tsv"));
    const QString picture = dir.filePath(QStringLiteral("plot.png"));
    const QString genes = genesData(QStringLiteral("broken.gtf"));
    const Run run = runProgram({QStringLiteral("--plot"), picture, QStringLiteral("--annotate"),
                                QStringLiteral("2"), QStringLiteral("--leads"), out,
                                QStringLiteral("--genes"), genes, results},
                               dir.filePath(QStringLiteral("cache")));
    // Said, with the file and the line; the picture and the table are written without genes.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("quorvel: %1: line 5: 7 fields where GTF has 9; the leads "
                                     "are written without genes\n")
                          .arg(genes)
                          .toUtf8());
    QVERIFY(!QImage(picture).isNull());
    QCOMPARE(readBytes(out).split('\n').first(),
             QByteArray("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd"));
}

void TestGenes::commandLineUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("--genes alone") << QStringList{"--genes", "g.gtf", "r.txt"}
                                   << QByteArray("--genes needs --leads or --annotate");
    QTest::newRow("--all-genes without --genes")
        << QStringList{"--leads", "l.tsv", "--all-genes", "r.txt"}
        << QByteArray("--all-genes needs --genes");
    QTest::newRow("--genes with no file") << QStringList{"--leads", "l.tsv", "--genes=", "r.txt"}
                                          << QByteArray("--genes needs a gene file");
}

void TestGenes::commandLineUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = runProgram(arguments, dir.path());
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
}

void TestGenes::windowListsGenes()
{
    auto work = startWindowTest();
    QVERIFY(work->isValid());
    setLoadedGenes(nullptr);
    QSettings().remove(QLatin1String(kGeneFileSetting));
    DialogAnswerer answerer;
    const QString results = work->filePath(QStringLiteral("results.txt"));
    QVERIFY(writeBytes(results, kResults));
    const QString genes = work->filePath(QStringLiteral("genes.bed"));
    QVERIFY(QFile::copy(genesData(QStringLiteral("genes.bed")), genes));

    auto window = openWindow(answerer, results);
    LeadsWindow *leads = openLeadsWindow(window.get());
    QVERIFY(leads->isVisible());
    QCOMPARE(leads->view()->model()->columnCount(), 7);
    QVERIFY(leads->findChild<QPushButton *>(QStringLiteral("genesButton")));

    // A bad file is said, naming its line; nothing changes.
    QVERIFY(!leads->loadGenes(genesData(QStringLiteral("unknown.txt"))));
    QVERIFY(leads->statusLabel()->text().contains(QStringLiteral("unknown.txt: line 1:")));
    QCOMPARE(leads->view()->model()->columnCount(), 7);
    QVERIFY(!loadedGenes());

    QVERIFY(leads->loadGenes(genes));
    QAbstractItemModel *model = leads->view()->model();
    QCOMPARE(model->columnCount(), 9);
    QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Gene"));
    QCOMPARE(model->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Distance"));
    // The default clump distance (500 kb) joins chromosome 1's two leads.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 7).data().toString(), QStringLiteral("OR4F5"));
    QCOMPARE(model->index(0, 8).data().toString(), QStringLiteral("53419"));
    QVERIFY(model->index(0, 7).data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(model->index(2, 7).data().toString(), QStringLiteral("NA"));
    QCOMPARE(QSettings().value(QLatin1String(kGeneFileSetting)).toString(), genes);

    // Saved with the two columns.
    const QString out = work->filePath(QStringLiteral("leads.tsv"));
    QVERIFY(leads->saveTo(out));
    QCOMPARE(readBytes(out).split('\n').first(),
             QByteArray("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd\tGene\tDistance"));

    // The hover readout names the nearest gene, as the table does.
    QCOMPARE(nearestGeneLine(QStringLiteral("1"), 12000),
             QStringLiteral("Nearest gene: OR4F5, 53419 bp away"));
    QCOMPARE(nearestGeneLine(QStringLiteral("chr1"), 70000),
             QStringLiteral("Nearest gene: OR4F5 (inside)"));
    QCOMPARE(nearestGeneLine(QStringLiteral("5"), 1000),
             QStringLiteral("Nearest gene: none on this chromosome"));

    // The next start reads the remembered file again.
    window.reset();
    setLoadedGenes(nullptr);
    QCOMPARE(nearestGeneLine(QStringLiteral("1"), 12000), QString());
    auto again = openWindow(answerer, results);
    LeadsWindow *second = openLeadsWindow(again.get());
    QCOMPARE(second->view()->model()->columnCount(), 9);
    QVERIFY(loadedGenes());
    setLoadedGenes(nullptr);
    QSettings().remove(QLatin1String(kGeneFileSetting));
}

QTEST_MAIN(TestGenes)
#include "tst_genes.moc"
