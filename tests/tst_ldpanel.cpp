// r² with a lead from an indexed reference panel: the values against the plain formula on a
// panel with planted haplotype blocks, the matching rules (chromosome styles, alleles,
// multi-allelic and ambiguous records, DS before GT), per-chromosome files, the sample
// restriction, and the messages of the files that cannot be read.

#include "ldpanel.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <cmath>
#include <limits>

using namespace quorvel;

Q_DECLARE_METATYPE(quorvel::LdVariant)
Q_DECLARE_METATYPE(quorvel::LdMatch)

namespace {

const QByteArray kHeaderStart = "##fileformat=VCFv4.2\n"
                                "##contig=<ID=%1>\n";
const QByteArray kGtDs = "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                         "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">\n";

// The text of a VCF: its header (with `formats` among the meta lines) and its record lines.
QByteArray vcfText(const QByteArray &chrom, const QStringList &samples, const QByteArray &formats,
                   const QList<QByteArray> &records)
{
    QByteArray text = QByteArray(kHeaderStart).replace("%1", chrom) + formats;
    text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (const QString &s : samples)
        text += '\t' + s.toUtf8();
    text += '\n';
    for (const QByteArray &r : records)
        text += r + '\n';
    return text;
}

enum class Index { None, Tbi, Csi };

// Writes `text` BGZF-compressed to `path`, with the index asked for.
void writeVcfGz(const QString &path, const QByteArray &text, Index index)
{
    const QByteArray name = QFile::encodeName(path);
    BGZF *fp = bgzf_open(name.constData(), "w");
    QVERIFY(fp);
    QCOMPARE(bgzf_write(fp, text.constData(), size_t(text.size())), ssize_t(text.size()));
    QCOMPARE(bgzf_close(fp), 0);
    if (index != Index::None)
        QCOMPARE(tbx_index_build(name.constData(), index == Index::Csi ? 14 : 0, &tbx_conf_vcf), 0);
}

// Copies a VCF into a BCF with a .csi index, through htslib's own reader and writer.
void vcfToBcf(const QString &vcfPath, const QString &bcfPath)
{
    const QByteArray in = QFile::encodeName(vcfPath);
    const QByteArray out = QFile::encodeName(bcfPath);
    htsFile *src = hts_open(in.constData(), "r");
    QVERIFY(src);
    bcf_hdr_t *hdr = bcf_hdr_read(src);
    QVERIFY(hdr);
    htsFile *dst = hts_open(out.constData(), "wb");
    QVERIFY(dst);
    QCOMPARE(bcf_hdr_write(dst, hdr), 0);
    bcf1_t *rec = bcf_init();
    while (bcf_read(src, hdr, rec) == 0)
        QCOMPARE(bcf_write(dst, hdr, rec), 0);
    bcf_destroy(rec);
    bcf_hdr_destroy(hdr);
    hts_close(src);
    QCOMPARE(hts_close(dst), 0);
    QCOMPARE(bcf_index_build(out.constData(), 14), 0);
}

// r² by the textbook formula: means, then the sums of products of deviations, over the
// samples where both dosages are present (NaN marks a missing one).
double plainR2(const std::vector<double> &x, const std::vector<double> &y)
{
    double n = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isnan(x[i]) && !std::isnan(y[i])) {
            n += 1;
            mx += x[i];
            my += y[i];
        }
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isnan(x[i]) && !std::isnan(y[i])) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
    }
    return sxy * sxy / (sxx * syy);
}

// A panel with two planted haplotype blocks. Block A (positions 10000..10900) copies one
// founder haplotype with more and more haplotypes flipped, so its r² with the first variant
// falls off along the block; block B (20000..20900) is drawn independently of it. Some
// genotypes are unphased, a few haploid, a few missing (whole or in one allele), and some
// records carry DS as well, which then gives their dosage.
struct PlantedPanel
{
    QStringList samples;
    QList<QByteArray> records;
    std::vector<qint64> positions;
    std::vector<std::vector<double>> dosages; // [variant][sample], NaN where missing
};

