// The summary-statistics formats: recognition of each tool's header, the fields a row gives
// under a column choice (padding, variant column, VCF sample field), the columns named on
// the command line, and the values a file read with chosen columns must hold.

#include "formats.h"
#include "gwasreader.h"
#include "rowformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace quorvel;

// Checks how the column layout of a results file is found and what is then read from it. First
// lines go to recogniseFormat, or with command-line options to resolveColumnOptions, and give a
// ColumnChoice. dataLines and chosenFields apply that choice to text lines, while rowFormatFor
// turns it into the RowFormat that readGenome and readChromosome use on a file; a null RowFormat
// stands for the automatic reading. Inputs are header lines written here, fixture files paired
// with ".truth" files, and texts written to a temporary directory. A slot named with _data fills
// the table its partner fetches row by row.
Q_DECLARE_METATYPE(quorvel::Delimiter)
Q_DECLARE_METATYPE(quorvel::ReadError)

namespace {

// QUORVEL_TEST_DATA has to expand to a string literal, because it is joined to "/formats/" by
// literal concatenation before QStringLiteral sees it. A macro giving an unquoted path would not
// compile here.
QString fixture(const QString &name)
{
    return QStringLiteral(QUORVEL_TEST_DATA "/formats/") + name;
}

// Three chromosomes of 1,000 rows each, P = 0.25, but `first` on row 2,000 and `second` on
// row 2,500; `lineStarts` gets the offset of each row.
QByteArray stretchesFixture(const char *first, const char *second, QList<qint64> *lineStarts)
{
    QByteArray text("chr\tpos\tpval\n");
    for (int i = 0; i < 3000; ++i) {
        // The offset is taken before the row is appended, so it points at the row's first byte.
        // Offsets are added to whatever the list already holds, so the caller must pass an empty
        // list for lineStarts[i] to mean row i.
        lineStarts->append(text.size());
        const char *p = i == 1999 ? first : i == 2499 ? second : "0.25";
        // Integer division gives the chromosome: indices 0 to 999 are 1, 1000 to 1999 are 2, 2000
        // to 2999 are 3. The position is 100 times the row number, so index 1999 becomes
        // chromosome 2, position 200000, and index 2499 becomes chromosome 3, position 250000. The
        // refused-row report spells these numbers out, so a change here must be carried over
        // there.
        text += QByteArray::number(1 + i / 1000) + '\t' + QByteArray::number(100 * (i + 1)) + '\t' +
                p + '\n';
    }
    return text;
}

} // namespace

// Qt Test finds the tests through the meta-object: a private slot is run as a test, and a slot of
// the same name ending in _data is called first to build its table. The pairing is by name alone,
// so renaming one without the other leaves the test without its data. Slots run in the order they
// are declared.
class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void recognisesHeader_data();
    void recognisesHeader();
    void recognisesEveryFixture_data();
    void recognisesEveryFixture();
    void onlyTheNamedFormatIsTried();
    void rowFields_data();
    void rowFields();
    void commentLines();
    void columnsFromText_data();
    void columnsFromText();
    void commandLineOptions_data();
    void commandLineOptions();
    void checkedValues_data();
    void checkedValues();
    void checkedValuesInStretches();
    void recognisesToolsAndGuesses_data();
    void recognisesToolsAndGuesses();
    void formatOfSeveralSignatures();
    void guessedFilesReadAsTheirTruth_data();
    void guessedFilesReadAsTheirTruth();
    void commentLinesWhereverTheyStand_data();
    void commentLinesWhereverTheyStand();
    void hashHeaderNames_data();
    void hashHeaderNames();
    void hashHeaderUnderTheHashPrefix();
    void rowsOfOneTest_data();
    void rowsOfOneTest();
    void boundsDrawnAtTheirValue_data();
    void boundsDrawnAtTheirValue();
    void boundsCountedInStretches();
    void refusedRowNamedByLine_data();
    void refusedRowNamedByLine();
    void refusedRowFoundInStretches();
};

// Column numbers in this table are 0-based field indices under the entry's delimiter, with -1 for
// a column that is not there. Values must be streamed in the order and with the types of the
// addColumn calls, since QTest checks each one against the declared column. A plain string literal
// is stored as a QString, which is why names can be streamed without a wrapper.
void TestFormats::recognisesHeader_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    // A table cell travels through Qt's meta-type system, so the enum has to be a declared
    // meta-type to be stored here and fetched again by recognisesHeader.
    QTest::addColumn<Delimiter>("delimiter");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("chromosome");
    QTest::addColumn<int>("position"); // -1 for a variant column
    QTest::addColumn<int>("pvalue");
    QTest::addColumn<bool>("minusLog10");
    QTest::addColumn<bool>("plottable");

    const Delimiter tab = Delimiter::Tab;
    const Delimiter ws = Delimiter::WhiteSpace;
    // Each space becomes one tab, so tab-separated headers can be written readably. Two spaces in
    // a row would become two tabs with an empty field between them and shift the indices, and a
    // field name holding a space would be split. Headers padded or separated by spaces are
    // therefore given as they are.
    auto tabs = [](const char *fields) { return QString::fromLatin1(fields).replace(' ', '\t'); };

    QTest::newRow("PLINK 1.9 .assoc, padded")
        << QStringList{QStringLiteral(" CHR          SNP         BP   A1      F_A      F_U   A2 "
                                      "       CHISQ            P           OR ")}
        << "PLINK 1.9" << ws << "" << 0 << 2 << 8 << false << true;
    // The padding in front of CHR is no field, so the count starts there: CHR 0, SNP 1, BP 2,
    // NMISS 3, BETA 4, SE 5, R2 6, T 7, P 8. The neighbouring layouts of the same tool also end up
    // with P at 8, though with other columns before it.
    QTest::newRow("PLINK 1.9 .qassoc")
        << QStringList{QStringLiteral(" CHR         SNP         BP    NMISS       BETA         SE "
                                      "       R2        T            P ")}
        << "PLINK 1.9" << ws << "" << 0 << 2 << 8 << false << true;
    QTest::newRow("PLINK 1.9 .assoc.logistic")
        << QStringList{QStringLiteral(" CHR         SNP         BP   A1       TEST    NMISS       "
                                      "  OR         STAT            P ")}
        << "PLINK 1.9" << ws << "" << 0 << 2 << 8 << false << true;
    QTest::newRow("qqman") << QStringList{tabs("SNP CHR BP P")} << "qqman" << tab << "" << 1 << 2
                           << 3 << false << true;
    // The p-value column is the thirteenth name, index 12, and holds -log10 P. The flag must come
    // out true, or a value such as 7.3 would be taken for a p-value.
    QTest::newRow("REGENIE: -log10 P only")
        << QStringList{QStringLiteral(
               "CHROM GENPOS ID ALLELE0 ALLELE1 A1FREQ INFO N TEST BETA SE CHISQ LOG10P")}
        << "REGENIE" << ws << "" << 0 << 1 << 12 << true << true;
    // The two names differ only by a suffix: p.value.NA is index 12 and p.value is index 13.
    // Taking the first name that merely begins with p.value would give 12, so the entry demands a
    // match on the whole name.
    QTest::newRow("SAIGE: p.value, not p.value.NA")
        << QStringList{QStringLiteral("CHR POS MarkerID Allele1 Allele2 AC_Allele2 AF_Allele2 "
                                      "MissingRate BETA SE Tstat var p.value.NA p.value")}
        << "SAIGE" << ws << "" << 0 << 1 << 13 << false << true;
    // Two traps stand in one header. GENPOS at index 3 also sounds like a position, but BP at
    // index 2 is wanted, and of the two p-value columns the later one at index 11 wins over
    // P_BOLT_LMM_INF at 10.
    QTest::newRow("BOLT-LMM: BP not GENPOS (cM), P_BOLT_LMM")
        << QStringList{tabs("SNP CHR BP GENPOS ALLELE1 ALLELE0 A1FREQ F_MISS BETA SE "
                            "P_BOLT_LMM_INF P_BOLT_LMM")}
        << "BOLT-LMM" << tab << "" << 1 << 2 << 11 << false << true;
    // With the preferred p-value column absent, the lookup falls back to P_BOLT_LMM_INF at index
    // 10 and the format is still recognised by the same name.
    QTest::newRow("BOLT-LMM --lmmInfOnly")
        << QStringList{tabs("SNP CHR BP GENPOS ALLELE1 ALLELE0 A1FREQ F_MISS BETA SE "
                            "P_BOLT_LMM_INF")}
        << "BOLT-LMM" << tab << "" << 1 << 2 << 10 << false << true;
    QTest::newRow("GEMMA -lmm 1")
        << QStringList{tabs("chr rs ps n_miss allele1 allele0 af beta se logl_H1 l_remle "
                            "p_wald")}
        << "GEMMA" << tab << "" << 0 << 2 << 11 << false << true;
    // The p-value column changes its name with the test that was run: p_wald at index 11 in the
    // entry before, p_lrt at index 8 here. Both must lead to the same format name.
    QTest::newRow("GEMMA -lmm 2") << QStringList{tabs(
                                         "chr rs ps n_miss allele1 allele0 af l_mle p_lrt")}
                                  << "GEMMA" << tab << "" << 0 << 2 << 8 << false << true;
    // The three '#' lines come before the header and are dropped before the fields are counted, so
    // chromosome is index 2 of the fourth line. The delimiter must be judged on that line too, as
    // the comment lines are free text.
    QTest::newRow("SNPTEST after its comment lines")
        << QStringList{QStringLiteral("# SNPTEST v2.5.4"), QStringLiteral("#"),
                       QStringLiteral("# Command line: snptest -data a.bgen a.sample"),
                       QStringLiteral("alternate_ids rsid chromosome position alleleA alleleB "
                                      "index info all_maf frequentist_add_pvalue "
                                      "frequentist_add_beta_1")}
        << "SNPTEST" << ws << "#" << 2 << 3 << 9 << false << true;
    // The "#" prefix belongs to the format and is not deduced from the lines given: no line here
    // starts with '#', yet the choice must carry the prefix so that a comment further down the
    // file is skipped.
    QTest::newRow("SNPTEST without comments still skips the trailing one")
        << QStringList{QStringLiteral("alternate_ids rsid chromosome position alleleA alleleB "
                                      "frequentist_add_pvalue")}
        << "SNPTEST" << ws << "#" << 2 << 3 << 6 << false << true;
    // A format can be recognised and still not be drawable. The p-value is found at index 5, but
    // with no chromosome or position the result must have plottable false, and recognisesHeader
    // checks that the note says why.
    QTest::newRow("METAL: no chromosome or position")
        << QStringList{tabs("MarkerName Allele1 Allele2 Weight Zscore P-value Direction")}
        << "METAL" << tab << "" << -1 << -1 << 5 << false << false;
    QTest::newRow("GWAS-SSF")
        << QStringList{tabs("chromosome base_pair_location effect_allele other_allele beta "
                            "standard_error effect_allele_frequency p_value variant_id rsid")}
        << "GWAS Catalog" << tab << "" << 0 << 1 << 7 << false << true;
    QTest::newRow("GWAS-SSF with neg_log_10_p_value")
        << QStringList{tabs("chromosome base_pair_location effect_allele other_allele beta "
                            "standard_error neg_log_10_p_value")}
        << "GWAS Catalog" << tab << "" << 0 << 1 << 6 << true << true;
    // Both pairs of coordinates are present: hm_chrom and hm_pos at 2 and 3, chromosome and
    // base_pair_location at 9 and 10. The hm_ pair must be chosen, while the p-value comes from
    // p_value at index 8, which has no hm_ counterpart in this header.
    QTest::newRow("GWAS Catalog harmonised: hm_ columns before the submitted ones")
        << QStringList{tabs("hm_variant_id hm_rsid hm_chrom hm_pos hm_other_allele "
                            "hm_effect_allele hm_beta variant_id p_value chromosome "
                            "base_pair_location")}
        << "GWAS Catalog harmonised" << tab << "" << 2 << 3 << 8 << false << true;
    // Three columns begin with neglog10_pval: the hq meta-analysis at 7, a heterogeneity test at 8
    // and the other meta-analysis at 12. Index 7 is expected. The next entry has only a
    // population's column, which also falls on 7, so it is this header that tests the preference.
    QTest::newRow("Pan-UKB: the hq meta-analysis, -log10")
        << QStringList{tabs("chr pos ref alt af_meta_hq beta_meta_hq se_meta_hq "
                            "neglog10_pval_meta_hq neglog10_pval_heterogeneity_hq af_meta "
                            "beta_meta se_meta neglog10_pval_meta")}
        << "Pan-UKB" << tab << "" << 0 << 1 << 7 << true << true;
    QTest::newRow("Pan-UKB: one population")
        << QStringList{tabs("chr pos ref alt af_EUR beta_EUR se_EUR neglog10_pval_EUR "
                            "low_confidence_EUR")}
        << "Pan-UKB" << tab << "" << 0 << 1 << 7 << true << true;
    // Chromosome and position share column 0, so the position is -1 although the file can be
    // drawn. recognisesHeader uses this format's name to check that the variant flag is set here
    // and on no other entry of this table.
    QTest::newRow("UK Biobank round 2: variant column")
        << QStringList{tabs("variant minor_allele minor_AF low_confidence_variant "
                            "n_complete_samples AC ytx beta se tstat pval")}
        << "UK Biobank round 2" << tab << "" << 0 << -1 << 10 << false << true;
    QTest::newRow("LDSC munged: nothing to draw") << QStringList{tabs("SNP A1 A2 Z N")} << "LDSC"
                                                  << tab << "" << -1 << -1 << -1 << false << false;
    // For this format the pvalue index is that of the sample's field, 9, which packs several
    // values. The FORMAT column at 8 says which of them is LP. The prefix has to be "##" and not
    // "#", or the #CHROM header would be skipped with the meta lines.
    QTest::newRow("OpenGWAS VCF: meta lines, LP of the first sample")
        << QStringList{QStringLiteral("##fileformat=VCFv4.2"),
                       QStringLiteral("##FORMAT=<ID=LP,Number=A,Type=Float>"),
                       tabs("#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT ieu-a-2")}
        << "OpenGWAS VCF" << tab << "##" << 0 << 1 << 9 << true << true;
    QTest::newRow("fastGWA") << QStringList{tabs("CHR SNP POS A1 A2 N AF1 BETA SE P")} << "fastGWA"
                             << tab << "" << 0 << 2 << 9 << false << true;
    QTest::newRow("PLINK 2 .glm.linear")
        << QStringList{tabs("#CHROM POS ID REF ALT A1 TEST OBS_CT BETA SE T_STAT P")} << "PLINK 2"
        << tab << "##" << 0 << 1 << 11 << false << true;
    // An additional FIRTH? column moves the later ones along by one, so P is at 12 where the
    // linear layout has it at 11. The index must come from the name and cannot be fixed per
    // format.
    QTest::newRow("PLINK 2 .glm.logistic.hybrid")
        << QStringList{tabs("#CHROM POS ID REF ALT A1 FIRTH? TEST OBS_CT OR LOG(OR)_SE "
                            "Z_STAT P ERRCODE")}
        << "PLINK 2" << tab << "##" << 0 << 1 << 12 << false << true;
    QTest::newRow("PLINK 2 with cols=+log10")
        << QStringList{tabs("#CHROM POS ID REF ALT A1 TEST OBS_CT BETA SE T_STAT LOG10_P")}
        << "PLINK 2" << tab << "##" << 0 << 1 << 11 << true << true;
    QTest::newRow("PheWeb") << QStringList{tabs("chrom pos ref alt rsids nearest_genes pval beta")}
                            << "PheWeb" << tab << "" << 0 << 1 << 6 << false << true;
    // Both a plain p-value at index 6 and a -log10 column at 7 are present. Taking the plain one
    // means minusLog10 must stay false; index 6 together with a true flag would draw P itself as a
    // height.
    QTest::newRow("FinnGen: pval before mlogp")
        << QStringList{tabs("#chrom pos ref alt rsids nearest_genes pval mlogp beta sebeta")}
        << "FinnGen" << tab << "" << 0 << 1 << 6 << false << true;

    // No known format: a first guess from the usual names, never a -log10 column as P.
    QTest::newRow("unknown: CHR BP P guessed")
        << QStringList{tabs("CHR BP P")} << "" << tab << "" << 0 << 1 << 2 << false << false;
    // The fields are marker 0, chrom 1, position 2, log10_pval 3, pval 4. The guess fills in the
    // indices but plottable is expected false, as the header comes without a row of values.
    // recognisesToolsAndGuesses_data holds guesses with rows, where the values can confirm the
    // columns.
    QTest::newRow("unknown: comma, log column passed over")
        << QStringList{QStringLiteral("marker,chrom,position,log10_pval,pval")} << ""
        << Delimiter::Comma << "" << 1 << 2 << 4 << false << false;
    // One space between names gives Delimiter::Space and not WhiteSpace. The difference matters
    // for the rows: under Space two spaces in a row enclose an empty field, under WhiteSpace they
    // are one separator.
    QTest::newRow("unknown: single spaces stay single")
        << QStringList{QStringLiteral("chr pos pval")} << "" << Delimiter::Space << "" << 0 << 1
        << 2 << false << false;
    // The first line is already data, so the choice falls back to columns 0, 1 and 2 and header
    // must be false. recognisesHeader identifies this entry by its empty name and a first line
    // starting with '1'.
    QTest::newRow("unknown: no header, columns 1 2 3")
        << QStringList{QStringLiteral("1\t1000\t0.01")} << "" << tab << "" << 0 << 1 << 2 << false
        << false;
}