PlantedPanel plantedPanel()
{
    const int n = 90;
    QRandomGenerator random(20240611);
    PlantedPanel panel;
    for (int s = 0; s < n; ++s)
        panel.samples.append(QStringLiteral("S%1").arg(s, 3, 10, QLatin1Char('0')));
    std::vector<int> founder(2 * n);
    for (int &h : founder)
        h = random.bounded(2);
    for (int v = 0; v < 20; ++v) {
        const bool blockA = v < 10;
        const qint64 pos = (blockA ? 10000 : 20000) + (v % 10) * 100;
        const bool withDs = v % 10 == 7;
        QByteArray line = "1\t" + QByteArray::number(pos) + "\trs" + QByteArray::number(v) +
                          "\tA\tG\t.\tPASS\t.\t" + (withDs ? "GT:DS" : "GT");
        std::vector<double> dose(n);
        for (int s = 0; s < n; ++s) {
            int a = founder[2 * s], b = founder[2 * s + 1];
            if (blockA) {
                // Flip each haplotype with a chance that grows along the block.
                if (random.bounded(100) < v * 5)
                    a = 1 - a;
                if (random.bounded(100) < v * 5)
                    b = 1 - b;
            } else {
                a = random.bounded(3) == 0;
                b = random.bounded(2);
            }
            QByteArray gt;
            dose[s] = a + b;
            if ((s * 7 + v) % 23 == 0) {
                gt = "./.";
                dose[s] = std::nan("");
            } else if ((s * 5 + v) % 29 == 0) {
                gt = QByteArray::number(a) + "|.";
                dose[s] = std::nan("");
            } else if (s % 31 == 30) {
                gt = QByteArray::number(a); // haploid
                dose[s] = a;
            } else {
                gt = QByteArray::number(a) + (s % 3 == 0 ? "/" : "|") + QByteArray::number(b);
            }
            line += '\t' + gt;
            if (withDs) {
                // Imputed dosages that differ from the genotypes, missing for a few samples
                // whose genotype is known.
                if (s % 17 == 3) {
                    line += ":.";
                    dose[s] = std::nan("");
                } else {
                    const double ds = std::clamp(a + b + (s % 4 - 1.5) * 0.1, 0.0, 2.0);
                    line += ':' + QByteArray::number(ds, 'g', 3);
                    dose[s] = QByteArray::number(ds, 'g', 3).toFloat();
                }
            }
        }
        panel.records.append(line);
        panel.positions.push_back(pos);
        panel.dosages.push_back(dose);
    }
    return panel;
}

// A small panel whose r² are worked out by hand, on chromosome `chrom`. Six samples; the lead
// at 100 has dosages L = 0 1 2 0 1 2 and V = 0 0 1 0 0 1 is the other pattern:
//   mean L = 1, mean V = 1/3; sum (L-1)(V-1/3) = 1/3 + 2/3 + 1/3 + 2/3 = 2,
//   sum (L-1)² = 4, sum (V-1/3)² = 4 x 1/9 + 2 x 4/9 = 4/3, so r²(L, V) = 4 / (4 x 4/3) = 0.75.
QByteArray smallPanel(const QByteArray &chrom)
{
    const QByteArray l = "\t0|0\t0|1\t1|1\t0|0\t1|0\t1|1";
    const QByteArray v = "\t0|0\t0|0\t0|1\t0|0\t0|0\t1|0";
    const QList<QByteArray> records = {
        chrom + "\t100\tlead\tA\tG\t.\tPASS\t.\tGT" + l,
        chrom + "\t200\tv\tC\tT\t.\tPASS\t.\tGT" + v,
        chrom + "\t300\tmulti\tG\tA,C\t.\tPASS\t.\tGT" + v,
        chrom + "\t400\ttwoV\tT\tC\t.\tPASS\t.\tGT" + v,
        chrom + "\t400\ttwoL\tT\tG\t.\tPASS\t.\tGT" + l,
        // GT says L, DS says V: DS gives the dosage.
        chrom + "\t500\tds\tA\tG\t.\tPASS\t.\tGT:DS\t0|0:0\t0|1:0\t1|1:1\t0|0:0\t1|0:0\t1|1:1",
        chrom + "\t700\tflat\tC\tG\t.\tPASS\t.\tGT\t0|0\t0|0\t0|0\t0|0\t0|0\t./.",
        // Missing in samples b and e (one allele missing is the genotype missing): over a, c,
        // d and f, L = 0 2 0 2 and V = 0 1 1 1, whose means are 1 and 3/4:
        // sum (L-1)(V-3/4) = 3/4 + 1/4 - 1/4 + 1/4 = 1, sum (L-1)² = 4,
        // sum (V-3/4)² = 9/16 + 3 x 1/16 = 3/4, so r² = 1 / (4 x 3/4) = 1/3. (Were the missing
        // dosages taken for 0, r² would be 1/6.)
        chrom + "\t800\tgaps\tT\tA\t.\tPASS\t.\tGT\t0|0\t.|1\t0|1\t0|1\t.\t1|0",
    };
    const QStringList samples = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                 QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    return vcfText(chrom, samples, kGtDs, records);
}