void TestFormats::recognisesHeader()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(Delimiter, delimiter);
    QFETCH(QString, comment);
    QFETCH(int, chromosome);
    QFETCH(int, position);
    QFETCH(int, pvalue);
    QFETCH(bool, minusLog10);
    QFETCH(bool, plottable);

    // Without a second argument no format is singled out and the lines alone decide. The choice is
    // compared member by member so that a failure names the one that differs.
    const RecognisedFormat r = recogniseFormat(lines);
    QCOMPARE(r.name, name);
    QCOMPARE(r.choice.delimiter, delimiter);
    QCOMPARE(r.choice.commentPrefix, comment);
    QCOMPARE(r.choice.chromosome, chromosome);
    QCOMPARE(r.choice.position, position);
    QCOMPARE(r.choice.pvalue, pvalue);
    QCOMPARE(r.choice.minusLog10, minusLog10);
    QCOMPARE(r.plottable, plottable);
    QVERIFY(!r.note.isEmpty());
    if (name == QLatin1String("METAL") || name == QLatin1String("LDSC"))
        QVERIFY2(r.note.contains(QLatin1String("no chromosome")), qPrintable(r.note));
    if (name.isEmpty())
        QVERIFY(r.note.contains(QLatin1String("not recognised")));
    // Only the variant format reads chromosome and position from one column, only the VCF
    // a FORMAT key.
    QCOMPARE(r.choice.variant, name == QLatin1String("UK Biobank round 2"));
    // A formatColumn of 0 or more is what marks a field to be unpacked by key, so other formats
    // must leave it negative. Otherwise chosenFields would look for a key list in an ordinary
    // column.
    QCOMPARE(r.choice.formatColumn >= 0, name == QLatin1String("OpenGWAS VCF"));
    if (r.choice.formatColumn >= 0) {
        QCOMPARE(r.choice.formatColumn, 8);
        QCOMPARE(r.choice.formatKey, QStringLiteral("LP"));
    }
    // The right side is true for a named format and for an unnamed one whose first line does not
    // start with '1'. For the entry "1, 1000, 0.01" the name is empty and the line starts with
    // '1', so header must be false; a true value would lose the first row.
    QCOMPARE(r.choice.header, !name.isEmpty() || !lines.first().startsWith(QLatin1Char('1')));
}

// Entries with plottable true need a second file beside the fixture, named with ".truth" added,
// holding chromosome, position and -log10 P separated by tabs. The two entries with false are not
// read further and need none.
void TestFormats::recognisesEveryFixture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plottable");

    QTest::newRow("plink19") << "plink19.assoc"
                             << "PLINK 1.9" << true;
    QTest::newRow("qqman") << "qqman.gwas"
                           << "qqman" << true;
    QTest::newRow("regenie") << "regenie.regenie"
                             << "REGENIE" << true;
    QTest::newRow("saige") << "saige.txt"
                           << "SAIGE" << true;
    QTest::newRow("bolt") << "bolt.stats"
                          << "BOLT-LMM" << true;
    QTest::newRow("gemma") << "gemma.assoc.txt"
                           << "GEMMA" << true;
    QTest::newRow("snptest") << "snptest.out"
                             << "SNPTEST" << true;
    QTest::newRow("metal") << "metal.tbl"
                           << "METAL" << false;
    QTest::newRow("gwas_ssf") << "gwas_ssf.tsv"
                              << "GWAS Catalog" << true;
    QTest::newRow("harmonised") << "gwas_harmonised.h.tsv"
                                << "GWAS Catalog harmonised" << true;
    QTest::newRow("panukb") << "panukb.tsv"
                            << "Pan-UKB" << true;
    QTest::newRow("ukb_round2") << "ukb_round2.tsv"
                                << "UK Biobank round 2" << true;
    QTest::newRow("ldsc") << "ldsc.sumstats"
                          << "LDSC" << false;
    QTest::newRow("opengwas") << "opengwas.vcf"
                              << "OpenGWAS VCF" << true;
    QTest::newRow("fastgwa") << "fastgwa.fastGWA"
                             << "fastGWA" << true;
    QTest::newRow("plink2") << "plink2.glm.linear"
                            << "PLINK 2" << true;
    QTest::newRow("pheweb") << "pheweb.tsv"
                            << "PheWeb" << true;
    QTest::newRow("finngen") << "finngen.tsv"
                             << "FinnGen" << true;
    QTest::newRow("epacts") << "epacts.epacts"
                            << "EPACTS" << true;
    QTest::newRow("raremetalworker") << "rmw.singlevar.score.txt"
                                     << "RAREMETALWORKER" << true;
    QTest::newRow("raremetal") << "raremetal.meta.singlevar.results"
                               << "RAREMETAL" << true;
    QTest::newRow("rvtests") << "rvtests.SingleScore.assoc"
                             << "rvtests" << true;
    QTest::newRow("hail locus") << "hail.tsv"
                                << "Hail" << true;
    QTest::newRow("hail contig") << "hail_contig.tsv"
                                 << "Hail" << true;
    QTest::newRow("opengwas table") << "opengwas_table.tsv"
                                    << "OpenGWAS table" << true;
    QTest::newRow("locuszoom") << "locuszoom.tsv"
                               << "LocusZoom" << true;
    // The same tool as the "metal" entry above, with the opposite outcome. The header alone does
    // not decide here: the markers in the rows are what give the coordinates, so recognition needs
    // rows among the first lines.
    QTest::newRow("metal chr:pos markers") << "metal_chrpos.tbl"
                                           << "METAL" << true;
    QTest::newRow("guess: chr:pos_ref/alt column") << "guess_chrpos.txt"
                                                   << "" << true;
    QTest::newRow("guess: usual names") << "guess_names.tsv"
                                        << "" << true;
}

// Every fixture is recognised from its first lines, and under the choice found every row of
// the first lines gives the label, position and value of the fixture's true rows.
void TestFormats::recognisesEveryFixture()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(bool, plottable);

    QStringList lines;
    // The 40 lines include comments and the header, so the number of rows left depends on the
    // fixture. A new fixture with a long comment block could fall below the 20 rows demanded
    // further down.
    QVERIFY(readFirstLines(fixture(file), 40, &lines));
    const RecognisedFormat r = recogniseFormat(lines);
    QCOMPARE(r.name, name);
    QCOMPARE(r.plottable, plottable);
    if (!plottable)
        return;

    QStringList truth;
    QVERIFY(readFirstLines(fixture(file + QStringLiteral(".truth")), 1000, &truth));
    const QStringList rows = dataLines(lines, r.choice);
    // Without this check a choice that treats the rows as comments would leave the loop below
    // empty and the test would pass having compared nothing.
    QVERIFY(rows.size() >= 20);
    // Counts truth rows, not file rows. The two drift apart at a missing p-value, because the
    // truth file has no line for it.
    int t = 0;
    for (const QString &row : rows) {
        QStringView chromosome, position, pvalue;
        QVERIFY2(chosenFields(r.choice, QStringView(row), &chromosome, &position, &pvalue),
                 qPrintable(row));
        // The skip has to come before t is advanced. Advancing first would compare the next row
        // with the truth row after its own, and each later row would be off by one.
        if (pvalue == QLatin1String("NA"))
            continue;
        const QStringList expected = truth.at(t++).split(QLatin1Char('\t'));
        QCOMPARE(chromosome.toString(), expected.at(0));
        QCOMPARE(position.toString(), expected.at(1));
        // Brings both kinds of column to one scale before comparing: a P of 0.25 becomes 0.60206,
        // while a -log10 column is taken as it stands. QCOMPARE on doubles is a relative fuzzy
        // comparison, so the last digits of the truth file may differ slightly.
        const double value =
            r.choice.minusLog10 ? pvalue.toDouble() : -std::log10(pvalue.toDouble());
        QCOMPARE(value, expected.at(2).toDouble());
    }
}

void TestFormats::onlyTheNamedFormatIsTried()
{
    // A fastGWA header read as PLINK 1.9 is not PLINK 1.9 (no BP); named in another case it is
    // still found.
    const QStringList fastGwa{QStringLiteral("CHR\tSNP\tPOS\tA1\tA2\tN\tAF1\tBETA\tSE\tP")};
    // An empty name is the result for "not this format", even though the same lines would match
    // another format when none is named. The caller's choice restricts the search and is not a
    // hint.
    QCOMPARE(recogniseFormat(fastGwa, QStringLiteral("PLINK 1.9")).name, QString());
    QCOMPARE(recogniseFormat(fastGwa, QStringLiteral("fastgwa")).name, QStringLiteral("fastGWA"));
    // qqman's fields in PLINK 1.9's order are PLINK 1.9; told qqman, the order does not matter.
    const QStringList plink{QStringLiteral(" CHR SNP BP P ")};
    QCOMPARE(recogniseFormat(plink).name, QStringLiteral("PLINK 1.9"));
    QCOMPARE(recogniseFormat(plink, QStringLiteral("qqman")).name, QStringLiteral("qqman"));
    QVERIFY(knownFormatNames().contains(QStringLiteral("OpenGWAS VCF")));
    // removeDuplicates changes the list and returns how many entries it took out, so it needs a
    // non-const copy. A result of 0 shows that no name is offered twice.
    QStringList names = knownFormatNames();
    QCOMPARE(names.removeDuplicates(), 0);
}

// The expected text joins the three fields with '|' as they stand in the line, without conversion
// to numbers, so an empty field shows as nothing between or after the bars. When ok is false the
// expected text is not looked at.
void TestFormats::rowFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Delimiter>("delimiter");
    QTest::addColumn<int>("chromosome");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("pvalue");
    QTest::addColumn<bool>("variant");
    QTest::addColumn<int>("formatColumn");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); // chromosome|position|pvalue

    QTest::newRow("padded, leading and trailing space")
        << "   1   rs3094315     752566    G   0.5204 " << Delimiter::WhiteSpace << 0 << 2 << 4
        << false << -1 << true << "1|752566|0.5204";
    QTest::newRow("runs of tabs and spaces") << "X \t\t 100 \t 1e-8" << Delimiter::WhiteSpace << 0
                                             << 1 << 2 << false << -1 << true << "X|100|1e-8";
    // Padding at both ends adds no fields, so the line has two fields, with indices 0 and 1.
    // Asking for index 2 must return false and not an empty p-value, unlike the tab entry below
    // whose third field exists but is empty.
    QTest::newRow("white space: too few fields")
        << "  1   100  " << Delimiter::WhiteSpace << 0 << 1 << 2 << false << -1 << false << "";
    // Split at single spaces the line gives "1", "", "100" and "0.5". The empty field counts,
    // which puts the position at index 2 and the p-value at 3.
    QTest::newRow("single spaces keep empty fields")
        << "1  100 0.5" << Delimiter::Space << 0 << 2 << 3 << false << -1 << true << "1|100|0.5";
    QTest::newRow("comma, last field")
        << "a,2,300,0.25" << Delimiter::Comma << 1 << 2 << 3 << false << -1 << true << "2|300|0.25";
    QTest::newRow("tab: an empty last field is a field")
        << "1\t100\t" << Delimiter::Tab << 0 << 1 << 2 << false << -1 << true << "1|100|";
    // The variant is cut at the first colon for the chromosome, and the position ends at the next
    // character that is no part of it: a second colon here, an underscore in "1:66084_C/T", the
    // end of the field in "chr1:66084". The allele text must not reach the position.
    QTest::newRow("variant chr:pos:ref:alt")
        << "X:2781514:C:T\tT\t0.01\t3.5e-07" << Delimiter::Tab << 0 << -1 << 3 << true << -1 << true
        << "X|2781514|3.5e-07";
    QTest::newRow("variant chr:pos_ref/alt") << "rs1\t1:66084_C/T\t0.47" << Delimiter::Tab << 1
                                             << -1 << 2 << true << -1 << true << "1|66084|0.47";
    // The field holds two colons. The first one separates "chrX" from "5", and the later "X:5"
    // belongs to the marker's id and must not be used. The chromosome keeps its "chr", so this
    // step does not normalise labels.
    QTest::newRow("variant chr:pos_ref/alt_id (EPACTS)")
        << "chrX:5_A/G_X:5_A/G\t1e-9" << Delimiter::Tab << 0 << -1 << 1 << true << -1 << true
        << "chrX|5|1e-9";
    QTest::newRow("variant chr:pos (Hail locus)") << "chr1:66084\t0.5" << Delimiter::Tab << 0 << -1
                                                  << 1 << true << -1 << true << "chr1|66084|0.5";
    // A variant without a colon is still a row: the whole field becomes the chromosome and the
    // position is empty, with true returned. Callers therefore cannot take true to mean that the
    // position is a number.
    QTest::newRow("variant without colon: no position")
        << "rs123\t0.01" << Delimiter::Tab << 0 << -1 << 1 << true << -1 << true << "rs123||0.01";
    // LP is the third key of ES:SE:LP:AF:ID, so the third value of 0.1:0.02:7.3:0.4:rs1 is taken,
    // 7.3. The position of the key may change from row to row, so it has to be looked up on each
    // line.
    QTest::newRow("VCF: LP third of FORMAT")
        << "1\t100\trs1\tA\tG\t.\tPASS\t.\tES:SE:LP:AF:ID\t0.1:0.02:7.3:0.4:rs1" << Delimiter::Tab
        << 0 << 1 << 9 << false << 8 << true << "1|100|7.3";
    QTest::newRow("VCF: LP first and last of FORMAT")
        << "2\t5\t.\tA\tG\t.\t.\t.\tLP\t12.5" << Delimiter::Tab << 0 << 1 << 9 << false << 8 << true
        << "2|5|12.5";
    // A key that is not listed gives the text "NA", not a failure and not an empty field, so the
    // row is handled as one with a missing value. The entry with a sample field that ends before
    // LP expects the same.
    QTest::newRow("VCF: no LP in FORMAT is missing")
        << "2\t5\t.\tA\tG\t.\t.\t.\tES:SE:AF\t0.1:0.2:0.3" << Delimiter::Tab << 0 << 1 << 9 << false
        << 8 << true << "2|5|NA";
    // Keys must be compared whole. A search for the text "LP" would stop at LPX and give 1, where
    // the second key is the right one and gives 2.
    QTest::newRow("VCF: LP as a prefix of a longer key is not LP")
        << "2\t5\t.\tA\tG\t.\t.\t.\tLPX:LP\t1:2" << Delimiter::Tab << 0 << 1 << 9 << false << 8
        << true << "2|5|2";
    QTest::newRow("VCF: sample field shorter than FORMAT")
        << "2\t5\t.\tA\tG\t.\t.\t.\tES:SE:LP\t0.1" << Delimiter::Tab << 0 << 1 << 9 << false << 8
        << true << "2|5|NA";
}

void TestFormats::rowFields()
{
    QFETCH(QString, line);
    QFETCH(Delimiter, delimiter);
    QFETCH(int, chromosome);
    QFETCH(int, position);
    QFETCH(int, pvalue);
    QFETCH(bool, variant);
    QFETCH(int, formatColumn);
    QFETCH(bool, ok);
    QFETCH(QString, expected);

    // The key is set for every entry, also where formatColumn is -1. Those entries expect the
    // field itself, which shows that the key has no effect without a FORMAT column.
    ColumnChoice c;
    c.delimiter = delimiter;
    c.chromosome = chromosome;
    c.position = position;
    c.pvalue = pvalue;
    c.variant = variant;
    c.formatColumn = formatColumn;
    c.formatKey = QStringLiteral("LP");

    // The text and the byte forms give the same fields.
    QStringView chr, pos, p;
    QCOMPARE(chosenFields(c, QStringView(line), &chr, &pos, &p), ok);
    // Kept in a named variable because a string_view does not own its characters; a temporary
    // would be gone before the results are compared. The table's lines are plain ASCII, so Latin-1
    // gives one byte per character and both forms see the same columns.
    const QByteArray bytes = line.toLatin1();
    std::string_view bchr, bpos, bp;
    QCOMPARE(chosenFields(c, std::string_view(bytes.constData(), size_t(bytes.size())), &bchr,
                          &bpos, &bp),
             ok);
    if (!ok)
        return;
    QCOMPARE(QStringList({chr.toString(), pos.toString(), p.toString()}).join(QLatin1Char('|')),
             expected);
    const auto text = [](std::string_view v) {
        return QString::fromLatin1(v.data(), qsizetype(v.size()));
    };
    QCOMPARE(QStringList({text(bchr), text(bpos), text(bp)}).join(QLatin1Char('|')), expected);
}

// Goes through one choice step by step, changing the prefix and then the header flag, so the order
// of statements matters: each check depends on the value set last.
void TestFormats::commentLines()
{
    const QStringList lines{QStringLiteral("##fileformat=VCFv4.2"),
                            QStringLiteral("#CHROM\tPOS\tP"), QStringLiteral("1\t10\t0.5"),
                            QStringLiteral("##late meta"), QStringLiteral("1\t20\t0.25")};
    ColumnChoice c;
    c.commentPrefix = QStringLiteral("##");
    QCOMPARE(headerFields(lines, c),
             QStringList({QStringLiteral("#CHROM"), QStringLiteral("POS"), QStringLiteral("P")}));
    // The "##" line between the two rows must go as well, so skipping cannot stop at the header.
    // The #CHROM line is left out because it is the header, not because of the prefix.
    QCOMPARE(dataLines(lines, c), QStringList({lines.at(2), lines.at(4)}));
    QVERIFY(isCommentLine(std::string_view("##x"), c));
    QVERIFY(!isCommentLine(std::string_view("#CHROM"), c));
    c.commentPrefix = QStringLiteral("#");
    QVERIFY(isCommentLine(QStringView(u"# Completed successfully"), c));
    // A '#' inside a row does not make it a comment; the prefix counts at the start of the line
    // only.
    QVERIFY(!isCommentLine(QStringView(u"1\t#"), c));
    // An empty prefix has to mean that no line is a comment. Since an empty string is a prefix of
    // any string, a bare startsWith test would throw away the whole file.
    c.commentPrefix.clear();
    QVERIFY(!isCommentLine(std::string_view("#CHROM"), c));
    c.header = false;
    QVERIFY(headerFields(lines, c).isEmpty());
}

// The indices refer to the header built in columnsFromText: CHR, #CHROM, BP, SNP, P at 0 to 4.
// Numbers given by a user start at 1, so "1,3,5" becomes 0, 2, 4, and "6" lies past the fifth
// column. The -1 values of the refused entries are placeholders the test does not reach.
void TestFormats::columnsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("chromosome");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("pvalue");

    QTest::newRow("names") << "CHR,BP,P" << true << 0 << 2 << 4;
    QTest::newRow("numbers are 1-based") << "1,3,5" << true << 0 << 2 << 4;
    QTest::newRow("mixed, spaces around") << " CHR , 3,P" << true << 0 << 2 << 4;
    QTest::newRow("name without its #") << "chrom,bp,p" << true << 1 << 2 << 4;
    // Naming one column for both chromosome and position is how a combined chr:pos column is
    // requested. The result is that column as the chromosome, -1 as the position and the variant
    // flag set.
    QTest::newRow("variant column twice") << "SNP,SNP,P" << true << 3 << -1 << 4;
    QTest::newRow("unknown name") << "CHR,POS,P" << false << -1 << -1 << -1;
    QTest::newRow("number past the last column") << "1,3,6" << false << -1 << -1 << -1;
    QTest::newRow("number 0") << "0,3,5" << false << -1 << -1 << -1;
    QTest::newRow("two columns") << "CHR,BP" << false << -1 << -1 << -1;
}

void TestFormats::columnsFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, chromosome);
    QFETCH(int, position);
    QFETCH(int, pvalue);

    // CHR and #CHROM stand side by side on purpose. "chrom" must find the second one, in another
    // case and without its '#', and "CHR" must not be mistaken for it.
    const QStringList header{QStringLiteral("CHR"), QStringLiteral("#CHROM"), QStringLiteral("BP"),
                             QStringLiteral("SNP"), QStringLiteral("P")};
    ColumnChoice c;
    QString error;
    // The qualification is needed: inside this class the unqualified name finds the test method,
    // which hides the function of the namespace.
    QCOMPARE(quorvel::columnsFromText(text, header, &c, &error), ok);
    // The error text must be set exactly when false is returned, so that a caller can show it
    // without checking whether there is one.
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        return;
    QCOMPARE(c.chromosome, chromosome);
    QCOMPARE(c.position, position);
    QCOMPARE(c.pvalue, pvalue);
    QCOMPARE(c.variant, position < 0);
}

// A successful result is written as one string, for example "0,1,12,1,whitespace" for chromosome
// 0, position 1, p-value 12, a -log10 column and the delimiter's name. A refusal starts with
// "error:" and goes on with a part of the message, so the rest of the wording may change without
// breaking the test.
void TestFormats::commandLineOptions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("minusLog10");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("expected"); // chromosome,position,pvalue,-log10,delimiter or error

    QTest::newRow("auto: REGENIE") << "regenie.regenie"
                                   << "auto"
                                   << "" << false << ""
                                   << "0,1,12,1,whitespace";
    QTest::newRow("empty format is auto") << "plink19.assoc"
                                          << ""
                                          << "" << false << ""
                                          << "0,2,8,0,whitespace";
    QTest::newRow("named, other case") << "bolt.stats"
                                       << "bolt-lmm"
                                       << "" << false << ""
                                       << "1,2,11,0,tab";
    // Choosing columns replaces what the format said about them, including its -log10 flag, so the
    // user has to state it again. The delimiter is still taken from the recognised format, which
    // is why the result ends in "tab" though no delimiter was given.
    QTest::newRow("columns override the format, -log10 from the flag")
        << "panukb.tsv"
        << "auto"
        << "chr,pos,neglog10_pval_meta" << true << ""
        << "0,1,12,1,tab";
    // Column 8 is index 7, the same -log10 column the format would choose by itself. Without the
    // flag it is nevertheless taken as plain P, shown by the 0 in the expected text: explicit
    // columns carry no memory of the format.
    QTest::newRow("columns drop the format's -log10") << "panukb.tsv"
                                                      << ""
                                                      << "1,2,8" << false << ""
                                                      << "0,1,7,0,tab";
    QTest::newRow("columns make METAL's markers a variant column")
        << "metal.tbl"
        << ""
        << "MarkerName,MarkerName,P-value" << false << ""
        << "0,-1,5,0,tab";
    // Only the delimiter is overridden; columns 1, 2 and 3 still come from the format. The odd
    // capitals show that the name is accepted in another case.
    QTest::newRow("delimiter given replaces the format's") << "qqman.gwas"
                                                           << ""
                                                           << "" << false << "WhiteSpace"
                                                           << "1,2,3,0,whitespace";
    QTest::newRow("METAL without columns says why") << "metal.tbl"
                                                    << "auto"
                                                    << "" << false << ""
                                                    << "error:METAL results have no chromosome";
    // A named format that does not fit the header is an error and must not fall back to the format
    // that would fit. The entry after it covers a name that is no format at all, with a message of
    // its own.
    QTest::newRow("format that is not the file's") << "qqman.gwas"
                                                   << "REGENIE"
                                                   << "" << false << ""
                                                   << "error:not that of REGENIE";
    QTest::newRow("unknown format") << "qqman.gwas"
                                    << "plink3"
                                    << "" << false << ""
                                    << "error:Unknown format \"plink3\"";
    QTest::newRow("unknown delimiter") << "qqman.gwas"
                                       << ""
                                       << "" << false << "semicolon"
                                       << "error:Unknown delimiter";
    QTest::newRow("unknown column") << "qqman.gwas"
                                    << ""
                                    << "CHR,POS,P" << false << ""
                                    << "error:Column \"POS\"";
}