LdVariant variant(qint64 pos, const QByteArray &a1 = {}, const QByteArray &a2 = {})
{
    return LdVariant{pos, a1, a2};
}

} // namespace

class TestLdPanel : public QObject
{
    Q_OBJECT

private slots:
    void r2MatchesPlainFormula_data();
    void r2MatchesPlainFormula();
    void matching_data();
    void matching();
    void lead_data();
    void lead();
    void panelPerChromosome();
    void sampleList();
    void badFiles_data();
    void badFiles();
};

void TestLdPanel::r2MatchesPlainFormula_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("keepEvery"); // 1 keeps every sample, k keeps every k-th

    QTest::newRow("vcf.gz with .tbi") << "tbi" << 1;
    QTest::newRow("vcf.gz with .csi") << "csi" << 1;
    QTest::newRow("bcf") << "bcf" << 1;
    QTest::newRow("vcf.gz, every third sample") << "tbi" << 3;
    QTest::newRow("bcf, every second sample") << "bcf" << 2;
}

void TestLdPanel::r2MatchesPlainFormula()
{
    QFETCH(QString, kind);
    QFETCH(int, keepEvery);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const PlantedPanel panel = plantedPanel();
    const QString vcf = dir.filePath(QStringLiteral("panel.vcf.gz"));
    writeVcfGz(vcf, vcfText("1", panel.samples, kGtDs, panel.records),
               kind == QLatin1String("csi") ? Index::Csi : Index::Tbi);
    QString file = vcf;
    if (kind == QLatin1String("bcf")) {
        file = dir.filePath(QStringLiteral("panel.bcf"));
        vcfToBcf(vcf, file);
        QVERIFY(QFile::remove(vcf + QStringLiteral(".tbi")));
    }

    QStringList keep;
    std::vector<int> kept;
    for (int s = 0; s < panel.samples.size(); ++s) {
        if (s % keepEvery == 0) {
            keep.append(panel.samples[s]);
            kept.push_back(s);
        }
    }
    if (keepEvery == 1)
        keep.clear();

    LdQuery query;
    query.chromosome = QStringLiteral("chr1");
    query.from = 9000;
    query.to = 21000;
    for (qint64 pos : panel.positions)
        query.variants.push_back(variant(pos, "G", "A"));

    LdPanel ld(file, keep);
    // Each variant of both blocks as the lead in turn, from one panel object.
    for (std::size_t leadAt : {std::size_t(0), std::size_t(7), std::size_t(12)}) {
        query.lead = variant(panel.positions[leadAt], "A", "G");
        const LdResult result = ld.compute(query);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.lead, LdMatch::Found);
        QCOMPARE(result.samples, int(kept.size()));
        QCOMPARE(result.values.size(), panel.positions.size());
        std::vector<double> lead;
        for (int s : kept)
            lead.push_back(panel.dosages[leadAt][std::size_t(s)]);
        for (std::size_t v = 0; v < panel.positions.size(); ++v) {
            std::vector<double> other;
            for (int s : kept)
                other.push_back(panel.dosages[v][std::size_t(s)]);
            const double expected = plainR2(lead, other);
            const LdValue &got = result.values[v];
            QVERIFY2(got.known(), qPrintable(QStringLiteral("variant %1: %2")
                                                 .arg(panel.positions[v])
                                                 .arg(ldMatchText(got.match))));
            // The DS values are read as floats, as htslib keeps them.
            QVERIFY2(std::abs(got.r2 - expected) < 1e-6,
                     qPrintable(QStringLiteral("lead %1, variant %2: %3 against %4")
                                    .arg(panel.positions[leadAt])
                                    .arg(panel.positions[v])
                                    .arg(got.r2)
                                    .arg(expected)));
        }
        QCOMPARE(result.values[leadAt].r2, 1.0);
    }
    // The planted structure is there: the lead at the start of block A is in strong LD with
    // its neighbour and in none to speak of with block B.
    query.lead = variant(panel.positions[0], "A", "G");
    const LdResult result = ld.compute(query);
    QVERIFY(result.values[1].r2 > 0.5);
    QVERIFY(result.values[15].r2 < 0.2);
}