void TestFormats::commandLineOptions()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, columns);
    QFETCH(bool, minusLog10);
    QFETCH(QString, delimiter);
    QFETCH(QString, expected);

    QStringList lines;
    QVERIFY(readFirstLines(fixture(file), 60, &lines));
    ColumnOptions options;
    options.format = format;
    options.columns = columns;
    options.minusLog10 = minusLog10;
    options.delimiter = delimiter;
    ColumnChoice c;
    QString error;
    const bool ok = resolveColumnOptions(options, lines, &c, &error);
    // mid(6) drops the six characters of "error:", leaving the part that the message must contain.
    // The return is needed because the choice is not to be used after a refusal.
    if (expected.startsWith(QLatin1String("error:"))) {
        QVERIFY(!ok);
        QVERIFY2(error.contains(expected.mid(6)), qPrintable(error));
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    // The arguments fill %1 to %5 in order, and the flag is written as 1 or 0 to match the table.
    // Comparing one string shows the whole choice at once when an entry fails.
    QCOMPARE(QStringLiteral("%1,%2,%3,%4,%5")
                 .arg(c.chromosome)
                 .arg(c.position)
                 .arg(c.pvalue)
                 .arg(c.minusLog10 ? 1 : 0)
                 .arg(delimiterName(c.delimiter)),
             expected);
}

namespace {

// The options of the command line that choose the columns, as main() reads them.
ColumnOptions columnOptions(const QStringList &args)
{
    ColumnOptions options;
    // An option that takes a value moves i on, so the value is not looked at as an option itself.
    // QList::value gives an empty string when the option is the last argument, where indexing
    // would run past the end. Arguments that are not listed are passed over without an error, so a
    // mistyped option in a test table has no effect.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--neglog10"))
            options.minusLog10 = true;
        else if (args[i] == QLatin1String("--columns"))
            options.columns = args.value(++i);
        else if (args[i] == QLatin1String("--delimiter"))
            options.delimiter = args.value(++i);
        else if (args[i] == QLatin1String("--format"))
            options.format = args.value(++i);
        else if (args[i] == QLatin1String("--test"))
            options.test = args.value(++i);
    }
    return options;
}

// Returns the path, or an empty string if the file cannot be opened or is written short. The name
// is fixed, so a second call with the same directory overwrites the first file. The file goes away
// with the QTemporaryDir, so the caller must keep that object alive while the path is in use.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("results.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

// What a P column and a -log10 P column may hold when the columns are chosen: P in (0, 1],
// -log10 P finite and at least 0; "nan" is missing like "NA". A value out of range refuses the
// file with its line, counted from 1 with the header, comments and empty lines.
void TestFormats::checkedValues_data()
{
    QTest::addColumn<QStringList>("options"); // none: the automatic reading
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<int>("line");            // of the refused value in the message; 0: none
    QTest::addColumn<QString>("value");       // the refused field as the message shows it
    QTest::addColumn<QString>("label");       // a chromosome read of it refuses the same row
    QTest::addColumn<QList<double>>("drawn"); // what is drawn when the file is accepted

    const QStringList byName{"--columns", "chr,pos,pval"};
    const QStringList minusLog10{"--columns", "chr,pos,pval", "--neglog10"};
    const QByteArray head("chr\tpos\tpval\n");
    const ReadError none = ReadError::None;
    const ReadError p = ReadError::PValueOutOfRange;
    const ReadError lp = ReadError::MinusLog10OutOfRange;

    // The chromosome numbers taken for P: 1 is a p-value, 2 is not.
    QTest::newRow("the chromosome column taken for P")
        << QStringList{"--columns", "pval,pos,chr"}
        << head + "1\t94890\t0.02768\n1\t130321\t0.6536\n2\t1000\t0.5\n"
        << p << 4 << "2"
        << "0.5" << QList<double>();
    QTest::newRow("P = 7") << byName << head + "1\t100\t0.5\n1\t200\t7\n"
                           << p << 3 << "7"
                           << "1" << QList<double>();
    // 0.3 could be a p-value; 7.3 cannot.
    QTest::newRow("a -log10 P column read as P")
        << QStringList{"--columns", "CHROM,GENPOS,LOG10P", "--delimiter", "whitespace"}
        << QByteArray("CHROM GENPOS ID LOG10P\n1 100 rs1 0.3\n1 200 rs2 7.3\n1 300 rs3 2\n") << p
        << 3 << "7.3"
        << "1" << QList<double>();
    QTest::newRow("negative P") << byName << head + "1\t100\t0.5\n2\t200\t-0.003\n"
                                << p << 3 << "-0.003"
                                << "2" << QList<double>();
    QTest::newRow("P = inf") << byName << head + "1\t100\tinf\n"
                             << p << 2 << "inf"
                             << "1" << QList<double>();
    // The text is too large for a double, so a conversion gives infinity or an error. It must be
    // refused as out of range, not as something that is no number, and the message has to show
    // "1e400" as written and not the converted value.
    QTest::newRow("P = 1e400, above the range of double")
        << byName << head + "1\t100\t0.1\n1\t200\t1e400\n"
        << p << 3 << "1e400"
        << "1" << QList<double>();
    // The number is so small that it becomes zero as a double, and a P of 0 is skipped silently.
    // The sign has to be seen before that happens, or a negative p-value would pass as a skipped
    // row.
    QTest::newRow("negative P below the range of double")
        << byName << head + "1\t100\t0.1\n1\t200\t-1e-400\n"
        << p << 3 << "-1e-400"
        << "1" << QList<double>();
    // The blank before the minus sign is part of the tab-separated field. The number is read in
    // spite of it, and the refusal keeps the field with its blank.
    QTest::newRow("negative subnormal P") << byName << head + "1\t100\t -2e-310\n"
                                          << p << 2 << " -2e-310"
                                          << "1" << QList<double>();
    QTest::newRow("P just above 1") << byName << head + "1\t100\t1\n1\t200\t1.0000001\n"
                                    << p << 3 << "1.0000001"
                                    << "1" << QList<double>();
    QTest::newRow("the first of two refused rows")
        << byName << head + "1\t100\t0.5\n1\t200\t3\n2\t300\t-1\n"
        << p << 3 << "3"
        << "1" << QList<double>();
    // -log10 P: 1 -> 0, 0.01 -> 2, 1e-300 -> 300; 0 is skipped, as the automatic reading
    // skips it; "nan" and "NaN" are missing.
    QTest::newRow("P = 1 kept, 0 skipped, nan and NaN missing")
        << byName
        << head + "1\t100\t1\n1\t200\t0\n1\t300\tnan\n1\t400\tNaN\n1\t500\t0.01\n1\t600\t1e-300\n"
        << none << 0 << ""
        << "1" << QList<double>{-std::log10(1.0), -std::log10(0.01), -std::log10(1e-300)};
    // Text that is no number is another error than a value out of range. Its refusal has no line
    // in this record, hence 0 and an empty value, and checkedValues then expects the general
    // message of the error.
    QTest::newRow("a value that is no number keeps its message")
        << byName << head + "1\t100\t0.5\n1\t200\tabc\n"
        << ReadError::NonNumericPValue << 0 << ""
        << "1" << QList<double>();

    // A -log10 P of -0.4 would mean P = 10^0.4, about 2.5, which no p-value can be. The lower
    // limit of the one scale is the upper limit of the other.
    QTest::newRow("-log10 P below 0") << minusLog10 << head + "1\t100\t2.5\n1\t200\t-0.4\n"
                                      << lp << 3 << "-0.4"
                                      << "1" << QList<double>();
    QTest::newRow("-log10 P = inf") << minusLog10 << head + "1\t100\tinf\n"
                                    << lp << 2 << "inf"
                                    << "1" << QList<double>();
    QTest::newRow("-log10 P = 1e400") << minusLog10 << head + "1\t100\t3\n1\t200\t1e400\n"
                                      << lp << 3 << "1e400"
                                      << "1" << QList<double>();
    // Zero is P = 1 and has to be kept, and -0 compares equal to it, so a test on the sign alone
    // would be wrong here. Three of the five rows remain: 0, 0 and 12.5.
    QTest::newRow("-log10 P: 0 and -0 kept, nan and NA missing")
        << minusLog10 << head + "1\t100\t0\n1\t200\tnan\n1\t300\t-0\n1\t400\tNA\n1\t500\t12.5\n"
        << none << 0 << ""
        << "1" << QList<double>{0, 0, 12.5};

    // Line numbers: empty lines before the header and between rows count.
    QTest::newRow("empty lines count")
        << QStringList{"--columns", "chr,pos,p", "--delimiter", "whitespace"}
        << QByteArray("\n\nchr pos p\n1 100 0.5\n\n1 200 3\n") << p << 6 << "3"
        << "1" << QList<double>();
    // The label is two bytes in the file and one character in the QString, so the chromosome read
    // has to match it as UTF-8. A comparison in Latin-1 would find no row of that label and miss
    // the refusal.
    QTest::newRow("a label beyond ASCII")
        << byName << head + "chr\xc3\x84\t100\t0.5\nchr\xc3\x84\t200\t1.5\n"
        << p << 3 << "1.5" << QString::fromUtf8("chr\xc3\x84") << QList<double>();
    // The carriage return must be gone before the last field is taken. Otherwise the refused value
    // would be "9" with a control character behind it and not "9".
    QTest::newRow("Windows line ends")
        << byName << QByteArray("chr\tpos\tpval\r\n1\t100\t0.5\r\n1\t200\t9\r\n") << p << 3 << "9"
        << "1" << QList<double>();

    // The automatic reading keeps its rules: P = 7 is drawn below 0.
    QTest::newRow("automatic reading: P = 7 drawn")
        << QStringList() << head + "1\t100\t0.5\n1\t200\t7\n"
        << none << 0 << ""
        << "1" << QList<double>{-std::log10(0.5), -std::log10(7.0)};
}

void TestFormats::checkedValues()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);
    QFETCH(ReadError, error);
    QFETCH(int, line);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(QList<double>, drawn);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    QVERIFY(!path.isEmpty());
    std::optional<ColumnChoice> choice;
    QString why;
    // Success with no options leaves choice empty, which is different from a choice filled with
    // defaults: empty selects the automatic reading. The next line checks that the two cases are
    // told apart.
    QVERIFY2(columnChoiceForFile(path, columnOptions(options), &choice, &why), qPrintable(why));
    QCOMPARE(choice.has_value(), !options.isEmpty());
    const std::optional<RowFormat> format =
        choice ? std::optional(rowFormatFor(*choice)) : std::nullopt;
    // Points into the optional above, so format has to live as long as the readers use it. Null
    // asks the readers for the automatic reading.
    const RowFormat *given = format ? &*format : nullptr;

    const GenomeData genome = readGenome(path, given, {.threads = 1, .cuts = {}});
    const ChromosomeData chromosome = readChromosome(path, label, nullptr, given);
    QCOMPARE(genome.error, error);
    if (error == ReadError::None) {
        QCOMPARE(genome.value, drawn);
        QCOMPARE(chromosome.error, ReadError::None);
        // Compares the chromosome's values with the genome-wide list, which works because the
        // accepted entries hold rows of one chromosome only. An accepted entry with a second
        // chromosome would need a list of its own.
        QCOMPARE(chromosome.value, drawn);
        // From the offset the genome-wide read took, the same.
        const ChromosomeData fromOffset = readChromosome(path, label, &genome.offsets, given);
        // The earlier chromosome read got no offsets and had to find its rows by itself. Starting
        // from an offset must neither lose the first row nor bring in one of another chromosome.
        QCOMPARE(fromOffset.value, drawn);
        return;
    }
    QCOMPARE(genome.refusal.line, qint64(line));
    QCOMPARE(chromosome.error, error);
    QCOMPARE(chromosome.refusal.line, qint64(line));
    const QString message = readErrorMessage(genome);
    // The two readers must word a refusal alike, so the genome-wide message is compared with the
    // chromosome's and then stands for both in the checks below.
    QCOMPARE(readErrorMessage(chromosome), message);
    if (line == 0) {
        QCOMPARE(message, readErrorMessage(error));
        return;
    }
    QCOMPARE(genome.refusal.value, value);
    QVERIFY2(message.startsWith(QStringLiteral("Line %1: ").arg(line)), qPrintable(message));
    QVERIFY2(message.contains(QLatin1Char(' ') + value + QLatin1Char(' ')), qPrintable(message));
    // A P column's message suggests the -log10 P option; a -log10 column's does not.
    QCOMPARE(message.contains(QLatin1String("--neglog10")), error == ReadError::PValueOutOfRange);
}