void TestLdPanel::matching_data()
{
    QTest::addColumn<QByteArray>("panelChrom");
    QTest::addColumn<QString>("dataChrom");
    QTest::addColumn<LdVariant>("query");
    QTest::addColumn<LdMatch>("match");
    QTest::addColumn<double>("r2"); // when found

    const LdVariant at200 = variant(200);
    // Chromosome styles, with r² = 0.75 worked out above smallPanel().
    QTest::newRow("chr1 in panel, 1 in data")
        << QByteArray("chr1") << "1" << at200 << LdMatch::Found << 0.75;
    QTest::newRow("1 in panel, chr1 in data")
        << QByteArray("1") << "chr1" << at200 << LdMatch::Found << 0.75;
    QTest::newRow("chrX in panel, 23 in data")
        << QByteArray("chrX") << "23" << at200 << LdMatch::Found << 0.75;
    QTest::newRow("X in panel, chrX in data")
        << QByteArray("X") << "chrX" << at200 << LdMatch::Found << 0.75;
    QTest::newRow("MT in panel, chrM in data")
        << QByteArray("MT") << "chrM" << at200 << LdMatch::Found << 0.75;
    QTest::newRow("chrM in panel, MT in data")
        << QByteArray("chrM") << "MT" << at200 << LdMatch::Found << 0.75;
    QTest::newRow("X in panel, 1 in data")
        << QByteArray("X") << "1" << at200 << LdMatch::NoChromosome << 0.0;
    // Alleles: either orientation, any case.
    QTest::newRow("alleles as the panel has them")
        << QByteArray("1") << "1" << variant(200, "C", "T") << LdMatch::Found << 0.75;
    QTest::newRow("alleles swapped")
        << QByteArray("1") << "1" << variant(200, "T", "C") << LdMatch::Found << 0.75;
    QTest::newRow("alleles in lower case")
        << QByteArray("1") << "1" << variant(200, "t", "c") << LdMatch::Found << 0.75;
    QTest::newRow("other alleles")
        << QByteArray("1") << "1" << variant(200, "C", "G") << LdMatch::NotInPanel << 0.0;
    QTest::newRow("one allele of the panel's twice")
        << QByteArray("1") << "1" << variant(200, "C", "C") << LdMatch::NotInPanel << 0.0;
    QTest::newRow("absent position")
        << QByteArray("1") << "1" << variant(600) << LdMatch::NotInPanel << 0.0;
    QTest::newRow("outside the region")
        << QByteArray("1") << "1" << variant(5000) << LdMatch::NotInPanel << 0.0;
    // Multi-allelic and ambiguous records.
    QTest::newRow("multi-allelic")
        << QByteArray("1") << "1" << variant(300) << LdMatch::MultiAllelic << 0.0;
    QTest::newRow("multi-allelic, two of its alleles")
        << QByteArray("1") << "1" << variant(300, "C", "G") << LdMatch::MultiAllelic << 0.0;
    QTest::newRow("two records, no alleles")
        << QByteArray("1") << "1" << variant(400) << LdMatch::Ambiguous << 0.0;
    QTest::newRow("two records, the alleles of one")
        << QByteArray("1") << "1" << variant(400, "C", "T") << LdMatch::Found << 0.75;
    QTest::newRow("two records, the alleles of the other")
        << QByteArray("1") << "1" << variant(400, "G", "T") << LdMatch::Found << 1.0;
    QTest::newRow("two records, the reference allele only")
        << QByteArray("1") << "1" << variant(400, "T", "") << LdMatch::Ambiguous << 0.0;
    // Dosages.
    QTest::newRow("DS preferred over GT")
        << QByteArray("1") << "1" << variant(500) << LdMatch::Found << 0.75;
    QTest::newRow("no variation") << QByteArray("1") << "1" << variant(700) << LdMatch::NoVariation
                                  << 0.0;
    QTest::newRow("missing genotypes excluded")
        << QByteArray("1") << "1" << variant(800) << LdMatch::Found << 1.0 / 3.0;
    QTest::newRow("the lead itself")
        << QByteArray("1") << "1" << variant(100, "G", "A") << LdMatch::Found << 1.0;
}