// The genome-wide read of a large file reads stretches on two threads at once: the value
// refused is the first in the file, wherever the stretches are cut.
void TestFormats::checkedValuesInStretches()
{
    QList<qint64> lineStarts;
    // Two refused rows of different kinds, one above 1 and one below 0, so that a thread reaching
    // the second first could report the wrong one. The expected answer is the value 2.5 for each
    // set of cuts.
    const QByteArray text = stretchesFixture("2.5", "-0.5", &lineStarts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    QVERIFY(!path.isEmpty());
    std::optional<ColumnChoice> choice;
    QString why;
    QVERIFY2(columnChoiceForFile(path, columnOptions({"--columns", "chr,pos,pval"}), &choice, &why),
             qPrintable(why));
    const RowFormat format = rowFormatFor(*choice);

    // Row 2000 (i = 1999) is line 2001 of the file; row 2500 is in a later stretch.
    const QList<QList<qint64>> cuts{{},
                                    {lineStarts[1000]},
                                    {lineStarts[1999] + 3},
                                    {lineStarts[500], lineStarts[2200]},
                                    {lineStarts[1500], lineStarts[2400], lineStarts[2600]}};
    // An empty list gives no cut, and readGenome is left to its own division. The offset
    // lineStarts[1999] + 3 lies inside the refused row, which must still be read whole and once.
    // With cuts at rows 1500, 2400 and 2600 the two refused rows fall into different stretches.
    for (const QList<qint64> &at : cuts) {
        const GenomeData genome = readGenome(path, &format, {.threads = 2, .cuts = at});
        QCOMPARE(genome.error, ReadError::PValueOutOfRange);
        // The number counts from the start of the file. A stretch knows only its own rows, so the
        // lines before it have to be added, or the result would change with the cuts.
        QCOMPARE(genome.refusal.line, qint64(2001));
        QCOMPARE(genome.refusal.value, QStringLiteral("2.5"));
        // Values read before the refusal, or by the other thread, must not be handed out: a
        // refused file gives an empty list.
        QVERIFY(genome.value.isEmpty());
    }
}

// Headers of the tools as they write them, with a few rows where the values decide, and headers
// of no known format read by the general guess: usual names in any case, with or without '#',
// separators or a genome build; values that confirm or refute a column; two columns that fit
// equally are named and left to the user. Expected columns are 0-based; -1 is none.
void TestFormats::recognisesToolsAndGuesses_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("chromosome");
    QTest::addColumn<int>("position"); // -1 with a variant column
    QTest::addColumn<int>("pvalue");
    QTest::addColumn<bool>("minusLog10");
    QTest::addColumn<bool>("variant");
    QTest::addColumn<bool>("plottable");
    // The parts are looked for one after another, each behind the end of the one before, so their
    // order in this list is part of what is tested.
    QTest::addColumn<QStringList>("noteHas"); // parts of the note, in order

    auto tabs = [](const char *text) { return QString::fromLatin1(text).replace(' ', '\t'); };
    // Turns the spaces of each text into tabs, in headers and rows alike. Entries with commas, or
    // with comments whose spaces must remain, build their QStringList directly.
    auto lines = [&tabs](std::initializer_list<const char *> texts) {
        QStringList l;
        for (const char *t : texts)
            l.append(tabs(t));
        return l;
    };
    const QStringList recognised{"Recognised"};
    const QStringList guessed{"not recognised", "guessed"};

    QTest::newRow("EPACTS q.emmax")
        << lines({"#CHROM BEGIN END MARKER_ID NS AC CALLRATE MAF PVALUE BETA SEBETA R2",
                  "20 68303 68303 20:68303_C/T_rs1 1000 12 1.0 0.006 0.47 0.1 0.2 0.001"})
        << "EPACTS"
        << "" << 0 << 1 << 8 << false << false << true << recognised;
    // GENOCNT and STAT come in, and PVALUE moves from index 8 to 10. Again the name decides, not
    // the place. There is no row here, and a recognised format with separate coordinate columns
    // needs none to be plottable.
    QTest::newRow("EPACTS b.score")
        << lines({"#CHROM BEGIN END MARKER_ID NS AC CALLRATE GENOCNT MAF STAT PVALUE"}) << "EPACTS"
        << "" << 0 << 1 << 10 << false << false << true << recognised;
    // HWE_PVALUE (column 11) is the Hardy-Weinberg test, not the association.
    QTest::newRow("RAREMETALWORKER after its ## lines")
        << lines({"##ProgramName=RareMetalWorker", "##Samples=5000",
                  "#CHROM POS REF ALT N INFORMATIVE FOUNDER_AF ALL_AF INFORMATIVE_ALT_AC "
                  "CALL_RATE HWE_PVALUE N_REF N_HET N_ALT U_STAT SQRT_V_STAT ALT_EFFSIZE PVALUE"})
        << "RAREMETALWORKER"
        << "##" << 0 << 1 << 17 << false << false << true << recognised;
    QTest::newRow("RAREMETAL meta-analysis")
        << lines({"##Method=SinglePoint", "##STUDY_NUM=2",
                  "#CHROM POS REF ALT N POOLED_ALT_AF DIRECTION_BY_STUDY EFFECT_SIZE "
                  "EFFECT_SIZE_SD H2 PVALUE"})
        << "RAREMETAL"
        << "##" << 0 << 1 << 10 << false << false << true << recognised;
    QTest::newRow("rvtests score test")
        << lines({"CHROM POS REF ALT N_INFORMATIVE AF U V STAT DIRECTION EFFECT SE PVALUE"})
        << "rvtests"
        << "" << 0 << 1 << 12 << false << false << true << recognised;
    QTest::newRow("rvtests Wald test")
        << lines({"CHROM POS REF ALT N_INFORMATIVE Test Beta SE Pvalue"}) << "rvtests"
        << "" << 0 << 1 << 8 << false << false << true << recognised;
    // The locus holds "chr1:66084", so column 0 serves both coordinates, position is -1 and the
    // variant flag is set. The alleles field carries quotes and a comma, which must stay inside
    // one field because the separator is the tab.
    QTest::newRow("Hail linear regression: locus chr:pos")
        << lines({"locus alleles n sum_x y_transpose_x beta standard_error t_stat p_value",
                  "chr1:66084 [\"C\",\"T\"] 4989 1456.8 0.193 0.0215 0.0279 0.77 0.4696"})
        << "Hail"
        << "" << 0 << -1 << 8 << false << true << true << recognised;
    QTest::newRow("Hail logistic regression")
        << lines({"locus alleles beta standard_error z_stat p_value fit.n_iterations"}) << "Hail"
        << "" << 0 << -1 << 5 << false << true << true << recognised;
    QTest::newRow("Hail: Pvalue") << lines({"locus alleles beta se Pvalue"}) << "Hail"
                                  << "" << 0 << -1 << 4 << false << true << true << recognised;
    // The same tool's results with the coordinates in two columns: contig 0 and position 1, no
    // variant flag, and a -log10 column at 5. It stands beside the locus layouts to show that one
    // name covers both.
    QTest::newRow("Hail: contig and position, -log10")
        << lines({"contig position alleles beta standard_error neglog10_pval"}) << "Hail"
        << "" << 0 << 1 << 5 << true << false << true << recognised;
    QTest::newRow("Hail: the locus flattened, pval")
        << lines({"locus.contig locus.position alleles beta se pval"}) << "Hail"
        << "" << 0 << 1 << 5 << false << false << true << recognised;
    QTest::newRow("OpenGWAS associations table")
        << lines({"chr position rsid ea nea eaf beta se p n id trait"}) << "OpenGWAS table"
        << "" << 0 << 1 << 8 << false << false << true << recognised;
    // The sample values are spread over columns here, so LP at index 10 is read directly as -log10
    // P. Nothing has to be unpacked by key as in the VCF itself.
    QTest::newRow("OpenGWAS VCF as a table of ranges, LP")
        << lines({"seqnames start end width strand ID REF ALT ES SE LP AF"}) << "OpenGWAS table"
        << "" << 0 << 1 << 10 << true << false << true << recognised;
    // Taken for FinnGen before: "#chrom", "pos", "ref", "alt" are shared, FinnGen's pval and
    // mlogp are not there.
    QTest::newRow("LocusZoom: #chrom pos ref alt neg_log_pvalue")
        << lines({"#chrom pos ref alt neg_log_pvalue beta stderr_beta alt_allele_freq",
                  "1 66084 C T 0.3283 0.0215 0.0279 0.146"})
        << "LocusZoom"
        << "" << 0 << 1 << 4 << true << false << true << recognised;
    // Taken for Pan-UKB before: chr, pos, ref, alt are shared; Pan-UKB's -log10 columns are
    // not there. The general guess reads chr, pos and pvalue; MarkerName is not needed.
    QTest::newRow("MarkerName chr pos ref alt ... pvalue: not Pan-UKB")
        << lines({"MarkerName chr pos ref alt Effect StdErr pvalue Direction",
                  "1:66084:C:T 1 66084 C T 0.0215 0.0279 0.4696 ++-",
                  "1:84151:C:T 1 84151 C T -0.0867 0.029 0.005016 +--"})
        << ""
        << "" << 1 << 2 << 7 << false << false << true
        << QStringList{"not recognised", "\"chr\"", "\"pos\"", "P \"pvalue\""};
    // The markers are "1:66084" and "X:152979", so MarkerName becomes a variant column. The note
    // must name that column, as the user would not expect coordinates from it.
    QTest::newRow("METAL on chr:pos markers")
        << lines({"MarkerName Allele1 Allele2 Weight Zscore P-value Direction",
                  "1:66084 t c 4989.00 0.771 0.4696 +-+", "X:152979 g t 4978.00 -1.457 0.237 +-+"})
        << "METAL"
        << "" << 0 << -1 << 5 << false << true << true
        << QStringList{"Recognised: METAL", "\"MarkerName\""};
    // The same header as the entry before with an rs number as the marker, and the result is no
    // longer plottable. The rows alone make the difference.
    QTest::newRow("METAL on rs markers: no coordinates")
        << lines({"MarkerName Allele1 Allele2 Weight Zscore P-value Direction",
                  "rs98519980 t c 4989.00 0.771 0.4696 +-+"})
        << "METAL"
        << "" << -1 << -1 << 5 << false << false << false << QStringList{"no chromosome"};

    // The general guess.
    QTest::newRow("guess: Chr:Position holds chr:pos_ref/alt, SNPID rs numbers")
        << QStringList{"SNPID Chr:Position Allele1 Allele2 Effect StdErr P.value",
                       "rs98519980 1:66084_C/T T C 0.0215 0.0279 0.46958",
                       "rs81659353 X:84151_C/T T C -0.0867 0.029 0.0050164"}
        << ""
        << "" << 1 << -1 << 6 << false << true << true
        << QStringList{"not recognised", "\"Chr:Position\" (chr:pos)", "P \"P.value\""};
    // Guesses and known formats share the name MarkerName; what makes it a chr:pos column is the
    // value "2:5000:A:G". P is found at index 4 by its usual name.
    QTest::newRow("guess: MarkerName chr:pos:ref:alt, P")
        << lines({"MarkerName Allele1 Freq1 Effect P", "2:5000:A:G a 0.2 0.1 3e-8"}) << ""
        << "" << 0 << -1 << 4 << false << true << true << guessed;
    // The first line starts with '#' and is still the header, so the comment prefix must stay
    // empty. In the entry after it real comments come first and the prefix becomes "#", with the
    // header on the third line.
    QTest::newRow("guess: a '#' header, rows after it")
        << lines({"#CHR BP P", "1 100 0.5", "2 200 0.01"}) << ""
        << "" << 0 << 1 << 2 << false << false << true << guessed;
    QTest::newRow("guess: comments, then the header")
        << QStringList{"# written by a pipeline", "#", "CHR\tBP\tP", "1\t100\t0.5"} << ""
        << "#" << 0 << 1 << 2 << false << false << true << guessed;
    // Three variations at once: a build suffix on the position, a comma as separator, and a
    // p-value name whose punctuation has to be seen through. The name also says the scale, so
    // minusLog10 must be true.
    QTest::newRow("guess: case, separators, build, -log10(P)")
        << QStringList{"Chromosome,Position_hg19,SNP,-log10(P)", "1,100,rs1,7.5"} << ""
        << "" << 0 << 1 << 3 << true << false << true
        << QStringList{"not recognised", "-log10 P \"-log10(P)\""};
    QTest::newRow("guess: Base_Pair_Location and P-VALUE")
        << lines({"CHROM Base_Pair_Location Effect P-VALUE", "3 7000 0.2 1"}) << ""
        << "" << 0 << 1 << 3 << false << false << true << guessed;
    // Column 2 holds 2 and column 3 holds 0.01, the same result on two scales. This is no tie: a
    // plain P column goes before a -log10 one, so index 3 is taken and the flag stays false.
    QTest::newRow("guess: P taken before -log10 P")
        << lines({"chr pos mlogp pval", "1 100 2 0.01"}) << ""
        << "" << 0 << 1 << 3 << false << false << true << guessed;
    QTest::newRow("guess: HWE_PVALUE is never the P column")
        << lines({"CHR POS HWE_PVALUE PVAL_ASSOC", "1 100 0.2 0.003"}) << ""
        << "" << 0 << 1 << 3 << false << false << true << guessed;
    // By name both P and pval fit, which would be a tie. The values 7 and 3 rule out P, leaving
    // pval at index 3 as the single candidate.
    QTest::newRow("guess: a P column holding 7 is no P column")
        << lines({"chr pos P pval", "1 100 7 0.5", "1 200 3 0.25"}) << ""
        << "" << 0 << 1 << 3 << false << false << true << guessed;
    // The name promises -log10 P but -3.2 is below 0, so it is probably log10 P. With no other
    // candidate the p-value stays -1, and the note has to say that none was found.
    QTest::newRow("guess: log10 P below 0 is no -log10 P")
        << lines({"chr pos log10p", "1 100 -3.2"}) << ""
        << "" << 0 << 1 << -1 << false << false << false << QStringList{"No p-value column found"};
    QTest::newRow("guess: a position of 1.5 is no position")
        << lines({"chr pos p", "1 1.5 0.2"}) << ""
        << "" << 0 << -1 << 2 << false << false << false << QStringList{"No position column found"};

    // Two columns that fit equally: named, and left to the user.
    QTest::newRow("ask: P and pval both fit")
        << lines({"chr pos P pval", "1 100 0.5 0.5", "1 200 0.01 0.011"}) << ""
        << "" << 0 << 1 << -1 << false << false << false
        << QStringList{"2 columns fit as the p-value", "\"P\" (column 3) and \"pval\" (column 4)"};
    // The tie rule holds within the -log10 columns too. The index stays -1 and the note gives both
    // names with their column numbers, counted from 1 as the user would type them.
    QTest::newRow("ask: two -log10 P columns")
        << lines({"CHROM BP LOG10P mlogp", "1 100 2 3"}) << ""
        << "" << 0 << 1 << -1 << false << false << false
        << QStringList{"\"LOG10P\" (column 3) and \"mlogp\" (column 4)"};
    // Only the disputed column is left open: the chromosome is -1, while position 2 and p-value 3
    // are still filled in, so the user has just one thing to choose.
    QTest::newRow("ask: chr and chrom")
        << lines({"chr chrom pos p", "1 1 100 0.5"}) << ""
        << "" << -1 << 2 << 3 << false << false << false
        << QStringList{"fit as the chromosome", "\"chr\" (column 1) and \"chrom\" (column 2)"};
    QTest::newRow("ask: two chr:pos columns")
        << lines({"MarkerName SNPID Effect P", "1:100 1:100:A:G 0.1 0.5"}) << ""
        << "" << -1 << -1 << 3 << false << false << false
        << QStringList{"chr:pos column", "\"MarkerName\" (column 1) and \"SNPID\" (column 2)"};
    // A chromosome is there, but rs1 is no position and cannot serve as a chr:pos column either.
    // The chromosome and p-value found are kept in the choice although it is incomplete.
    QTest::newRow("refuse: no position, rs markers")
        << lines({"CHR SNP P", "1 rs1 0.5"}) << ""
        << "" << 0 << -1 << 2 << false << false << false
        << QStringList{"No position column found", "Choose the columns"};
}