void TestLdPanel::matching()
{
    QFETCH(QByteArray, panelChrom);
    QFETCH(QString, dataChrom);
    QFETCH(LdVariant, query);
    QFETCH(LdMatch, match);
    QFETCH(double, r2);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("small.vcf.gz"));
    writeVcfGz(file, smallPanel(panelChrom), Index::Tbi);

    LdQuery q;
    q.chromosome = dataChrom;
    q.lead = variant(100, "A", "G");
    q.from = 50;
    q.to = 900;
    // The variant between two others, so that its answer is not the only one in the result.
    q.variants = {variant(200), query, variant(800)};
    const LdResult result = computeLd(file, q);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.values.size(), std::size_t(3));
    QCOMPARE(result.values[1].match, match);
    if (match == LdMatch::Found)
        QVERIFY2(std::abs(result.values[1].r2 - r2) < 1e-12,
                 qPrintable(QString::number(result.values[1].r2, 'g', 17)));
    if (match == LdMatch::NoChromosome) {
        QCOMPARE(result.values[0].match, LdMatch::NoChromosome);
        QCOMPARE(result.notes.size(), 1);
        QVERIFY2(result.notes[0].contains(QLatin1String("chromosome 1 is not in small.vcf.gz")),
                 qPrintable(result.notes[0]));
    } else {
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(result.values[0].match, LdMatch::Found);
        QCOMPARE(result.values[2].match, LdMatch::Found);
    }
}

void TestLdPanel::lead_data()
{
    QTest::addColumn<LdVariant>("lead");
    QTest::addColumn<LdMatch>("match");
    QTest::addColumn<QString>("note");

    QTest::newRow("alleles swapped") << variant(100, "G", "A") << LdMatch::Found << QString();
    QTest::newRow("no alleles") << variant(100) << LdMatch::Found << QString();
    QTest::newRow("absent") << variant(600) << LdMatch::NotInPanel
                            << "the lead 1:600: not in the panel";
    QTest::newRow("other alleles")
        << variant(100, "A", "T") << LdMatch::NotInPanel << "the lead 1:100: not in the panel";
    QTest::newRow("multi-allelic")
        << variant(300) << LdMatch::MultiAllelic << "the lead 1:300: multi-allelic in the panel";
    QTest::newRow("ambiguous")
        << variant(400) << LdMatch::Ambiguous
        << "the lead 1:400: several records of the panel at its position match";
    QTest::newRow("one of two records") << variant(400, "T", "G") << LdMatch::Found << QString();
    QTest::newRow("no variation") << variant(700) << LdMatch::NoVariation
                                  << "the lead 1:700: no variation among the panel's samples";
}

void TestLdPanel::lead()
{
    QFETCH(LdVariant, lead);
    QFETCH(LdMatch, match);
    QFETCH(QString, note);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("small.vcf.gz"));
    writeVcfGz(file, smallPanel("1"), Index::Tbi);
    LdQuery q;
    q.chromosome = QStringLiteral("1");
    q.lead = lead;
    q.from = 50;
    q.to = 900;
    q.variants = {variant(100), variant(200)};
    const LdResult result = computeLd(file, q);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.lead, match);
    QCOMPARE(result.values.size(), std::size_t(2));
    if (match == LdMatch::Found) {
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(result.values[0].r2, 1.0);
        QCOMPARE(result.values[1].r2, 0.75);
    } else {
        QCOMPARE(result.notes, QStringList{note});
        QCOMPARE(result.values[0].match, LdMatch::LeadUnknown);
        QCOMPARE(result.values[1].match, LdMatch::LeadUnknown);
    }
}

void TestLdPanel::panelPerChromosome()
{
    // One file per chromosome, each written in its own style inside, as the 1000 Genomes
    // files are named: ALL.chr{chr}.phase3.vcf.gz.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeVcfGz(dir.filePath(QStringLiteral("ALL.chr1.phase3.vcf.gz")), smallPanel("1"), Index::Tbi);
    QByteArray x = smallPanel("chrX");
    const QByteArray v200 = "\t200\tv\tC\tT\t.\tPASS\t.\tGT\t0|0\t0|0\t0|1\t0|0\t0|0\t1|0";
    QVERIFY(x.contains(v200));
    x.replace(v200, "\t200\tv\tC\tT\t.\tPASS\t.\tGT\t0|0\t0|1\t1|1\t0|0\t1|0\t1|1");
    writeVcfGz(dir.filePath(QStringLiteral("ALL.chrX.phase3.vcf.gz")), x, Index::Csi);
    LdPanel panel(dir.filePath(QStringLiteral("ALL.chr{chr}.phase3.vcf.gz")));
    QCOMPARE(QFileInfo(panel.fileFor(QStringLiteral("chr1"))).fileName(),
             QStringLiteral("ALL.chr1.phase3.vcf.gz"));
    QCOMPARE(QFileInfo(panel.fileFor(QStringLiteral("23"))).fileName(),
             QStringLiteral("ALL.chrX.phase3.vcf.gz"));
    QCOMPARE(panel.fileFor(QStringLiteral("2")), QString());

    LdQuery q;
    q.lead = variant(100);
    q.from = 1;
    q.to = 1000;
    q.variants = {variant(200), variant(800)};
    // Back and forth between the files; the X file has the lead's pattern at 200 (r² = 1)
    // where the file of chromosome 1 has V (r² = 0.75).
    const struct
    {
        const char *chromosome;
        const char *file;
        double r2;
    } queries[] = {{"1", "ALL.chr1.phase3.vcf.gz", 0.75},
                   {"23", "ALL.chrX.phase3.vcf.gz", 1.0},
                   {"chr1", "ALL.chr1.phase3.vcf.gz", 0.75},
                   {"X", "ALL.chrX.phase3.vcf.gz", 1.0}};
    for (const auto &query : queries) {
        q.chromosome = QLatin1String(query.chromosome);
        const LdResult result = panel.compute(q);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(QFileInfo(result.panelFile).fileName(), QLatin1String(query.file));
        QCOMPARE(result.values[0].r2, query.r2);
        QVERIFY(std::abs(result.values[1].r2 - 1.0 / 3.0) < 1e-12);
    }
    // A chromosome with no file: unknown for all, with a note naming the file looked for.
    q.chromosome = QStringLiteral("2");
    const LdResult none = panel.compute(q);
    QVERIFY(none.error.isEmpty());
    QCOMPARE(none.lead, LdMatch::NoChromosome);
    QCOMPARE(none.values[0].match, LdMatch::NoChromosome);
    QCOMPARE(none.values[1].match, LdMatch::NoChromosome);
    QCOMPARE(none.notes.size(), 1);
    QVERIFY2(none.notes[0].contains(QLatin1String("ALL.chr2.phase3.vcf.gz")),
             qPrintable(none.notes[0]));
}

void TestLdPanel::sampleList()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("small.vcf.gz"));
    writeVcfGz(file, smallPanel("1"), Index::Tbi);
    const QString list = dir.filePath(QStringLiteral("eur.txt"));
    {
        QFile out(list);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Samples b, c, e and f of the panel, white space around, empty lines, two ids the
        // panel lacks (one of them twice).
        out.write("b\n  c \n\nNA12878\ne\r\nf\nHG00096\nNA12878\n");
    }
    QStringList ids;
    QString error;
    QVERIFY2(readLdSamples(list, &ids, &error), qPrintable(error));
    QCOMPARE(ids, QStringList({"b", "c", "NA12878", "e", "f", "HG00096", "NA12878"}));

    LdQuery q;
    q.chromosome = QStringLiteral("1");
    q.lead = variant(100);
    q.from = 1;
    q.to = 1000;
    q.variants = {variant(200)};
    const LdResult result = computeLd(file, q, ids);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.samples, 4);
    QCOMPARE(result.notes,
             QStringList{"2 of the listed samples not in small.vcf.gz: NA12878, HG00096"});
    // Over b, c, e, f: L = 1 2 1 2, V = 0 1 0 1, the same pattern: r² = 1.
    QCOMPARE(result.values[0].r2, 1.0);

    // A list of no id, and a list that does not exist, are refused with their file's name.
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    {
        QFile out(empty);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("\n  \n");
    }
    QVERIFY(!readLdSamples(empty, &ids, &error));
    QVERIFY2(error.startsWith(empty) && error.contains(QLatin1String("no sample ids")),
             qPrintable(error));
    const QString absent = dir.filePath(QStringLiteral("absent.txt"));
    QVERIFY(!readLdSamples(absent, &ids, &error));
    QVERIFY2(error.startsWith(absent), qPrintable(error));
}