void TestFormats::recognisesToolsAndGuesses()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(int, chromosome);
    QFETCH(int, position);
    QFETCH(int, pvalue);
    QFETCH(bool, minusLog10);
    QFETCH(bool, variant);
    QFETCH(bool, plottable);
    QFETCH(QStringList, noteHas);

    const RecognisedFormat r = recogniseFormat(lines);
    QCOMPARE(r.name, name);
    QCOMPARE(r.choice.commentPrefix, comment);
    QCOMPARE(r.choice.chromosome, chromosome);
    QCOMPARE(r.choice.position, position);
    QCOMPARE(r.choice.pvalue, pvalue);
    QCOMPARE(r.choice.minusLog10, minusLog10);
    QCOMPARE(r.choice.variant, variant);
    QCOMPARE(r.plottable, plottable);
    // plottable and a complete choice must agree for each entry. If they differed, a file could be
    // offered for drawing without a column it needs.
    QCOMPARE(r.choice.isComplete(), plottable);
    QVERIFY(r.choice.header);
    // Starts the search for each part behind the previous one, so a note with the right pieces in
    // the wrong order fails.
    qsizetype from = 0;
    for (const QString &part : noteHas) {
        const qsizetype at = r.note.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(part + QStringLiteral(" in: ") + r.note));
        from = at + part.size();
    }
    // The command line refuses what the dialog asks, with the dialog's note.
    ColumnOptions options;
    options.format = QStringLiteral("auto");
    ColumnChoice c;
    QString error;
    // The command line is run on the same lines and must accept exactly the entries that are
    // plottable. A second opinion there would make one file behave differently in the two places.
    QCOMPARE(resolveColumnOptions(options, lines, &c, &error), plottable);
    // Two kinds of refusal: a recognised format without coordinates has to say that there is no
    // chromosome, while a guess that failed returns its note unchanged as the error.
    if (!plottable && !r.name.isEmpty())
        QVERIFY2(error.contains(QLatin1String("no chromosome")), qPrintable(error));
    else if (!plottable)
        QCOMPARE(error, r.note);
    // The rows given are read as their columns say.
    if (plottable && !r.name.isEmpty())
        QVERIFY2(r.note.startsWith(QStringLiteral("Recognised: ") + name), qPrintable(r.note));
    // Entries without rows go through this loop zero times, so for them only the header was
    // tested. An entry that is not plottable leaves at once, because its choice lacks a column.
    for (const QString &row : dataLines(lines, r.choice)) {
        if (!plottable)
            break;
        QStringView chr, pos, p;
        QVERIFY(chosenFields(r.choice, QStringView(row), &chr, &pos, &p));
        bool ok = false;
        QVERIFY2(pos.toLongLong(&ok) > 0 && ok, qPrintable(row));
        // A colon left in the chromosome would mean that a combined field such as "1:66084" was
        // not taken apart. The positive position above fails in that case as well, since its field
        // would hold no number.
        QVERIFY2(!chr.isEmpty() && !chr.contains(QLatin1Char(':')), qPrintable(row));
        const double value = p.toDouble(&ok);
        QVERIFY2(ok && value >= 0, qPrintable(row));
    }
}

// A format written in more than one way is one name, and named alone it finds each of its
// headers.
void TestFormats::formatOfSeveralSignatures()
{
    // Several header layouts are tried under one name, and the name must appear once in the list
    // offered to the user. A layout added as a separate entry with the same name would show up
    // here.
    QCOMPARE(knownFormatNames().count(QStringLiteral("Hail")), 1);
    QCOMPARE(knownFormatNames().count(QStringLiteral("OpenGWAS table")), 1);
    const QStringList contig{QStringLiteral("contig\tposition\talleles\tneglog10_pval")};
    const QStringList locus{QStringLiteral("locus\talleles\tp_value")};
    // Naming a format has to try each of its layouts, not the first alone: contig and locus share
    // just the alleles column and both must be found, in whatever case the name is written.
    QCOMPARE(recogniseFormat(contig, QStringLiteral("hail")).name, QStringLiteral("Hail"));
    QCOMPARE(recogniseFormat(locus, QStringLiteral("HAIL")).name, QStringLiteral("Hail"));
    QCOMPARE(recogniseFormat(locus, QStringLiteral("EPACTS")).name, QString());
    // The general guess is no format: a named format is that format or nothing.
    const QStringList unknown{QStringLiteral("chr\tpos\tp"), QStringLiteral("1\t100\t0.5")};
    // The same two lines give a usable guess when no name is given and no match when one is. The
    // guess must not step in for a named format that does not fit.
    QVERIFY(recogniseFormat(unknown).plottable);
    QCOMPARE(recogniseFormat(unknown, QStringLiteral("PheWeb")).name, QString());
}

// The label must have at least 30 rows in the fixture, which the test demands before it compares.
// A smaller chromosome would prove little about the chromosome read.
void TestFormats::guessedFilesReadAsTheirTruth_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("label"); // a chromosome read as well

    QTest::newRow("Chr:Position chr:pos_ref/alt") << "guess_chrpos.txt"
                                                  << "X";
    QTest::newRow("usual names") << "guess_names.tsv"
                                 << "2";
    QTest::newRow("METAL on chr:pos markers") << "metal_chrpos.tbl"
                                              << "X";
}

// --format auto on a file the general guess reads (or a marker column gives the coordinates
// of): the genome-wide read and a chromosome read give the fixture's true rows.
void TestFormats::guessedFilesReadAsTheirTruth()
{
    QFETCH(QString, file);
    QFETCH(QString, label);

    std::optional<ColumnChoice> choice;
    QString why;
    QVERIFY2(columnChoiceForFile(fixture(file), columnOptions({"--format", "auto"}), &choice, &why),
             qPrintable(why));
    // Giving "auto" explicitly yields a choice, while giving no option at all yields none and
    // leaves the file to the automatic reading. The two are not the same request.
    QVERIFY(choice.has_value());
    const RowFormat format = rowFormatFor(*choice);
    const GenomeData genome = readGenome(fixture(file), &format, {.threads = 1, .cuts = {}});
    QCOMPARE(genome.error, ReadError::None);

    QStringList truth;
    QVERIFY(readFirstLines(fixture(file + QStringLiteral(".truth")), 1000, &truth));
    // The sizes are compared before the loop so that indexing the genome by truth row stays in
    // range, and so that surplus rows at the end are noticed.
    QCOMPARE(genome.value.size(), truth.size());
    QList<int> labelPositions;
    QList<double> labelValues;
    for (qsizetype i = 0; i < truth.size(); ++i) {
        const QStringList t = truth.at(i).split(QLatin1Char('\t'));
        QCOMPARE(genome.filePos.at(i), t.at(1).toInt());
        // The bound is absolute, unlike the relative comparison of QCOMPARE, so it also works for
        // values at or near 0.
        QVERIFY(std::abs(genome.value.at(i) - t.at(2).toDouble()) < 1e-12);
        // The expected chromosome is gathered from the truth file's labels, in file order. Its
        // values are taken from the genome-wide read, already checked above, so the two reads are
        // held to the same doubles.
        if (t.at(0) == label) {
            labelPositions.append(t.at(1).toInt());
            labelValues.append(genome.value.at(i));
        }
    }
    QVERIFY(labelPositions.size() >= 30);
    const ChromosomeData chromosome = readChromosome(fixture(file), label, nullptr, &format);
    QCOMPARE(chromosome.error, ReadError::None);
    QCOMPARE(chromosome.pos, labelPositions);
    QCOMPARE(chromosome.value, labelValues);
}

namespace {

// The format chosen by the command-line options for the file, or none for the automatic
// reading (no option). False with the message when the options do not fit.
bool formatFor(const QString &path, const QStringList &options, std::optional<RowFormat> *format,
               QString *error)
{
    // Three outcomes: false with a message, true with a format, or true with none when no option
    // was given. Callers that pass options check has_value before they use the format.
    return rowFormatForFile(path, columnOptions(options), format, error);
}

QList<int> positionsOf(const GenomeData &genome)
{
    return genome.filePos;
}

// -log10 P to the six significant digits the region table writes.
QList<double> rounded(const QList<double> &values)
{
    // Writes each value with six significant digits and reads it back, so 0.3010299957 becomes
    // 0.30103 and equals the constant in a table. Both sides go through the same text form, which
    // makes the comparison independent of the last bits.
    QList<double> out;
    for (const double v : values)
        out.append(QString::number(v, 'g', 6).toDouble());
    return out;
}

} // namespace

// Under chosen columns a line that starts with '#' is no row wherever the tool writes it: "##"
// lines before a header without '#' (rvtests), "#Genomic Control ..." after the rows
// (RAREMETAL), notes among the rows; a '#' header that no format names keeps the first row.
// The automatic reading keeps its refusals for the same files.
void TestFormats::commentLinesWhereverTheyStand_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("positions"); // of the rows read, labelled "1"
    QTest::addColumn<ReadError>("automatic");  // what the automatic reading of the file gives

    // The comment lines contain no tab, but the header and rows do. The chosen-column reading has
    // to pass over the first two lines before it judges the delimiter, or it would fail as the
    // automatic reading does.
    QTest::newRow("## lines before a header without #")
        << QStringList{"--columns", "CHROM,POS,PVALUE"}
        << QByteArray("##ProgramName=RvTest\n##Version=20190205\nCHROM\tPOS\tN\tPVALUE\n"
                      "1\t100\t50\t0.5\n1\t200\t50\t0.25\n")
        << QList<int>{100, 200} << ReadError::UnknownDelimiter;
    QTest::newRow("## lines, the format recognised")
        << QStringList{"--format", "auto"}
        << QByteArray("##ProgramName=RvTest\nCHROM\tPOS\tREF\tALT\tN_INFORMATIVE\tPVALUE\n"
                      "1\t100\tA\tG\t50\t0.5\n1\t200\tA\tG\t50\t0.25\n")
        << QList<int>{100, 200} << ReadError::UnknownDelimiter;
    QTest::newRow("# lines after the rows")
        << QStringList{"--format", "auto"}
        << QByteArray("##Method=SinglePoint\n#CHROM\tPOS\tREF\tALT\tN\tPOOLED_ALT_AF\tPVALUE\n"
                      "1\t100\tA\tG\t50\t0.1\t0.5\n1\t200\tA\tG\t50\t0.1\t0.25\n"
                      "#Genomic Control for pooled analysis is 1.01\n"
                      "#Genomic Control for study 0 is 0.99\n")
        << QList<int>{100, 200} << ReadError::UnknownDelimiter;
    // Columns given by number need no names, yet the first line must still be taken as the header.
    // The trailing line has no tab and so too few fields for a row, which is what the automatic
    // reading reports.
    QTest::newRow("# lines after the rows, columns by number")
        << QStringList{"--columns", "1,2,3"}
        << QByteArray("#CHROM\tPOS\tPVALUE\n1\t100\t0.5\n1\t200\t0.25\n"
                      "#Genomic Control for pooled analysis is 1.01\n")
        << QList<int>{100, 200} << ReadError::RowTooShort;
    // A bare '#' is a comment as well as "# a note". The three positions 100, 200 and 300 show
    // that reading goes on after each of them.
    QTest::newRow("# lines among the rows")
        << QStringList{"--columns", "chr,pos,p"}
        << QByteArray("chr\tpos\tp\n1\t100\t0.5\n# a note\n1\t200\t0.25\n#\n1\t300\t0.125\n")
        << QList<int>{100, 200, 300} << ReadError::RowTooShort;
    // The first row is a row, not the header, even though the '#' line is no known format.
    QTest::newRow("# header of no known format")
        << QStringList{"--columns", "1,2,5", "--delimiter", "tab"}
        << QByteArray("#CHROM\tBEG\tEND\tMARKER_ID\tPVALUE\n1\t100\t100\t1:100_A/G\t0.3\n"
                      "1\t200\t200\t1:200_A/G\t0.2\n1\t300\t300\t1:300_A/G\t0.1\n")
        << QList<int>{100, 200, 300} << ReadError::IncorrectColumns;
    // Two '#' lines precede the rows and only the second is the header. It has three fields like
    // the rows, while the first is a sentence.
    QTest::newRow("# comment, then the # header")
        << QStringList{"--columns", "chr,pos,p"}
        << QByteArray("# made by a tool\n#chr\tpos\tp\n1\t100\t0.5\n1\t200\t0.25\n")
        << QList<int>{100, 200} << ReadError::IncorrectColumns;
    // Leading blanks on a row and '#' lines before, between and after the rows, all under the
    // white-space delimiter. "#mid" must not end the reading, and the indented row must still
    // start with the chromosome.
    QTest::newRow("runs of white space, # lines everywhere")
        << QStringList{"--columns", "chr,pos,p", "--delimiter", "whitespace"}
        << QByteArray("##meta\n#chr pos p\n1 100 0.5\n#mid\n  1   200 0.25\n#end of file\n")
        << QList<int>{100, 200} << ReadError::UnknownDelimiter;
}

void TestFormats::commentLinesWhereverTheyStand()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, positions);
    QFETCH(ReadError, automatic);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    std::optional<RowFormat> format;
    QString why;
    QVERIFY2(formatFor(path, options, &format, &why), qPrintable(why));
    QVERIFY(format.has_value());
    const GenomeData genome = readGenome(path, &*format, {.threads = 1, .cuts = {}});
    QCOMPARE(genome.error, ReadError::None);
    QCOMPARE(positionsOf(genome), positions);
    // All rows of the table carry the label 1, so the chromosome read must return the same
    // positions as the genome-wide one. A comment between two rows must not be taken for the end
    // of the chromosome.
    const ChromosomeData chromosome = readChromosome(path, QStringLiteral("1"), nullptr, &*format);
    QCOMPARE(chromosome.error, ReadError::None);
    QCOMPARE(chromosome.pos, positions);

    // The same file is read once more without a format. This pins the older behaviour: skipping
    // '#' lines belongs to chosen columns and must not leak into the automatic reading.
    QCOMPARE(readGenome(path, nullptr, {.threads = 1, .cuts = {}}).error, automatic);
}

// A '#' header names the columns with or without its '#', after "##" meta lines or a "# text"
// comment; the row after it is the first row.
void TestFormats::hashHeaderNames_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("expected"); // chromosome,position,p-value,first row; or error

    // Both rows are shared by the entries, and the expected text ends with the first of them, tabs
    // included. If the header search went one line too far, "1, 200, 0.25" would appear there.
    const QStringList rows{"1\t100\t0.5", "1\t200\t0.25"};
    QTest::newRow("#chr named chr") << QStringList{"#chr\tpos\tp"} + rows << "chr,pos,p"
                                    << "0,1,2,1\t100\t0.5";
    QTest::newRow("#chr named #chr") << QStringList{"#chr\tpos\tp"} + rows << "#chr,pos,p"
                                     << "0,1,2,1\t100\t0.5";
    QTest::newRow("#chr named CHR") << QStringList{"#chr\tpos\tp"} + rows << "CHR,pos,p"
                                    << "0,1,2,1\t100\t0.5";
    QTest::newRow("after ## meta lines")
        << QStringList{"##x=1", "##y=2", "#CHROM\tBEG\tPVALUE"} + rows << "CHROM,BEG,PVALUE"
        << "0,1,2,1\t100\t0.5";
    QTest::newRow("after a # comment")
        << QStringList{"# made by a tool", "#chr\tpos\tp"} + rows << "chr,pos,p"
        << "0,1,2,1\t100\t0.5";
    // The line "#note, x" has two fields and the rows have three, so it cannot be the header. The
    // width decides between a '#' header and a '#' comment, and the plain line below it is used
    // for the names.
    QTest::newRow("a # line of another width is a comment")
        << QStringList{"#note\tx", "chr\tpos\tp"} + rows << "chr,pos,p"
        << "0,1,2,1\t100\t0.5";
    QTest::newRow("by number") << QStringList{"#chr\tpos\tp"} + rows << "1,2,3"
                               << "0,1,2,1\t100\t0.5";
    // The '#' may be left out and the case may differ, but the rest of the name must match:
    // "chrom" does not find "#chr".
    QTest::newRow("a name not in it") << QStringList{"#chr\tpos\tp"} + rows << "chrom,pos,p"
                                      << "error:Column \"chrom\"";
}

void TestFormats::hashHeaderNames()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, columns);
    QFETCH(QString, expected);

    ColumnOptions options;
    options.columns = columns;
    ColumnChoice c;
    QString error;
    const bool ok = resolveColumnOptions(options, lines, &c, &error);
    if (expected.startsWith(QLatin1String("error:"))) {
        QVERIFY(!ok);
        QVERIFY2(error.contains(expected.mid(6)), qPrintable(error));
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    const QStringList rows = dataLines(lines, c);
    // value(0) gives an empty string if no row is left, so a wrong comment prefix shows as a
    // failed comparison and not as an access out of range.
    QCOMPARE(QStringLiteral("%1,%2,%3,%4")
                 .arg(c.chromosome)
                 .arg(c.position)
                 .arg(c.pvalue)
                 .arg(rows.value(0)),
             expected);
    // Exactly the two rows must remain. A third would be a header or comment taken for data, and a
    // single one would mean a row was used as the header.
    QCOMPARE(rows.size(), 2);
}

// The dialog's "Skip lines: #" on a file whose header starts with '#': the header is still
// that line, and the first row is read as a row.
void TestFormats::hashHeaderUnderTheHashPrefix()
{
    const QByteArray text("#CHROM\tBEG\tPVALUE\n1\t100\t0.3\n1\t200\t0.2\n1\t300\t0.1\n");
    // The text ends with a newline, so the split leaves an empty string as the last entry. The
    // count of 3 expected from dataLines shows that it is not taken for a row.
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    // Filled by hand and not through recogniseFormat, so nothing has looked at the header before.
    // The delimiter stays at its default, and the tab-separated header is expected to split into
    // three names under it.
    ColumnChoice c;
    c.commentPrefix = QStringLiteral("#");
    c.chromosome = 0;
    c.position = 1;
    c.pvalue = 2;
    QCOMPARE(headerFields(lines, c), QStringList({"#CHROM", "BEG", "PVALUE"}));
    QCOMPARE(dataLines(lines, c).size(), 3);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    // The text functions and the file readers find the header separately, so the file is read as
    // well. Positions starting at 200 would mean the first row was taken for the header, and no
    // positions at all would mean the header was lost.
    const RowFormat format = rowFormatFor(c);
    QCOMPARE(readGenome(path, &format, {.threads = 1, .cuts = {}}).filePos,
             QList<int>({100, 200, 300}));
    QCOMPARE(readChromosome(path, QStringLiteral("1"), nullptr, &format).pos,
             QList<int>({100, 200, 300}));
}

// PLINK with covariates, --genotypic or --interaction writes a row per test of a variant: only
// the rows of one test are read, the first row's by default. The automatic reading draws them
// all, as it always has.
void TestFormats::rowsOfOneTest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("text");      // empty: the PLINK 1.9 fixture with covariates
    QTest::addColumn<QList<double>>("values"); // -log10 P to six digits; or
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("automatic"); // points the automatic reading draws; -1: refused

    // The fixture's ADD rows: P 0.4696, 0.005016, 0.7547, 0.0009231, 0.2341; COV2's second
    // row of chromosome 2 is NA.
    const QList<double> add{0.328272, 2.29964, 0.122226, 3.03475, 0.630599};
    // These P values are near 1e-22, far from those of the ADD rows, so a mix-up of tests cannot
    // go unnoticed. The next list has four values and not five because the missing one is skipped.
    const QList<double> cov1{21.9496, 21.6889, 22.0056, 21.8857, 21.919};
    const QList<double> cov2{0.0790944, 0.0788339, 0.0794071, 0.0790423};
    QTest::newRow("the format recognised: the first row's test")
        << QStringList{"--format", "auto"} << QByteArray() << add << "" << -1;
    QTest::newRow("columns chosen: the first row's test")
        << QStringList{"--columns", "CHR,BP,P", "--delimiter", "whitespace"} << QByteArray() << add
        << "" << -1;
    // Naming a test without a format or columns is enough to leave the automatic reading: the
    // format is then recognised from the file and its rows are limited to the test named.
    QTest::newRow("a test named") << QStringList{"--test", "COV1"} << QByteArray() << cov1 << ""
                                  << -1;
    QTest::newRow("a test named, NA skipped")
        << QStringList{"--format", "PLINK 1.9", "--test", "COV2"} << QByteArray() << cov2 << ""
        << -1;
    // A test that is not found is refused before anything is drawn, and the message lists the
    // tests that were seen. It speaks of the file's first rows because no more than those are
    // searched.
    QTest::newRow("a test no row holds")
        << QStringList{"--test", "DOMDEV"} << QByteArray() << QList<double>()
        << "No row of the test \"DOMDEV\" in the file's first rows (tests: ADD, COV1, COV2)" << -1;
    // Test names are compared with their case, unlike format and column names, so "add" is not
    // ADD.
    QTest::newRow("a test named in another case")
        << QStringList{"--test", "add"} << QByteArray() << QList<double>()
        << "No row of the test \"add\"" << -1;

    // PLINK 2 --glm --dominant: DOM first, then the covariate.
    const QByteArray glm("#CHROM\tPOS\tID\tREF\tALT\tA1\tTEST\tOBS_CT\tBETA\tSE\tT_STAT\tP\n"
                         "1\t100\trs1\tA\tG\tG\tDOM\t900\t0.1\t0.1\t1\t0.01\n"
                         "1\t100\trs1\tA\tG\tG\tSEX\t900\t0.1\t0.1\t1\t1e-9\n"
                         "1\t200\trs2\tA\tG\tG\tDOM\t900\t0.1\t0.1\t1\t0.1\n"
                         "1\t200\trs2\tA\tG\tG\tSEX\t900\t0.1\t0.1\t1\t1e-8\n");
    // The first row's test is DOM, so P 0.01 and 0.1 are kept and drawn at 2 and 1, and the two
    // SEX rows are left out. The automatic reading draws all four rows, two at each position.
    QTest::newRow("PLINK 2, --dominant")
        << QStringList{"--format", "auto"} << glm << QList<double>{2, 1} << "" << 4;
    QTest::newRow("PLINK 2, the covariate named")
        << QStringList{"--columns", "#CHROM,POS,P", "--test", "SEX"} << glm << QList<double>{9, 8}
        << "" << 4;
    // Asking for a test where no TEST column exists is an error, not a request that is ignored;
    // drawing all rows would suggest that the filter had worked. The automatic reading of the same
    // file still gives its two points.
    QTest::newRow("--test on a file without a TEST column")
        << QStringList{"--test", "ADD"} << QByteArray("chr\tpos\tp\n1\t100\t0.5\n1\t200\t0.1\n")
        << QList<double>() << "The file has no TEST column to take the test \"ADD\" from" << 2;
    QTest::newRow("a file without a TEST column reads every row")
        << QStringList{"--format", "auto"}
        << QByteArray("#CHROM\tPOS\tID\tP\n1\t100\trs1\t0.01\n1\t200\trs2\t0.1\n")
        << QList<double>{2, 1} << "" << 2;
}

void TestFormats::rowsOfOneTest()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);
    QFETCH(QList<double>, values);
    QFETCH(QString, error);
    QFETCH(int, automatic);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty text selects the fixture file, so writeFile is not called for it. A table entry can
    // therefore not test an empty file.
    const QString path = text.isEmpty() ? fixture(QStringLiteral("plink19_covariates.assoc.linear"))
                                        : writeFile(dir, text);
    std::optional<RowFormat> format;
    QString why;
    const bool ok = formatFor(path, options, &format, &why);
    if (!error.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(why.contains(error), qPrintable(why));
    } else {
        QVERIFY2(ok, qPrintable(why));
        QVERIFY(format.has_value());
        const GenomeData genome = readGenome(path, &*format, {.threads = 1, .cuts = {}});
        QCOMPARE(genome.error, ReadError::None);
        QCOMPARE(rounded(genome.value), values);
        // The chromosome read keeps the same rows.
        const ChromosomeData one = readChromosome(path, QStringLiteral("1"), nullptr, &*format);
        // The rows of chromosome 1 come first in these files, so its values must be the beginning
        // of the genome-wide list. The comparison would hold trivially for an empty read, hence
        // the check after it.
        QCOMPARE(rounded(one.value), rounded(genome.value).mid(0, one.value.size()));
        QVERIFY(!one.value.isEmpty());
    }
    const GenomeData plain = readGenome(path, nullptr, {.threads = 1, .cuts = {}});
    // Turns the automatic result into one number: the count of points, or -1 for any error. It is
    // checked for the refused options too, since they have no bearing on the automatic reading.
    QCOMPARE(plain.error == ReadError::None ? int(plain.value.size()) : -1, automatic);
}