void TestLdPanel::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");

    QTest::newRow("no file") << "panel.vcf.gz"
                             << "absent"
                             << "no such reference panel file";
    QTest::newRow("no index") << "panel.vcf.gz"
                              << "no index"
                              << "no index (panel.vcf.gz.tbi or .csi): make one with tabix -p vcf";
    QTest::newRow("no index of a bcf") << "panel.bcf"
                                       << "no index"
                                       << "no index (panel.bcf.csi): make one with bcftools index";
    QTest::newRow("truncated index") << "panel.vcf.gz"
                                     << "truncated index"
                                     << "its index panel.vcf.gz.tbi cannot be read: it is "
                                        "truncated or damaged";
    QTest::newRow("index of other bytes") << "panel.vcf.gz"
                                          << "garbage index"
                                          << "its index panel.vcf.gz.tbi cannot be read";
    QTest::newRow("truncated bcf index") << "panel.bcf"
                                         << "truncated index"
                                         << "its index panel.bcf.csi cannot be read";
    QTest::newRow("neither GT nor DS") << "panel.vcf.gz"
                                       << "no GT"
                                       << "no genotypes: its header declares neither GT nor DS";
    QTest::newRow("no samples") << "panel.vcf.gz"
                                << "sites only"
                                << "no samples, so no genotypes to compare";
    QTest::newRow("plain VCF") << "panel.vcf"
                               << "plain"
                               << "a VCF must be compressed with bgzip";
    QTest::newRow("gzip, not bgzip") << "panel.vcf.gz"
                                     << "gzip"
                                     << "a VCF must be compressed with bgzip";
    QTest::newRow("not a VCF") << "panel.vcf.gz"
                               << "text"
                               << "not a VCF or BCF reference panel";
    QTest::newRow("no listed sample in the panel")
        << "panel.vcf.gz"
        << "other samples"
        << "none of the 2 listed samples is in the panel";
}

void TestLdPanel::badFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(name);
    const bool bcf = name.endsWith(QLatin1String(".bcf"));
    QByteArray text = smallPanel("1");
    if (damage == QLatin1String("no GT"))
        text = vcfText("1", {QStringLiteral("a")},
                       "##FORMAT=<ID=GL,Number=G,Type=Float,Description=\"Likelihoods\">\n",
                       {"1\t100\tx\tA\tG\t.\tPASS\t.\tGL\t-0.1,-1,-2"});
    if (damage == QLatin1String("sites only"))
        text = QByteArray(kHeaderStart).replace("%1", "1") +
               "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t100\tx\tA\tG\t.\tPASS\t.\n";
    if (damage == QLatin1String("plain") || damage == QLatin1String("text")) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(damage == QLatin1String("plain") ? text : QByteArray("chr\tpos\tp\n1\t1\t0.5\n"));
    } else if (damage == QLatin1String("gzip")) {
        BGZF *fp = bgzf_open(QFile::encodeName(file).constData(), "wg");
        QVERIFY(fp);
        QCOMPARE(bgzf_write(fp, text.constData(), size_t(text.size())), ssize_t(text.size()));
        QCOMPARE(bgzf_close(fp), 0);
    } else if (damage != QLatin1String("absent")) {
        const QString vcf = bcf ? dir.filePath(QStringLiteral("source.vcf.gz")) : file;
        writeVcfGz(vcf, text, Index::Tbi);
        if (bcf)
            vcfToBcf(vcf, file);
        const QString index = file + (bcf ? QStringLiteral(".csi") : QStringLiteral(".tbi"));
        QFile indexFile(index);
        if (damage == QLatin1String("no index")) {
            QVERIFY(indexFile.remove());
        } else if (damage == QLatin1String("truncated index")) {
            QVERIFY(indexFile.open(QIODevice::ReadWrite));
            QVERIFY(indexFile.resize(indexFile.size() / 2));
        } else if (damage == QLatin1String("garbage index")) {
            QVERIFY(indexFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            indexFile.write(QByteArray(300, 'x'));
        }
    }
    const QStringList samples = damage == QLatin1String("other samples")
                                    ? QStringList{QStringLiteral("NA1"), QStringLiteral("NA2")}
                                    : QStringList{};
    LdQuery q;
    q.chromosome = QStringLiteral("1");
    q.lead = variant(100);
    q.from = 1;
    q.to = 1000;
    q.variants = {variant(200)};
    const LdResult result = computeLd(file, q, samples);
    QVERIFY2(result.error.startsWith(file + QStringLiteral(": ")), qPrintable(result.error));
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
    QVERIFY(result.values.empty());
}

QTEST_GUILESS_MAIN(TestLdPanel)
#include "tst_ldpanel.moc"