// A p-value written as a bound (RAREMETAL's "<4.94066e-324", R's "< 2.2e-16") is drawn at its
// bound when the columns are chosen, and counted with the first one's line; the automatic
// reading still refuses it as no number.
void TestFormats::boundsDrawnAtTheirValue_data()
{
    QTest::addColumn<QStringList>("options"); // none: the automatic reading
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<QList<double>>("values"); // -log10 P to six digits
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("line"); // of the first bound, or of the refused value
    QTest::addColumn<QString>("value");

    const QByteArray raremetal("##Method=SinglePoint\n#CHROM\tPOS\tPVALUE\n1\t100\t0.5\n"
                               "1\t200\t<4.94066e-324\n1\t300\t0.01\n1\t400\t<4.94066e-324\n"
                               "1\t500\t<4.94066e-324\n#Genomic Control is 1.01\n");
    // -log10(4.94066e-324) = 324 - log10(4.94066) = 324 - 0.693785 = 323.306
    QTest::newRow("RAREMETAL's smallest double")
        << QStringList{"--columns", "1,2,3"} << raremetal << ReadError::None
        << QList<double>{0.30103, 323.306, 2, 323.306, 323.306} << 3 << 4 << "<4.94066e-324";
    // -log10(2.2e-16) = 16 - log10(2.2) = 16 - 0.342423 = 15.6576
    QTest::newRow("R's < 2.2e-16, comma-separated")
        << QStringList{"--columns", "chr,pos,p", "--delimiter", "comma"}
        << QByteArray("chr,pos,p\n1,100,< 2.2e-16\n1,200,0.5\n") << ReadError::None
        << QList<double>{15.6576, 0.30103} << 1 << 2 << "< 2.2e-16";
    // 1e-400 is zero as a double, and its logarithm would be infinite. The expected height of 400
    // can only come from the exponent in the text.
    QTest::newRow("a bound below the range of double")
        << QStringList{"--columns", "chr,pos,p"}
        << QByteArray("chr\tpos\tp\n1\t100\t0.5\n1\t200\t<1e-400\n") << ReadError::None
        << QList<double>{0.30103, 400} << 1 << 3 << "<1e-400";
    // The first row's <0.5 is acceptable, the second's <2 is not, since 2 is no p-value. The '<'
    // does not exempt the number from the range, and the refused value keeps the sign in the
    // message.
    QTest::newRow("a bound that is no p-value")
        << QStringList{"--columns", "chr,pos,p"}
        << QByteArray("chr\tpos\tp\n1\t100\t<0.5\n1\t200\t<2\n") << ReadError::PValueOutOfRange
        << QList<double>() << 0 << 3 << "<2";
    QTest::newRow("a bound of no number")
        << QStringList{"--columns", "chr,pos,p"} << QByteArray("chr\tpos\tp\n1\t100\t<x\n")
        << ReadError::NonNumericPValue << QList<double>() << 0 << 0 << "";
    // On the -log10 scale a '<' would turn the meaning round, so it is not read as a bound at all
    // and the field counts as text that is no number.
    QTest::newRow("a bound in a -log10 P column is no number")
        << QStringList{"--columns", "chr,pos,p", "--neglog10"}
        << QByteArray("chr\tpos\tp\n1\t100\t<300\n") << ReadError::NonNumericPValue
        << QList<double>() << 0 << 0 << "";
    QTest::newRow("the automatic reading refuses a bound")
        << QStringList() << QByteArray("chr\tpos\tpval\n1\t100\t0.5\n1\t200\t<2.2e-16\n")
        << ReadError::NonNumericPValue << QList<double>() << 0 << 0 << "";
}

void TestFormats::boundsDrawnAtTheirValue()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);
    QFETCH(ReadError, error);
    QFETCH(QList<double>, values);
    QFETCH(int, count);
    QFETCH(int, line);
    QFETCH(QString, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    std::optional<RowFormat> format;
    QString why;
    QVERIFY2(formatFor(path, options, &format, &why), qPrintable(why));
    const RowFormat *given = format ? &*format : nullptr;
    const GenomeData genome = readGenome(path, given, {.threads = 1, .cuts = {}});
    const ChromosomeData chromosome = readChromosome(path, QStringLiteral("1"), nullptr, given);
    QCOMPARE(genome.error, error);
    QCOMPARE(chromosome.error, error);
    if (error != ReadError::None) {
        QCOMPARE(genome.refusal.line, qint64(line));
        QCOMPARE(genome.refusal.value, value);
        // A refused file reports no bounds, even when one was read before the refusal: in the
        // entry with <0.5 and <2 the first is not counted.
        QCOMPARE(genome.bounds.count, qint64(0));
        return;
    }
    QCOMPARE(rounded(genome.value), values);
    QCOMPARE(rounded(chromosome.value), values);
    // Both reads are held to the same count, line and value, which works because the rows of these
    // files are all on chromosome 1. The line is that of the file for the chromosome read too.
    for (const BoundValues &b : {genome.bounds, chromosome.bounds}) {
        QCOMPARE(b.count, qint64(count));
        QCOMPARE(b.line, qint64(line));
        QCOMPARE(b.value, value);
    }
    QCOMPARE(boundValuesNote(genome.bounds),
             count == 1 ? QStringLiteral("1 p-value written as a bound (first on line %1: %2) is "
                                         "drawn at its bound")
                              .arg(line)
                              .arg(value.trimmed())
                        : QStringLiteral("%1 p-values written as bounds (first on line %2: %3) "
                                         "are drawn at their bound")
                              .arg(count)
                              .arg(line)
                              .arg(value));
}

// The stretches read on two threads add up their bounds; the first is the first in the file.
void TestFormats::boundsCountedInStretches()
{
    QByteArray text("chr\tpos\tpval\n");
    QList<qint64> lineStarts;
    for (int i = 0; i < 3000; ++i) {
        lineStarts.append(text.size());
        // The remainder is 699 for the indices 699, 1399, 2099 and 2799, which gives four bounds
        // spread over the three chromosomes: one in the first, one in the second and two in the
        // third.
        const char *p = i % 700 == 699 ? "<1e-30" : "0.25";
        text += QByteArray::number(1 + i / 1000) + '\t' + QByteArray::number(100 * (i + 1)) + '\t' +
                p + '\n';
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    std::optional<RowFormat> format;
    QString why;
    QVERIFY2(formatFor(path, {"--columns", "chr,pos,pval"}, &format, &why), qPrintable(why));
    // Rows 700, 1400, 2100 and 2800 (i = 699, ...): the first is line 701.
    const QList<QList<qint64>> cuts{
        {}, {lineStarts[1000]}, {lineStarts[699] + 2, lineStarts[2000]}, {lineStarts[1500]}};
    // The cut at lineStarts[699] + 2 falls inside the first bound's row, which must be counted
    // once: 5 would mean both stretches read it, 3 that neither did. A cut list with two offsets
    // gives more stretches than there are threads.
    for (const QList<qint64> &at : cuts) {
        const GenomeData genome = readGenome(path, &*format, {.threads = 2, .cuts = at});
        QCOMPARE(genome.error, ReadError::None);
        QCOMPARE(genome.value.size(), 3000);
        QCOMPARE(genome.value.at(699), 30.0);
        QCOMPARE(genome.bounds.count, qint64(4));
        QCOMPARE(genome.bounds.line, qint64(701));
        QCOMPARE(genome.bounds.value, QStringLiteral("<1e-30"));
    }
    const ChromosomeData three = readChromosome(path, QStringLiteral("3"), nullptr, &*format);
    QCOMPARE(three.bounds.count, qint64(2));
    QCOMPARE(three.bounds.line, qint64(2101));
}

// A refused row is found again after the read: the command line's message names its line and
// shows its start; the window's message (readErrorMessage) stays as it was. The automatic
// reading and chosen columns alike; lines counted with the header, comments and empty lines.
void TestFormats::refusedRowNamedByLine_data()
{
    QTest::addColumn<QStringList>("options"); // none: the automatic reading
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ReadError>("error");
    // The whole report is compared, not a part of it: the error's general message followed by the
    // line number and the start of the row in quotes. Tabs in the row are shown as a backslash and
    // t, so the C++ strings need a doubled backslash.
    QTest::addColumn<QString>("report");

    const QByteArray head("chr\tpos\tpval\n");
    QTest::newRow("automatic: no number")
        << QStringList() << head + "1\t100\t0.5\n1\t200\tabc\n"
        << ReadError::NonNumericPValue
        << "Non-numeric p-value detected! (line 3: \"1\\t200\\tabc\")";
    QTest::newRow("automatic: a position after an empty line")
        << QStringList() << head + "1\t100\t0.5\n\n1\t2x0\t0.1\n"
        << ReadError::NonIntegerPosition
        << "Non-integer position value detected! (line 4: \"1\\t2x0\\t0.1\")";
    QTest::newRow("automatic: too few fields")
        << QStringList() << head + "1\t100\t0.5\n1\t200\n"
        << ReadError::RowTooShort << "Data row has too few columns! (line 3: \"1\\t200\")";
    // The carriage return must not appear in the quoted row, and a quote inside the row is escaped
    // so that the end of the quotation stays clear.
    QTest::newRow("automatic: Windows line ends")
        << QStringList() << QByteArray("chr\tpos\tpval\r\n1\t100\t0.5\r\n1\t200\tx\"y\r\n")
        << ReadError::NonNumericPValue
        << "Non-numeric p-value detected! (line 3: \"1\\t200\\tx\\\"y\")";
    // "1", tab, "300", tab make 6 characters, and 34 times z brings them to 40, where the row is
    // cut and "..." added. The limit counts characters of the row itself: each tab is one, though
    // it is shown as two.
    const QByteArray longRow = "1\t300\t" + QByteArray(100, 'z') + "\tend";
    QTest::newRow("a long line cut") << QStringList() << head + "1\t100\t0.5\n" + longRow + "\n"
                                     << ReadError::NonNumericPValue
                                     << "Non-numeric p-value detected! (line 3: \"1\\t300\\t" +
                                            QString(34, QLatin1Char('z')) + "...\")";
    // The lines are the meta line, the header, a row, the note, a row with a missing value and
    // then the refused row, so the number is 6. The row with NA is skipped as data but counts as a
    // line.
    QTest::newRow("chosen columns: comments counted")
        << QStringList{"--columns", "chr,pos,pval"}
        << "##meta\n" + head + "1\t100\t0.5\n# note\n1\t200\tNA\n1\t300\tx\n"
        << ReadError::NonNumericPValue << "Non-numeric p-value detected! (line 6: \"1\\t300\\tx\")";
    QTest::newRow("chosen columns: a label beyond ASCII")
        << QStringList{"--columns", "chr,pos,pval"}
        << head + "1\t100\t0.5\n\xc3\x84\t200\t1\t\n\xc3\x84\t300\n"
        << ReadError::RowTooShort
        << QString::fromUtf8("Data row has too few columns! (line 4: \"\xc3\x84\\t300\")");
    // A refused value names its line and value already.
    QTest::newRow("a value out of range keeps its message")
        << QStringList{"--columns", "chr,pos,pval"} << head + "1\t100\t0.5\n1\t200\t3\n"
        << ReadError::PValueOutOfRange
        << "Line 3: P value 3 is not in (0, 1]: is this a -log10 P column (--neglog10), or "
           "another column?";
}

void TestFormats::refusedRowNamedByLine()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);
    QFETCH(ReadError, error);
    QFETCH(QString, report);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    std::optional<RowFormat> format;
    QString why;
    QVERIFY2(formatFor(path, options, &format, &why), qPrintable(why));
    const RowFormat *given = format ? &*format : nullptr;
    const GenomeData genome = readGenome(path, given, {.threads = 1, .cuts = {}});
    QCOMPARE(genome.error, error);
    // The report has to find the line by itself, since these errors carry no line of their own:
    // checkedValues expects 0 for text that is no number. The file must therefore still exist when
    // the report is made.
    QCOMPARE(readErrorReport(genome), report);
    // The window's line is the one it always was.
    if (error != ReadError::PValueOutOfRange)
        QCOMPARE(readErrorMessage(genome), readErrorMessage(error));
    // The chromosome read of the refused row's label names the same line.
    const QString label = error == ReadError::RowTooShort && !options.isEmpty()
                              ? QString::fromUtf8("\xc3\x84")
                              : QStringLiteral("1");
    // The label has to be that of the refused row, or the chromosome read would pass over it and
    // report no error. The one entry with chosen columns and a short row uses the label beyond
    // ASCII; the others use 1.
    const ChromosomeData chromosome = readChromosome(path, label, nullptr, given);
    QCOMPARE(chromosome.error, error);
    QCOMPARE(readErrorReport(chromosome), report);
}

// The genome-wide read of a large file reads stretches on two threads: the row named is the
// first refused in the file, wherever the stretches are cut.
void TestFormats::refusedRowFoundInStretches()
{
    QList<qint64> lineStarts;
    const QByteArray text = stretchesFixture("abc", "def", &lineStarts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, text);
    const QList<QList<qint64>> cuts{
        {}, {lineStarts[1000]}, {lineStarts[1999] + 3}, {lineStarts[2200], lineStarts[2600]}};
    for (const QList<qint64> &at : cuts) {
        // Null means the automatic reading, so this covers the path without a format, while
        // checkedValuesInStretches covers the one with chosen columns.
        const GenomeData genome = readGenome(path, nullptr, {.threads = 2, .cuts = at});
        QCOMPARE(genome.error, ReadError::NonNumericPValue);
        QCOMPARE(readErrorReport(genome),
                 QStringLiteral("Non-numeric p-value detected! (line 2001: \"2\\t200000\\tabc\")"));
    }
}

// Gives the program a main with a QCoreApplication and no GUI, so the tests can run without a
// display. The moc file has to be included after it because the class with Q_OBJECT is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
