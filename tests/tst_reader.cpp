// Tests of the data reader: the file format and its refusals on small fixtures, the
// chromosome read, byte-level details (line ends, byte-order marks, undecodable bytes), the
// p-values beyond the range of double, rows with too few fields, the start of the chromosome
// read at a recorded offset, and a comparison with the plain reference reader on thousands of
// generated files, each also gzipped and bgzipped.

#include "compress.h"
#include "decimaltext.h"
#include "filemaker.h"
#include "gwasreader.h"
#include "minuslog10.h"
#include "referencereader.h"
#include "resultcompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gnu/libc-version.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvel;
using reference::difference;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(QUORVEL_TEST_DATA "/reader/") + name;
}

// File times are taken from a clock that ticks every few milliseconds: wait for a tick, so that
// a rewrite right after a write gets another status-change time, as it does for a user.
// A read with row labels against the read of the run table: the same rows, each labelled with
// its run's tag, the labels in the order the file first gives them. Empty when they agree.
QString rowLabelsDifference(GenomeData labelled, const GenomeData &runs)
{
    if (labelled.error != runs.error)
        return QStringLiteral("errors %1 and %2").arg(int(labelled.error)).arg(int(runs.error));
    if (labelled.value != runs.value || labelled.filePos != runs.filePos)
        return QStringLiteral("values or positions differ");
    if (labelled.bounds.count != runs.bounds.count)
        return QStringLiteral("bound counts differ");
    if (!labelled.pos.isEmpty() || !labelled.runs.tag.isEmpty())
        return QStringLiteral("x or runs given");
    if (labelled.rowLabel.size() != labelled.value.size())
        return QStringLiteral("%1 row labels for %2 rows")
            .arg(labelled.rowLabel.size())
            .arg(labelled.value.size());
    QStringList firstMet;
    for (qsizetype r = 0; r < runs.runs.tag.size(); ++r) {
        const QString &tag = runs.runs.tag[r];
        if (!firstMet.contains(tag))
            firstMet.append(tag);
        for (int i = runs.runs.startIndex[r]; i <= runs.runs.endIndex[r]; ++i) {
            const int k = labelled.rowLabel[i];
            if (k < 0 || k >= labelled.labels.size() || labelled.labels[k] != tag)
                return QStringLiteral("row %1: label %2, run tag %3")
                    .arg(i)
                    .arg(k >= 0 && k < labelled.labels.size() ? labelled.labels[k]
                                                              : QString::number(k))
                    .arg(tag);
        }
    }
    // Labels of rows passed over (an NA p-value) may be among them.
    qsizetype next = 0;
    for (const QString &label : labelled.labels)
        next += next < firstMet.size() && label == firstMet[next];
    if (next != firstMet.size() || labelled.labels.removeDuplicates() != 0)
        return QStringLiteral("labels [%1] vs [%2]")
            .arg(labelled.labels.join(QLatin1Char('|')), firstMet.join(QLatin1Char('|')));
    return QString();
}

void waitForTimestampTick()
{
    QTest::qSleep(20);
}

} // namespace

class TestReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void theExample();
    void genome_data();
    void genome();
    void chromosome_data();
    void chromosome();
    void messages();
    void notRegularFilesAreRefused_data();
    void notRegularFilesAreRefused();

    void bytes_data();
    void bytes();
    void longLines_data();
    void longLines();
    void detectedRowFormat_data();
    void detectedRowFormat();
    void chosenRowFormat();
    void columnSearch_data();
    void columnSearch();

    void pValueFromText_data();
    void pValueFromText();
    void pValuesBeyondDouble_data();
    void pValuesBeyondDouble();
    void numberForms_data();
    void numberForms();
    void minusLog10InBatches_data();
    void minusLog10InBatches();
    void shortRows_data();
    void shortRows();

    void offsetsMarkFirstSplitRow();
    void chromosomeFromOffset_data();
    void chromosomeFromOffset();
    void offsetSkipsEarlierRows();
    void changedFileIsReadFromTop_data();
    void changedFileIsReadFromTop();
    void labelsBeyondTheOffsetTable();
    void labelsComingBack_data();
    void labelsComingBack();

    void referenceBeyondDouble_data();
    void referenceBeyondDouble();
    void sameAsReference();
    void longFileSameAsReference();

    void stretchesSameAsOnePart();
    void rowLabels_data();
    void rowLabels();
    void stretchSeams_data();
    void stretchSeams();
    void compressedSameAsPlain();
    void damagedCompressedFiles_data();
    void damagedCompressedFiles();

private:
    QString write(const QByteArray &bytes);
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestReader::write(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("f%1.txt").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The worked example: rows 1 to 5 give stored positions 10, -, 30, 5, 15 and x = 1, 21
// (30 - 10 + 0 + 1), 22 (new run: previous 21 + 1) and 32 (15 - 5 + 21 + 1).
void TestReader::theExample()
{
    const GenomeData data = readGenome(fixture(QStringLiteral("example.txt")));
    QCOMPARE(data.error, ReadError::None);
    QCOMPARE(data.pos, QList<int>({1, 21, 22, 32}));
    QCOMPARE(data.value, QList<double>({2, 1, 8, 3}));
    QCOMPARE(data.runs.tag, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(data.runs.startIndex, QVector<int>({0, 2}));
    QCOMPARE(data.runs.endIndex, QVector<int>({1, 3}));
    QCOMPARE(data.runs.startValue, QVector<int>({1, 22}));
    QCOMPARE(data.runs.endValue, QVector<int>({21, 32}));
    QCOMPARE(data.runs.colorValue, QVector<int>({255, 50}));
    const QString diff = difference(data, reference::readGenome(fixture("example.txt")));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestReader::genome_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QVector<int>>("colours");
    QTest::addColumn<QList<double>>("values"); // checked when given

    auto add = [](const char *name, const char *file, ReadError error, QList<int> pos = {},
                  QStringList tags = {}, QVector<int> colours = {}, QList<double> values = {}) {
        QTest::newRow(name) << QString::fromLatin1(file) << error << pos << tags << colours
                            << values;
    };
    const QStringList one{QStringLiteral("1")};

    add("no header, space-delimited", "no_header_space.txt", ReadError::None, {1, 21, 22},
        {"1", "2"}, {255, 50}, {2, 1, 8});
    add("label X in the first row makes a header", "first_row_label_x.txt",
        ReadError::IncorrectColumns);
    add("trailing tab makes the first line a header", "first_line_trailing_tab.txt",
        ReadError::IncorrectColumns);
    // "1  2000 0.1": fields 1, "", 2000, 0.1; the p-value column holds 2000, the position "".
    add("two spaces shift the columns", "double_space.txt", ReadError::NonIntegerPosition);
    add("comma file whose header holds spaces is split at spaces", "comma_file_space_header.csv",
        ReadError::RowTooShort);
    add("CHR BP P has no position column", "chr_bp_p.txt", ReadError::IncorrectColumns);
    add("rsid is the leftmost id column", "rsid_chr_pos_pval.txt", ReadError::None, {1, 2, 3},
        {"rs1", "rs2", "rs3"}, {255, 50, 255});
    add("extra columns and long names", "header_extra_columns.txt", ReadError::None, {1, 2}, one,
        {255});
    add("columns in another order", "columns_reordered.csv", ReadError::None, {1, 2}, one, {255});
    add("na is not NA", "na_lowercase.txt", ReadError::NonNumericPValue);
    add("zero p-value skips the row before its position is read", "zero_pvalue_skips_position.txt",
        ReadError::None, {1, 3}, one, {255});
    add("position 12.5", "position_12.5.txt", ReadError::NonIntegerPosition);
    add("labels 1 2 1 make three runs", "labels_1_2_1.txt", ReadError::None, {1, 2, 3, 4, 5, 6},
        {"1", "2", "1"}, {255, 50, 255});
    add("skipped rows of another label do not cut a run", "na_rows_between.txt", ReadError::None,
        {1, 2, 3}, one, {255});
    add("labels compare case and all", "label_case.txt", ReadError::None, {1, 2, 3, 4},
        {"1", "01", "X", "x"}, {255, 50, 255, 50});
    add("empty file", "empty.txt", ReadError::TooFewRowsGenome);
    add("header only", "header_only.txt", ReadError::TooFewRowsGenome);
    add("all rows skipped", "all_rows_skipped.txt", ReadError::TooFewRowsGenome);
    // Refused, with the row kept for the command line, which draws it: -log10(0.5) = 0.30103.
    add("single accepted row", "single_row.txt", ReadError::TooFewRowsGenome, {1}, one, {255},
        {0.30102999566398120});
    add("empty lines are ignored", "blank_lines.txt", ReadError::None, {1, 2}, one, {255});
    add("empty first line", "empty_first_line.txt", ReadError::UnknownDelimiter);
    add("a line of tabs is split", "tabs_only_line.txt", ReadError::NonNumericPValue);
    add("no delimiter", "no_delimiter.txt", ReadError::UnknownDelimiter);
    add("two columns", "two_columns.txt", ReadError::TooFewColumns);
    add("missing file", "no_such_file.txt", ReadError::CannotOpen);
    // p = 10 is taken as it is: its value is -1.
    add("p-value above 1", "pvalue_above_one.txt", ReadError::None, {1, 2}, one, {255}, {-1, 0});
    // Stored 50, 10 | 30: x = 1, 10 - 50 + 0 + 1 = -39 | -39 + 1 = -38.
    add("positions out of order", "unsorted_positions.txt", ReadError::None, {1, -39, -38},
        {"1", "2"}, {255, 50});
    // 199, 99, -150, 250 are stored as 1, 0, -1, 2.
    add("division truncates toward zero", "position_truncation.txt", ReadError::None, {1, 0, -1, 2},
        one, {255});
    add("first error in file order wins", "first_error_wins.txt", ReadError::NonIntegerPosition);
    // Positions "+300", " 700", "900 ": 3, 7, 9; p-values " 0.5", "+3", "nan", "inf", "1e-5".
    add("white space, signs, nan and inf as Qt reads them", "qt_number_forms.txt", ReadError::None,
        {1, 5, 7, 8, 9}, one, {255},
        {0.30102999566398120, -0.47712125471966244, std::nan(""), -HUGE_VAL, 5});
    add("a bad p-value in any chromosome refuses the file", "other_chromosome_bad_pvalue.txt",
        ReadError::NonNumericPValue);
}

// Every fixture against its expected points and runs, and against the reference reader for
// everything else (values, run indexes and extents).
void TestReader::genome()
{
    QFETCH(QString, file);
    QFETCH(ReadError, error);
    QFETCH(QList<int>, pos);
    QFETCH(QStringList, tags);
    QFETCH(QVector<int>, colours);
    QFETCH(QList<double>, values);

    const GenomeData data = readGenome(fixture(file));
    QCOMPARE(data.error, error);
    QCOMPARE(data.pos, pos);
    QCOMPARE(data.runs.tag, tags);
    QCOMPARE(data.runs.colorValue, colours);
    QCOMPARE(data.value.size(), pos.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double v = data.value.value(i);
        const bool same = std::isnan(values[i])   ? std::isnan(v)
                          : std::isinf(values[i]) ? v == values[i]
                                                  : std::fabs(v - values[i]) < 1e-12;
        QVERIFY2(same, qPrintable(QStringLiteral("value %1: %2").arg(i).arg(v, 0, 'g', 17)));
    }
    const QString diff = difference(data, reference::readGenome(fixture(file)));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestReader::chromosome_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("label");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QList<double>>("value");

    auto add = [](const char *name, const char *file, const char *label, ReadError error,
                  QList<int> pos = {}, QList<double> value = {}) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(label) << error
                            << pos << value;
    };
    add("example, chromosome 2", "example.txt", "2", ReadError::None, {500, 1500}, {8, 3});
    add("example, chromosome 1: NA row skipped", "example.txt", "1", ReadError::None, {1000, 3000},
        {2, 1});
    add("one accepted row, kept", "single_row_chromosome.txt", "2", ReadError::TooFewRowsChromosome,
        {300}, {1});
    add("labels 1 2 1: the first block", "labels_1_2_1.txt", "1", ReadError::None, {100, 200},
        {1, 1});
    add("a skipped row of another label ends the block", "na_rows_between.txt", "1",
        ReadError::None, {100, 200}, {1, 1});
    add("bad p-value of another chromosome is not seen", "other_chromosome_bad_pvalue.txt", "1",
        ReadError::None, {100, 200}, {1, 1});
    add("bad p-value in the block", "other_chromosome_bad_pvalue.txt", "2",
        ReadError::NonNumericPValue);
    add("short row before the block", "short_row_before_block.txt", "2", ReadError::RowTooShort);
    add("short row right after the block", "short_row_after_block.txt", "1",
        ReadError::RowTooShort);
    add("label not in the file", "example.txt", "7", ReadError::TooFewRowsChromosome);
    add("format error", "chr_bp_p.txt", "1", ReadError::IncorrectColumns);
    add("missing file", "no_such_file.txt", "1", ReadError::CannotOpen);
}

void TestReader::chromosome()
{
    QFETCH(QString, file);
    QFETCH(QString, label);
    QFETCH(ReadError, error);
    QFETCH(QList<int>, pos);
    QFETCH(QList<double>, value);

    const ChromosomeData data = readChromosome(fixture(file), label);
    QCOMPARE(data.error, error);
    QCOMPARE(data.pos, pos);
    QCOMPARE(data.value, value);
    const QString diff = difference(data, reference::readChromosome(fixture(file), label));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // The same through the offsets of a whole read, where the whole read succeeds.
    const GenomeData genome = readGenome(fixture(file));
    if (genome.error == ReadError::None) {
        const QString viaOffsets =
            difference(readChromosome(fixture(file), label, &genome.offsets), data);
        QVERIFY2(viaOffsets.isEmpty(), qPrintable(viaOffsets));
    }
}

void TestReader::messages()
{
    const QList<QPair<ReadError, const char *>> expected = {
        {ReadError::CannotOpen, "Cannot open data file!"},
        {ReadError::UnknownDelimiter, "Unknown data file delimiter!"},
        {ReadError::TooFewColumns, "Data file contains < 3 columns!"},
        {ReadError::IncorrectColumns, "Incorrect data columns!"},
        {ReadError::NonNumericPValue, "Non-numeric p-value detected!"},
        {ReadError::NonIntegerPosition, "Non-integer position value detected!"},
        {ReadError::RowTooShort, "Data row has too few columns!"},
        {ReadError::TooFewRowsGenome, "Illegal data range in getManhattan0!"},
        {ReadError::TooFewRowsChromosome, "Illegal data range in getManhattan!"},
    };
    for (const auto &[error, message] : expected) {
        QCOMPARE(readErrorMessage(error), QString::fromLatin1(message));
        const bool beforeRows =
            error == ReadError::CannotOpen || error == ReadError::UnknownDelimiter ||
            error == ReadError::TooFewColumns || error == ReadError::IncorrectColumns;
        QCOMPARE(isFormatError(error), beforeRows);
    }
}

// Line ends, byte-order marks and bytes that are not valid UTF-8, read as a QTextStream on a
// file opened in text mode reads them.
// A FIFO would block the open until a writer comes, and /dev/zero never ends: every path that
// is not a regular file is refused at once, as a file that cannot be opened. The test run's
// function timeout (QTEST_FUNCTION_TIMEOUT) turns a hang into a failure.
void TestReader::notRegularFilesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("symlink to a fifo") << QStringLiteral("fifo link");
    QTest::newRow("symlink to /dev/zero") << QStringLiteral("zero link");
    QTest::newRow("/dev/null") << QStringLiteral("null");
    QTest::newRow("socket") << QStringLiteral("socket");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestReader::notRegularFilesAreRefused()
{
    QFETCH(QString, kind);

    const QString fifo = m_dir.filePath(QStringLiteral("pipe%1.txt").arg(++m_files));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString path;
    int socketFd = -1;
    if (kind == QLatin1String("fifo")) {
        path = fifo;
    } else if (kind == QLatin1String("fifo link")) {
        path = m_dir.filePath(QStringLiteral("link%1.txt").arg(++m_files));
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("zero link")) {
        path = m_dir.filePath(QStringLiteral("zero%1.txt").arg(++m_files));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("null")) {
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("socket")) {
        path = m_dir.filePath(QStringLiteral("s%1.txt").arg(++m_files));
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socketFd >= 0);
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else {
        path = m_dir.filePath(QStringLiteral("folder%1.txt").arg(++m_files));
        QVERIFY(QDir().mkdir(path));
    }

    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, ReadError::CannotOpen);
    QCOMPARE(readErrorMessage(genome.error), QStringLiteral("Cannot open data file!"));
    QVERIFY(genome.pos.isEmpty());
    QCOMPARE(readChromosome(path, QStringLiteral("1")).error, ReadError::CannotOpen);
    // With offsets at hand, too: the chromosome read checks the file before it seeks.
    LabelOffsets offsets;
    offsets.stamp = fileStamp(path);
    offsets.firstRow.insert(QStringLiteral("1"), 14);
    QCOMPARE(readChromosome(path, QStringLiteral("1"), &offsets).error, ReadError::CannotOpen);
    if (socketFd >= 0)
        ::close(socketFd);
}

void TestReader::bytes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QList<int>>("pos");

    const QByteArray header = "chr\tpos\tpval\n";
    const QStringList one{QStringLiteral("1")};
    auto add = [](const char *name, const QByteArray &content, ReadError error,
                  QStringList tags = {},
                  QList<int> pos = {}) { QTest::newRow(name) << content << error << tags << pos; };
    add("CR LF", "chr\tpos\tpval\r\n1\t100\t0.5\r\n1\t200\t0.5\r\n", ReadError::None, one, {1, 2});
    add("every CR is dropped", header + "1\t1\r00\t0.5\r\n1\t200\r\r\t0.5\n", ReadError::None, one,
        {1, 2});
    add("line of one CR is empty", header + "1\t100\t0.5\n\r\n1\t200\t0.5\n", ReadError::None, one,
        {1, 2});
    add("file of one CR", "\r", ReadError::UnknownDelimiter);
    add("byte-order mark before a header", "\xEF\xBB\xBF" + header + "1\t100\t0.5\n1\t200\t0.5\n",
        ReadError::None, one, {1, 2});
    add("byte-order mark before a data row",
        "\xEF\xBB\xBF"
        "1\t100\t0.5\n1\t200\t0.5\n",
        ReadError::None, one, {1, 2});
    add("file of a byte-order mark", "\xEF\xBB\xBF", ReadError::UnknownDelimiter);
    add("second byte-order mark is text",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "1\t100\t0.5\n1\t200\t0.5\n",
        ReadError::IncorrectColumns);
    add("byte-order mark after a CR is text",
        "\r\xEF\xBB\xBF"
        "1\t100\t0.5\n1\t200\t0.5\n",
        ReadError::IncorrectColumns);
    add("byte-order mark inside the file is text",
        header + "1\t100\t0.5\n\xEF\xBB\xBF"
                 "1\t200\t0.5\n",
        ReadError::None, {"1", QStringLiteral("\uFEFF1")}, {1, 2});
    add("UTF-8 label", header + "\xE2\x82\xAC\t100\t0.5\n\xE2\x82\xAC\t200\t0.5\n", ReadError::None,
        {QStringLiteral("\u20AC")}, {1, 2});
    add("undecodable bytes read as the same label",
        header + "\xFF\t100\t0.5\n\xFE\t200\t0.5\n\xE2\x82\t300\t0.5\n", ReadError::None,
        {QStringLiteral("\uFFFD"), QStringLiteral("\uFFFD\uFFFD")}, {1, 2, 3});
    add("CR inside a UTF-8 sequence breaks it",
        header + "\xE2\x82\xAC\t100\t0.5\n\xE2\x82\r\xAC\t200\t0.5\n", ReadError::None,
        {QStringLiteral("\u20AC"), QStringLiteral("\uFFFD\uFFFD\uFFFD")}, {1, 2});
    add("no-break space around a p-value",
        header + "1\t100\t\xC2\xA0"
                 "0.5\n1\t200\t0.5\xC2\xA0\n",
        ReadError::None, one, {1, 2});
    add("no-break space before a position",
        header + "1\t\xC2\xA0"
                 "100\t0.5\n",
        ReadError::NonIntegerPosition);
    add("NUL after a position", header + QByteArray("1\t100\0", 6) + "\t0.5\n1\t200\t0.5\n",
        ReadError::None, one, {1, 2});
    add("NUL after a p-value", header + QByteArray("1\t100\t0.5\0\n", 11),
        ReadError::NonNumericPValue);
    add("no final line end", header + "1\t100\t0.5\n1\t200\t0.5", ReadError::None, one, {1, 2});
    add("cut inside the last row", header + "1\t100\t0.5\n1\t200\t0.5\n1\t30",
        ReadError::RowTooShort);
    add("cut inside the last p-value", header + "1\t100\t0.5\n1\t200\t0.5\n1\t300\t0.2",
        ReadError::None, one, {1, 2, 3});
    add("cut to a zero p-value", header + "1\t100\t0.5\n1\t200\t0.5\n1\t300\t0.", ReadError::None,
        one, {1, 2});
    add("unfinished sequence at the end is dropped", header + "1\t100\t0.5\n1\t200\t0.5\xE2\x82",
        ReadError::None, one, {1, 2});
    add("unfinished sequence before a line end is not",
        header + "1\t100\t0.5\n1\t200\t0.5\xE2\x82\n", ReadError::NonNumericPValue);

    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide = utf16(QStringLiteral("chr\tpos\tpval\r\n1\t100\t0.5\r\n2\t200\t0.5\n"));
    add("UTF-16 with byte-order mark", wide, ReadError::None, {"1", "2"}, {1, 2});

    // A line longer than the reader's block.
    const QByteArray longField(3 << 20, 'a');
    add("line longer than a block",
        header + longField + "\t100\t0.5\n" + longField + "\t200\t0.5\n", ReadError::None,
        {QString::fromLatin1(longField)}, {1, 2});
}

void TestReader::bytes()
{
    QFETCH(QByteArray, content);
    QFETCH(ReadError, error);
    QFETCH(QStringList, tags);
    QFETCH(QList<int>, pos);

    const QString path = write(content);
    const GenomeData data = readGenome(path);
    QCOMPARE(data.error, error);
    QCOMPARE(data.runs.tag, tags);
    QCOMPARE(data.pos, pos);
    QString diff = difference(data, reference::readGenome(path));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    for (const QString &tag : tags) {
        diff = difference(readChromosome(path, tag, &data.offsets),
                          reference::readChromosome(path, tag));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

// The three column searches on header lines; the rows are "1 2 3 4" with distinct numbers, so
// the points show which columns were taken.
// Lines far longer than the read's block: the same answers as the plain reading, and the
// same messages. (The memory these take is printed by bench_reader --hostile.)
void TestReader::longLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ReadError>("error");

    const QByteArray ones = QByteArray("1\t").repeated(1 << 20);
    const QByteArray as(3 << 20, 'a');
    QTest::newRow("first line of 2 MiB of 1 and tab")
        << "chr\t" + ones + "\n1\t100\t0.5\n1\t200\t0.5\n"
        << ReadError::IncorrectColumns;
    QTest::newRow("header-less first line of 2 MiB") << ones + "0.5\n1\t200\t0.5\n"
                                                     << ReadError::None;
    QTest::newRow("header found at the start of a 2 MiB line")
        << "chr\tpos\tpval\t" + ones + "\n1\t100\t0.5\n1\t200\t0.5\n"
        << ReadError::None;
    QTest::newRow("3 MiB row with a byte beyond ASCII in an extra column")
        << "chr\tpos\tpval\tnote\n1\t100\t0.5\t" + as + "\xE9\n1\t200\t0.5\tx\n"
        << ReadError::None;
    QTest::newRow("3 MiB label with a byte beyond ASCII")
        << "chr\tpos\tpval\n\xE9" + as + "\t100\t0.5\n1\t200\t0.5\n1\t300\t0.5\n"
        << ReadError::None;
    QTest::newRow("3 MiB p-value field with a byte beyond ASCII")
        << "chr\tpos\tpval\n1\t100\t0.5" + as + "\xE9\n1\t200\t0.5\n"
        << ReadError::NonNumericPValue;
    QTest::newRow("p-value of 300 zeros and a 5")
        << "chr\tpos\tpval\n1\t100\t0." + QByteArray(300, '0') + "5\n1\t200\t0.5\n"
        << ReadError::None;
    // Qt's integer reading stops at the first NUL byte; its double reading does not.
    QTest::newRow("long position with NUL bytes, then digits")
        << "chr\tpos\tpval\n1\t1" + QByteArray(100, '\0') + "9\t0.5\n1\t200\t0.5\n"
        << ReadError::None;
    QTest::newRow("long p-value with NUL bytes, then letters")
        << "chr\tpos\tpval\n1\t100\t0.5" + QByteArray(100, '\0') + "x\n1\t200\t0.5\n"
        << ReadError::NonNumericPValue;
    QTest::newRow("3 MiB position of zeros among spaces")
        << "chr\tpos\tpval\n1\t  " + QByteArray(3 << 20, '0') + "7 \t0.5\n1\t200\t0.5\n"
        << ReadError::None;
    QTest::newRow("3 MiB position too large")
        << "chr\tpos\tpval\n1\t" + QByteArray(3 << 20, '0') + "2147483648\t0.5\n1\t2\t0.5\n"
        << ReadError::NonIntegerPosition;
    QByteArray crOnly = "chr\tpos\tpval\r";
    for (int i = 0; i < 100000; ++i)
        crOnly += "1\t" + QByteArray::number(i * 100) + "\t0.5\r";
    QTest::newRow("CR-only line ends") << crOnly << ReadError::TooFewRowsGenome;
    QTest::newRow("broken sequence before a delimiter")
        << QByteArray("chr\tpos\tpval\n1\xE2\x82\t100\t0.5\n1\xE2\x82\t200\t0.5\n")
        << ReadError::None;
    QTest::newRow("CR inside a broken sequence")
        << QByteArray("chr\tpos\tpval\n\xC3\r\xA9\t100\t0.5\n\xC3\xA9\t200\t0.5\n"
                      "\xC3\xA9\t300\t0.5\n")
        << ReadError::None;
    QTest::newRow("CR in an ASCII field of a row beyond ASCII")
        << QByteArray("chr\tpos\tpval\n\xC3\xA9\t1\r00\t0.5\n\xC3\xA9\t200\t0.5\r\n")
        << ReadError::None;
    QTest::newRow("unfinished sequence at the end of the file")
        << QByteArray("chr\tpos\tpval\n1\t100\t0.5\n1\t200\t0.25\xE2\x82") << ReadError::None;
    QTest::newRow("unfinished sequence before the last line end")
        << QByteArray("chr\tpos\tpval\n1\t100\t0.5\n1\t200\t0.25\xE2\x82\n")
        << ReadError::NonNumericPValue;
    QTest::newRow("last line only an unfinished sequence")
        << QByteArray("chr\tpos\tpval\n1\t100\t0.5\n1\t200\t0.25\n\r\xE2\x82") << ReadError::None;
}

void TestReader::longLines()
{
    QFETCH(QByteArray, content);
    QFETCH(ReadError, error);

    const QString path = write(content);
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, error);
    QString diff = difference(genome, reference::readGenome(path));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (genome.error != ReadError::None)
        return;
    for (const QString &label : genome.runs.tag) {
        diff = difference(readChromosome(path, label, &genome.offsets),
                          reference::readChromosome(path, label));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

void TestReader::detectedRowFormat_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QList<int>>("columns"); // chromosome, position, p-value, from 0

    QTest::newRow("plain header") << QByteArray("chr\tpos\tpval\n") << '\t' << true
                                  << QList<int>{0, 1, 2};
    QTest::newRow("rsid taken for the chromosome")
        << QByteArray("rsid chr pos pval\n") << ' ' << true << QList<int>{0, 2, 3};
    QTest::newRow("P alone, comma")
        << QByteArray("BP_POS,P,Chromosome\n") << ',' << true << QList<int>{2, 0, 1};
    QTest::newRow("no header") << QByteArray("1\t100\t0.5\n") << '\t' << false
                               << QList<int>{0, 1, 2};
    QTest::newRow("header beyond ASCII")
        << QByteArray("Chr\xC3\xB6m\tPos\xC3\xADtion\tp-val\xC3\xBC\n") << '\t' << true
        << QList<int>{0, 1, 2};
    // Numbers longer than the fields read without Qt: as toDouble reads them, a number (no
    // header) unless above the range of double.
    QTest::newRow("long number, above one") << "3.5" + QByteArray(62, '0') + "\t1\t0.5\n"
                                            << '\t' << false << QList<int>{0, 1, 2};
    QTest::newRow("long number, below the range of double")
        << "0." + QByteArray(400, '0') + "1\t1\t0.5\n"
        << '\t' << false << QList<int>{0, 1, 2};
    QTest::newRow("long number, above the range of double")
        << "chr\tpos\t9" + QByteArray(400, '0') + "\tp\n"
        << '\t' << true << QList<int>{0, 1, 3};
}

void TestReader::detectedRowFormat()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(char, delimiter);
    QFETCH(bool, header);
    QFETCH(QList<int>, columns);

    const QString path = write(firstLine + "1\t2\t0.5\n");
    RowFormat format;
    QCOMPARE(detectRowFormat(path, &format), ReadError::None);
    QCOMPARE(format.delimiter, delimiter);
    QCOMPARE(format.header, header);
    QCOMPARE(QList<int>({format.chromosomeColumn, format.positionColumn, format.pValueColumn}),
             columns);
    QVERIFY(!format.minusLog10Column);
}

// A row format handed to the reads replaces the one the first line gives.
void TestReader::chosenRowFormat()
{
    // Detection refuses this header (no position column), and would take "rsid" for the
    // chromosome; the chosen format names the columns.
    const QString path = write("rsid;chromosome;bp;logp\n"
                               "rs1;1;100;2\nrs2;1;250;0.5\nrs3;2;100;NA\nrs4;2;300;7\n"
                               "rs5;2;400;3.25\n");
    RowFormat detected;
    QCOMPARE(detectRowFormat(path, &detected), ReadError::UnknownDelimiter);
    QCOMPARE(readGenome(path).error, ReadError::UnknownDelimiter);

    RowFormat format;
    format.delimiter = ';';
    format.header = true;
    format.chromosomeColumn = 1;
    format.positionColumn = 2;
    format.pValueColumn = 3;
    format.minusLog10Column = true;
    const GenomeData genome = readGenome(path, &format);
    QCOMPARE(genome.error, ReadError::None);
    // x: 1, 1 + 2 - 1 = 2 (stored positions 1 and 2); new run at 3, then 3 + 4 - 3 = 4.
    QCOMPARE(genome.pos, QList<int>({1, 2, 3, 4}));
    QCOMPARE(genome.value, QList<double>({2, 0.5, 7, 3.25}));
    QCOMPARE(genome.runs.tag, QStringList({QStringLiteral("1"), QStringLiteral("2")}));

    const ChromosomeData two = readChromosome(path, QStringLiteral("2"), &genome.offsets, &format);
    QCOMPARE(two.error, ReadError::None);
    QCOMPARE(two.pos, QList<int>({300, 400}));
    QCOMPARE(two.value, QList<double>({7, 3.25}));

    // The same columns read as p-values; and a value that is no number is refused.
    format.minusLog10Column = false;
    const GenomeData asP = readGenome(path, &format);
    QCOMPARE(asP.error, ReadError::None);
    QCOMPARE(asP.value.at(1), -std::log10(0.5));
    const QString bad = write("a;b;c\n1;100;x\n1;200;1\n");
    format = RowFormat{';', true, 0, 1, 2, true, {}};
    QCOMPARE(readGenome(bad, &format).error, ReadError::NonNumericPValue);
    format.header = false;
    QCOMPARE(readGenome(write("1;x;1\n1;200;1\n"), &format).error, ReadError::NonIntegerPosition);
}

void TestReader::columnSearch_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<QString>("label");      // the label of the first row
    QTest::addColumn<int>("storedPosition"); // x of the second row minus 1
    QTest::addColumn<double>("value");       // of the first row

    // Rows: "11 1100 0.1 0.01" and "11 1200 0.001 0.0001"; positions 1100 and 1200 give x = 1
    // and 2, so a position column of 1200 - 1100 = 100 shows as 1; p-values 0.1 or 0.01.
    QTest::newRow("P-value") << QByteArray("chr\tpos\tx\tP-value") << ReadError::None << "11" << 1
                             << 2.0;
    QTest::newRow("PVAL") << QByteArray("chr\tpos\tPVAL\tx") << ReadError::None << "11" << 1 << 1.0;
    QTest::newRow("P exactly") << QByteArray("chr\tpos\tx\tP") << ReadError::None << "11" << 1
                               << 2.0;
    QTest::newRow("p exactly") << QByteArray("chr\tpos\tp\tx") << ReadError::None << "11" << 1
                               << 1.0;
    QTest::newRow("p_value") << QByteArray("chr\tpos\tx\tp_value") << ReadError::IncorrectColumns
                             << "" << 0 << 0.0;
    QTest::newRow("P and a space")
        << QByteArray("chr\tpos\tx\tP ") << ReadError::IncorrectColumns << "" << 0 << 0.0;
    QTest::newRow("Position, case ignored")
        << QByteArray("CHR\tPosition\tx\tpval") << ReadError::None << "11" << 1 << 2.0;
    QTest::newRow("chromosome") << QByteArray("Chromosome\tpos\tpval\tx") << ReadError::None << "11"
                                << 1 << 1.0;
    QTest::newRow("some") << QByteArray("x\tpos\tpval\tSOMEthing") << ReadError::None << "0.01" << 1
                          << 1.0;
    // "pos_id" is both the position and the chromosome column: positions 11 and 11.
    QTest::newRow("one field passes two tests")
        << QByteArray("pos_id\tx\tpval\ty") << ReadError::None << "11" << 0 << 1.0;
    QTest::newRow("leftmost field wins")
        << QByteArray("chr\tpos\tpval\tpval2") << ReadError::None << "11" << 1 << 1.0;
    QTest::newRow("no chromosome column")
        << QByteArray("x\tpos\tpval\ty") << ReadError::IncorrectColumns << "" << 0 << 0.0;
}

void TestReader::columnSearch()
{
    QFETCH(QByteArray, header);
    QFETCH(ReadError, error);
    QFETCH(QString, label);
    QFETCH(int, storedPosition);
    QFETCH(double, value);

    const QString path = write(header + "\n11\t1100\t0.1\t0.01\n11\t1200\t0.001\t0.0001\n");
    const GenomeData data = readGenome(path);
    QCOMPARE(data.error, error);
    if (error == ReadError::None) {
        QCOMPARE(data.runs.tag.value(0), label);
        QCOMPARE(data.pos.value(1) - data.pos.value(0), storedPosition);
        QCOMPARE(data.value.value(0), value);
    }
    const QString diff = difference(data, reference::readGenome(path));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestReader::pValueFromText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected"); // NaN: -log10(toDouble(text)) bit for bit

    const double fromQt = std::nan("");
    QTest::newRow("0.05") << QByteArray("0.05") << true << fromQt;
    QTest::newRow("1.234e-05") << QByteArray("1.234e-05") << true << fromQt;
    QTest::newRow("many digits") << QByteArray("0.12345678901234567890123") << true << fromQt;
    QTest::newRow("1e-300") << QByteArray("1e-300") << true << fromQt;
    QTest::newRow("smallest normal") << QByteArray("2.2250738585072014e-308") << true << fromQt;
    QTest::newRow("5.") << QByteArray("5.") << true << fromQt;
    QTest::newRow(".5") << QByteArray(".5") << true << fromQt;
    QTest::newRow("+0.5") << QByteArray("+0.5") << true << fromQt;
    // Beyond double: 1e-400 is 10^-400 exactly.
    QTest::newRow("1e-400") << QByteArray("1e-400") << true << 400.0;
    // Subnormal: 320 - log10(2.5) = 320 - 0.39794000867203760957 = 319.60205999132796239.
    QTest::newRow("2.5e-320") << QByteArray("2.5e-320") << true << 319.60205999132796239;
    // 324 - log10(4.9) = 324 - 0.69019608002851374 = 323.30980391997148626.
    QTest::newRow("4.9e-324") << QByteArray("4.9e-324") << true << 323.30980391997148626;
    // 1.2345678901234567890e-421: 421 - 0.091514977212704 = 420.908485022787296.
    QTest::newRow("30 digits, exponent -450")
        << QByteArray("123456789012345678901234567890e-450") << true << 420.908485022787296;
    QTest::newRow("0.0001e-396") << QByteArray("0.0001e-396") << true << 400.0;
    // Above double: no p-value, as toDouble says.
    QTest::newRow("1e400") << QByteArray("1e400") << false << 0.0;
    QTest::newRow("2e308") << QByteArray("2e308") << false << 0.0;
    QTest::newRow("just above the largest double")
        << QByteArray("1.7976931348623159e308") << false << 0.0;
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << true << fromQt;
    QTest::newRow("empty") << QByteArray() << false << 0.0;
    QTest::newRow("point") << QByteArray(".") << false << 0.0;
    QTest::newRow("1e") << QByteArray("1e") << false << 0.0;
    QTest::newRow("1,5") << QByteArray("1,5") << false << 0.0;
    QTest::newRow("0x10") << QByteArray("0x10") << false << 0.0;
    QTest::newRow("nan") << QByteArray("nan") << false << 0.0;
    QTest::newRow("leading space") << QByteArray(" 0.5") << false << 0.0;
}

void TestReader::pValueFromText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);

    double result = 0;
    QCOMPARE(minusLog10FromText(text.constBegin(), text.constEnd(), &result), ok);
    if (!ok)
        return;
    if (std::isnan(expected)) {
        bool qtOk = false;
        const double p = QString::fromLatin1(text).toDouble(&qtOk);
        QVERIFY(qtOk && std::isnormal(p));
        QVERIFY2(reference::sameValue(result, -std::log10(p)),
                 qPrintable(QString::number(result, 'g', 17)));
    } else {
        // Within one unit in the last place of the worked-out value.
        QVERIFY2(std::fabs(result - expected) <=
                     std::fabs(std::nextafter(expected, 0.0) - expected),
                 qPrintable(QString::number(result, 'g', 17)));
    }
}

// Where the program departs from the plain toDouble reading: the plain reading refuses the file
// or keeps a subnormal's rounded value; the program reads the number's digits.
// Positions and p-values whose digits the reader takes 8 at a time: runs of every length
// around 8, 9, 16 and 19 digits, a wrong byte at either end of a run, signs, and the field at
// the very end of the file. Each as a row between two others, and as the file's last bytes.
void TestReader::numberForms_data()
{
    QTest::addColumn<QByteArray>("position");
    QTest::addColumn<QByteArray>("pValue");

    const QByteArray p = "0.5";
    const QByteArray pos = "100";
    for (const char *position : {"7",
                                 "12",
                                 "1234567",
                                 "12345678",
                                 "123456789",
                                 "1234567890",
                                 "2147483647",
                                 "2147483648",
                                 "9999999999",
                                 "00000000000000000001",
                                 "012345678",
                                 "-12345678",
                                 "-123456789",
                                 "+5",
                                 "-",
                                 "",
                                 "1234567a",
                                 "a2345678",
                                 "12345678a",
                                 "1234 678",
                                 "12345678\x80",
                                 "\xB9"}) {
        QTest::addRow("position \"%s\"", position) << QByteArray(position) << p;
    }
    for (const char *pValue : {"5",
                               "0.12345678",
                               "0.123456789",
                               "12345678.5e-10",
                               "123456789.25e-12",
                               "0.1234567890123456",
                               "0.12345678901234567",
                               "1234567890123456789e-25",
                               "12345678901234567890e-25",
                               "0.0000000000000000001",
                               "0.00000000000000000001",
                               "9007199254740993e-20",
                               "1.e-3",
                               ".5",
                               "5.",
                               "5E-05",
                               "1e-22",
                               "1e-23",
                               "1e22",
                               "0.00000000",
                               "0.5.5",
                               "0.5e",
                               "0.5e-",
                               "0.5e-00001",
                               "1234567/",
                               "0.1234567:",
                               "0.12345678x",
                               "1\xB9",
                               "1.5",
                               "9.",
                               "0.",
                               "00.5",
                               "7.25E-300",
                               "1.2345678901234567e-5"}) {
        QTest::addRow("p-value \"%s\"", pValue) << pos << QByteArray(pValue);
    }
}

void TestReader::numberForms()
{
    QFETCH(QByteArray, position);
    QFETCH(QByteArray, pValue);

    const QByteArray row = "1\t" + position + "\t" + pValue;
    for (const QByteArray &content :
         {"chr\tpos\tpval\n1\t100\t0.5\n" + row + "\n1\t300\t0.25\n",
          "chr\tpos\tpval\n1\t100\t0.5\n1\t300\t0.2599999999\n" + row}) {
        const QString path = write(content);
        const QString diff = difference(readGenome(path), reference::readGenome(path));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

// -log10 of many values at once against std::log10, bit for bit, in the classes of doubles
// that take different paths through it.
void TestReader::minusLog10InBatches_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("any positive double, NaN and infinity too") << 0;
    QTest::newRow("any double") << 1;
    QTest::newRow("p-values as files write them") << 2;
    QTest::newRow("every mantissa, exponents near 0") << 3;
    QTest::newRow("mantissas next to 1 and to the table's edges") << 4;
}

void TestReader::minusLog10InBatches()
{
    QFETCH(int, kind);
    // The system this program is built for (Debian 12's C library on a processor with FMA
    // and AVX2) takes the written-out path: its check at first use must pass there.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
        std::strcmp(gnu_get_libc_version(), "2.36") == 0)
        QVERIFY(minusLog10Accelerated());
    if (!minusLog10Accelerated())
        QSKIP("-log10 in batches is std::log10 one value at a time on this machine");

    std::mt19937_64 random(20261215 + kind);
    const int n = 1 << 20;
    std::vector<double> values(n);
    const double edges[] = {0.9375,          1.0 - 0x1p-52, 1.0,   1.0 + 0x1p-52, 1.0 + 0x1.09p-4,
                            1.0 + 0x1.08p-4, 0.6875,        1.375, 0.5,           2.0 - 0x1p-52};
    for (int i = 0; i < n; ++i) {
        const std::uint64_t bits = random();
        switch (kind) {
        case 0:
            values[i] = std::bit_cast<double>(bits >> 1);
            break;
        case 1:
            values[i] = std::bit_cast<double>(bits);
            break;
        case 2:
            values[i] = double(bits % 1000000 + 1) / std::pow(10.0, double(bits % 23));
            break;
        case 3:
            values[i] = std::ldexp(1.0 + double(bits >> 12) * 0x1p-52, int(bits % 64) - 60);
            break;
        default: {
            const double edge = edges[bits % std::size(edges)];
            const double step = std::nextafter(edge, (bits >> 8) % 2 ? 0.0 : 4.0) - edge;
            values[i] =
                std::ldexp(edge + double((bits >> 9) % 5) * step, int((bits >> 40) % 2000) - 1000);
        }
        }
    }
    // Lengths that leave every remainder after groups of values.
    for (const int length : {n, n - 1, n - 2, n - 3}) {
        std::vector<double> batch(values.begin(), values.begin() + length);
        minusLog10InPlace(batch.data(), length);
        for (int i = 0; i < length; ++i) {
            if (!reference::sameValue(batch[i], -std::log10(values[i])))
                QFAIL(qPrintable(QStringLiteral("-log10(%1) gave %2, std::log10 gives %3")
                                     .arg(values[i], 0, 'g', 17)
                                     .arg(batch[i], 0, 'g', 17)
                                     .arg(-std::log10(values[i]), 0, 'g', 17)));
        }
    }
}

void TestReader::pValuesBeyondDouble_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<double>>("values"); // of the program
    QTest::addColumn<ReadError>("plainError"); // of the plain reading
    QTest::addColumn<QList<double>>("plainValues");

    const QByteArray header = "chr\tpos\tpval\n";
    QTest::newRow("1e-400") << header + "1\t100\t1e-400\n1\t200\t0.1\n"
                            << QList<double>{400, 1} << ReadError::NonNumericPValue
                            << QList<double>{};
    // Above the range of double the program agrees with toDouble: no p-value.
    QTest::newRow("1e400") << header + "1\t100\t1e400\n1\t200\t0.1\n"
                           << QList<double>{} << ReadError::NonNumericPValue << QList<double>{};
    QTest::newRow("2e308") << header + "1\t100\t0.5\n1\t200\t2e308\n"
                           << QList<double>{} << ReadError::NonNumericPValue << QList<double>{};
    QTest::newRow("2e308 in a long field")
        << header + "1\t100\t0.5\n1\t200\t2" + QByteArray(70, '0') + "e238\n"
        << QList<double>{} << ReadError::NonNumericPValue << QList<double>{};
    // A first row with a p-value above the range of double is no row of numbers: it is
    // taken for a header, which has no columns.
    QTest::newRow("header-less first row with 1e400")
        << QByteArray("1\t100\t1e400\n1\t200\t0.1\n") << QList<double>{}
        << ReadError::IncorrectColumns << QList<double>{};
    QTest::newRow("1e400 among spaces")
        << header + "1\t100\t 1e400 \n1\t200\t0.1\n"
        << QList<double>{} << ReadError::NonNumericPValue << QList<double>{};
    QTest::newRow("white space around 1e-400")
        << header + "1\t100\t 1e-400 \n1\t200\t0.1\n"
        << QList<double>{400, 1} << ReadError::NonNumericPValue << QList<double>{};
    // toDouble gives 2.4999721679567075e-320, whose -log10 is 319.60206483...
    QTest::newRow("subnormal 2.5e-320") << header + "1\t100\t2.5e-320\n1\t200\t0.1\n"
                                        << QList<double>{319.60205999132796, 1} << ReadError::None
                                        << QList<double>{-std::log10(2.4999721679567075e-320), 1};
    QTest::newRow("header-less first row with 1e-400")
        << QByteArray("1\t100\t1e-400\n1\t200\t0.1\n") << QList<double>{400, 1}
        << ReadError::IncorrectColumns << QList<double>{};
    QTest::newRow("still not a number")
        << header + "1\t100\t1e-400x\n1\t200\t0.1\n"
        << QList<double>{} << ReadError::NonNumericPValue << QList<double>{};
}

void TestReader::pValuesBeyondDouble()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<double>, values);
    QFETCH(ReadError, plainError);
    QFETCH(QList<double>, plainValues);

    const QString path = write(content);
    const GenomeData data = readGenome(path);
    QCOMPARE(data.error, values.isEmpty() ? plainError : ReadError::None);
    QCOMPARE(data.value.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        QVERIFY2(std::fabs(data.value[i] - values[i]) < 1e-12,
                 qPrintable(QString::number(data.value[i], 'g', 17)));
    QString diff = difference(data, reference::readGenome(path));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    diff = difference(readChromosome(path, QStringLiteral("1")),
                      reference::readChromosome(path, QStringLiteral("1")));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    const GenomeData plain = reference::readGenome(path, {.textPValues = false});
    QCOMPARE(plain.error, plainError);
    QCOMPARE(plain.value, plainValues);
}

// A row with fewer fields than the highest column used is refused where it stands.
void TestReader::shortRows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ReadError>("genomeError");
    QTest::addColumn<QString>("label");
    QTest::addColumn<ReadError>("chromosomeError");

    const QByteArray header = "chr\tpos\tpval\n";
    QTest::newRow("short row first") << header + "1\t100\n1\t200\tabc\n"
                                     << ReadError::RowTooShort << "1" << ReadError::RowTooShort;
    QTest::newRow("bad p-value first")
        << header + "1\t100\tabc\n1\t200\n"
        << ReadError::NonNumericPValue << "1" << ReadError::NonNumericPValue;
    QTest::newRow("short NA row") << header + "1\t100\t0.5\nNA\n1\t200\t0.5\n"
                                  << ReadError::RowTooShort << "1" << ReadError::RowTooShort;
    QTest::newRow("short row of another chromosome, before the block")
        << header + "2\t100\t0.5\n2\n1\t100\t0.5\n1\t200\t0.5\n"
        << ReadError::RowTooShort << "1" << ReadError::RowTooShort;
    QTest::newRow("short row of another chromosome, after the stop")
        << header + "1\t100\t0.5\n1\t200\t0.5\n2\t300\t0.5\n2\n"
        << ReadError::RowTooShort << "1" << ReadError::None;
    // The p-value is the fourth column: a row of three fields is short.
    QTest::newRow("columns beyond the third")
        << QByteArray("x\tchr\tpos\tpval\n"
                      "a\t1\t100\t0.5\n"
                      "b\t1\t200\n")
        << ReadError::RowTooShort << "1" << ReadError::RowTooShort;
    QTest::newRow("header-less file: three fields needed")
        << QByteArray("1\t100\t0.5\t7\n1\t200\t0.5\n1\t300\n") << ReadError::RowTooShort << "1"
        << ReadError::RowTooShort;
}

void TestReader::shortRows()
{
    QFETCH(QByteArray, content);
    QFETCH(ReadError, genomeError);
    QFETCH(QString, label);
    QFETCH(ReadError, chromosomeError);

    const QString path = write(content);
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, genomeError);
    QString diff = difference(genome, reference::readGenome(path));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    const ChromosomeData chromosome = readChromosome(path, label);
    QCOMPARE(chromosome.error, chromosomeError);
    diff = difference(chromosome, reference::readChromosome(path, label));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The offset of every label is that of its first split row, skipped or not.
void TestReader::offsetsMarkFirstSplitRow()
{
    const QByteArray content = "chr\tpos\tpval\n"
                               "1\t100\t0.1\n"
                               "3\t150\tNA\n"
                               "1\t200\t0.1\n"
                               "2\t100\t0\n"
                               "2\t200\t0.1\n"
                               "2\t300\t0.1\n"
                               "3\t100\t0.1\n"
                               "3\t200\t0.1\n";
    const QString path = write(content);
    const GenomeData data = readGenome(path);
    QCOMPARE(data.error, ReadError::None);
    QCOMPARE(data.offsets.stamp, fileStamp(path));
    QCOMPARE(int(data.offsets.firstRow.size()), 3);
    QCOMPARE(data.offsets.firstRow.value("1"), qint64(content.indexOf("1\t100")));
    QCOMPARE(data.offsets.firstRow.value("2"), qint64(content.indexOf("2\t100\t0\n")));
    QCOMPARE(data.offsets.firstRow.value("3"), qint64(content.indexOf("3\t150")));
}

void TestReader::chromosomeFromOffset_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<int>>("pos");

    const QByteArray header = "chr\tpos\tpval\n";
    QTest::newRow("label in several blocks")
        << header + "1\t100\t0.1\n1\t200\t0.1\n2\t100\t0.1\n2\t200\t0.1\n1\t300\t0.1\n"
                    "3\t100\t0.1\n3\t200\t0.1\n2\t300\t0.1\n2\t400\t0.1\n"
        << "2" << QList<int>{100, 200};
    QTest::newRow("block cut by a skipped row of another label")
        << header + "1\t100\t0.1\n2\t100\t0.1\n2\t200\t0.1\n2\t300\t0.1\n1\t400\tNA\n"
                    "2\t500\t0.1\n2\t600\t0.1\n"
        << "2" << QList<int>{100, 200, 300};
    QTest::newRow("first row of the label skipped")
        << header + "1\t100\t0.1\n1\t200\t0.1\n2\t100\tNA\n2\t200\t0\n2\t300\t0.1\n2\t400\t0.1\n"
        << "2" << QList<int>{300, 400};
    QTest::newRow("CR LF line ends and a byte-order mark")
        << "\xEF\xBB\xBF" + header + "1\t100\t0.1\r\n1\t200\t0.1\r\n2\t300\t0.1\r\n2\t400\t0.1\r\n"
        << "2" << QList<int>{300, 400};
    QTest::newRow("header-less file, first label")
        << QByteArray("1\t100\t0.1\n1\t200\t0.1\n2\t300\t0.1\n2\t400\t0.1\n") << "1"
        << QList<int>{100, 200};

    // A long file: the last chromosome lies far beyond the first block of the read.
    QByteArray big = header;
    for (int chr = 1; chr <= 3; ++chr) {
        for (int i = 0; i < 40000; ++i)
            big += QByteArray::number(chr) + '\t' + QByteArray::number(1000 + i) + "\t0.5\n";
    }
    QList<int> last;
    for (int i = 0; i < 40000; ++i)
        last << 1000 + i;
    QTest::newRow("long file, last chromosome") << big << "3" << last;

    // The label's first row is longer than the read's buffer: a gzip or zstd source that has
    // read it has moved its buffer past the row's start and cannot go back to it there.
    QTest::newRow("first row of the label longer than the buffer")
        << "chr\tpos\tpval\tnote\n1\t100\t0.1\tx\n1\t200\t0.1\tx\n2\t300\t0.1\t" +
               QByteArray(1 << 20, 'a') + "\n2\t400\t0.1\tx\n2\t500\t0.1\tx\n"
        << "2" << QList<int>{300, 400, 500};
}

// The read from the recorded offset gives what the read from the top gives, in a plain file
// and in its gzip, BGZF and zstd copies.
void TestReader::chromosomeFromOffset()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, label);
    QFETCH(QList<int>, pos);

    const QString plainPath = write(content);
    const ChromosomeData expected = reference::readChromosome(plainPath, label);
    const QList<std::pair<const char *, QByteArray>> kinds = {
        {"plain", content},
        {"gzip", reference::gzipMember(content)},
        {"bgzip", reference::bgzf(content)},
        {"zstd", reference::zstdFrame(content)},
    };
    for (const auto &[kind, bytes] : kinds) {
        const QString path = write(bytes);
        const GenomeData genome = readGenome(path);
        QCOMPARE(genome.error, ReadError::None);
        QVERIFY2(genome.offsets.firstRow.contains(label), kind);
        const ChromosomeData fromOffset = readChromosome(path, label, &genome.offsets);
        QCOMPARE(fromOffset.error, ReadError::None);
        QVERIFY2(fromOffset.pos == pos, kind);
        QString diff = difference(fromOffset, readChromosome(path, label));
        QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" in ") + QLatin1String(kind)));
        diff = difference(fromOffset, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" in ") + QLatin1String(kind)));
    }
}

// Proof that the rows before the offset are not read: spoil them without changing the file's
// size or time, and the read from the offset still succeeds where a read from the top fails.
void TestReader::offsetSkipsEarlierRows()
{
    const QByteArray content =
        "chr\tpos\tpval\n1\t100\t0.1\n1\t200\t0.1\n2\t300\t0.1\n2\t400\t0.1\n";
    const QString path = write(content);
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, ReadError::None);

    QByteArray spoiled = content;
    spoiled.replace("1\t200\t0.1", "1\t200xxxx"); // same length, now a short row
    waitForTimestampTick();
    QCOMPARE(spoiled.size(), content.size());
    const QDateTime time = QFileInfo(path).lastModified();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(spoiled);
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // The rewrite shows in the stamp (its status-change time); take the new stamp as if the
    // file were unchanged, to see that the read from the offset starts there.
    QVERIFY(fileStamp(path) != genome.offsets.stamp);
    LabelOffsets offsets = genome.offsets;
    offsets.stamp = fileStamp(path);

    QCOMPARE(readChromosome(path, "1").error, ReadError::RowTooShort);
    const ChromosomeData fromOffset = readChromosome(path, "2", &offsets);
    QCOMPARE(fromOffset.error, ReadError::None);
    QCOMPARE(fromOffset.pos, QList<int>({300, 400}));
    QCOMPARE(readChromosome(path, "2").error, ReadError::RowTooShort);
}

void TestReader::changedFileIsReadFromTop_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("keepTime");    // the old modification time is set back
    QTest::addColumn<bool>("forgedStamp"); // the offsets are given the new file's stamp
    QTest::addColumn<QList<int>>("pos");

    // Before the change the rows are 1 100, 1 200, 2 300, 2 400, and label 2 starts at byte 33.
    // In the first two files byte 33 starts the third row of label 2, so a read that trusted
    // the offset would return 700 alone.
    const QByteArray header = "chr\tpos\tpval\n";
    QTest::newRow("size changed")
        << header + "2\t500\t0.1\n2\t600\t0.1\n2\t700\t0.1\n1\t800\t0.1\n1\t900\t0.1\n"
        << false << false << QList<int>{500, 600, 700};
    QTest::newRow("same size, time changed")
        << header + "2\t500\t0.1\n2\t600\t0.1\n2\t700\t0.1\n1\t800\t0.1\n"
        << false << false << QList<int>{500, 600, 700};
    // Rewritten in place with the same size and the old time set back (touch -r, cp -p):
    // byte 33 starts a row of label 2, but the third one, so trusting the offset would
    // return 300 and 400 alone. The status-change time gives the rewrite away.
    QTest::newRow("same size, time set back")
        << header + "2\t100\t0.1\n2\t200\t0.1\n2\t300\t0.1\n2\t400\t0.1\n"
        << true << false << QList<int>{100, 200, 300, 400};
    // Stamp taken as unchanged, but no line starts at byte 33.
    QTest::newRow("same stamp, offset inside a line")
        << header + "1\t100\t0.1\n1\t20\t0.1\n2\t3000\t0.1\n2\t400\t0.1\n"
        << true << true << QList<int>{3000, 400};
    // Stamp taken as unchanged, and the line at byte 33 has another label.
    QTest::newRow("same stamp, another label at the offset")
        << header + "2\t100\t0.1\n2\t200\t0.1\n1\t300\t0.1\n2\t400\t0.1\n"
        << true << true << QList<int>{100, 200};
}

void TestReader::changedFileIsReadFromTop()
{
    QFETCH(QByteArray, after);
    QFETCH(bool, keepTime);
    QFETCH(bool, forgedStamp);
    QFETCH(QList<int>, pos);

    const QString path =
        write("chr\tpos\tpval\n1\t100\t0.1\n1\t200\t0.1\n2\t300\t0.1\n2\t400\t0.1\n");
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, ReadError::None);
    QCOMPARE(genome.offsets.firstRow.value("2"), qint64(33));
    const QDateTime time = QFileInfo(path).lastModified();
    waitForTimestampTick();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(after);
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(keepTime ? time : time.addSecs(5), QFileDevice::FileModificationTime));
    }
    QCOMPARE(QFileInfo(path).lastModified() == time, keepTime);
    QVERIFY(fileStamp(path) != genome.offsets.stamp);
    LabelOffsets offsets = genome.offsets;
    if (forgedStamp)
        offsets.stamp = fileStamp(path);

    const ChromosomeData stale = readChromosome(path, "2", &offsets);
    QCOMPARE(stale.error, ReadError::None);
    QCOMPARE(stale.pos, pos);
    const QString diff = difference(stale, reference::readChromosome(path, "2"));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A chromosome column that changes on every other row (an id column taken for it): the
// offset table stops growing, and labels left out of it are read from the top.
void TestReader::labelsBeyondTheOffsetTable()
{
    QByteArray content = "rsid\tpos\tpval\n";
    const int labels = 70000;
    for (int i = 0; i < labels; ++i) {
        const QByteArray label = "rs" + QByteArray::number(i);
        content += label + "\t100\t0.5\n" + label + "\t200\t0.25\n";
    }
    const QString path = write(content);
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, ReadError::None);
    QCOMPARE(int(genome.runs.tag.size()), labels);
    QVERIFY(genome.offsets.firstRow.size() < labels);
    QVERIFY(genome.offsets.firstRow.contains("rs0"));
    QVERIFY(!genome.offsets.firstRow.contains("rs69999"));
    for (const char *label : {"rs0", "rs69999"}) {
        const ChromosomeData data = readChromosome(path, label, &genome.offsets);
        QCOMPARE(data.error, ReadError::None);
        QCOMPARE(data.pos, QList<int>({100, 200}));
    }
}

// Labels that change on every row and come back, as in a file sorted by P: more labels than
// the reader keeps decoded (so kept ones are put aside for others and met again), short and
// long, one with a non-ASCII field on its line. Each row's run carries its own label, and each
// label's offset is that of its first row, in one part and in stretches.
void TestReader::labelsComingBack_data()
{
    QTest::addColumn<QList<qint64>>("cuts");
    QTest::newRow("one part") << QList<qint64>();
    QTest::newRow("stretches") << QList<qint64>{2000, 9000, 20000};
}

void TestReader::labelsComingBack()
{
    QFETCH(QList<qint64>, cuts);
    QByteArray content = "chr\tpos\tpval\n";
    QStringList rowLabels;
    QHash<QString, qint64> firstRow;
    const int labels = 300;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < labels; ++k) {
            // Each round in another order; label lengths 1 to 14.
            const int i = (k * (round * 2 + 7) + round) % labels;
            const QString label = QString::number(i) + QString(i % 13, QLatin1Char('x'));
            const qint64 offset = content.size();
            content += label.toLatin1() + "\t" + QByteArray::number(1000 + round * 100 + k) +
                       "\t0.5" + (i == 17 ? "\t\xc3\xa9" : "") + "\n";
            rowLabels.append(label);
            if (!firstRow.contains(label))
                firstRow.insert(label, offset);
        }
    }
    const QString path = write(content);
    const GenomeData genome =
        readGenome(path, nullptr, {.threads = cuts.isEmpty() ? 1 : 2, .cuts = cuts});
    QCOMPARE(genome.error, ReadError::None);
    QCOMPARE(genome.runs.tag, rowLabels);
    QCOMPARE(genome.offsets.firstRow, firstRow);
}

// The oracle on its own, against worked-out values: p-values beyond the range of double are
// read from their text in long double (which reaches 1e-4951; below that the exponent is read
// apart), and those above the range are refused as toDouble refuses them.
void TestReader::referenceBeyondDouble_data()
{
    QTest::addColumn<QByteArray>("p");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<double>("value"); // of the row with `p`; NaN for a negative p-value

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("1e-400") << QByteArray("1e-400") << ReadError::None << 400.0;
    // 320 - log10(2.5) = 320 - 0.39794000867203760
    QTest::newRow("subnormal 2.5e-320")
        << QByteArray("2.5e-320") << ReadError::None << 319.60205999132796;
    // 500 - log10(3) = 500 - 0.47712125471966244
    QTest::newRow("white space, 3e-500")
        << QByteArray(" 3e-500 ") << ReadError::None << 499.52287874528034;
    QTest::newRow("below long double, 1e-5000")
        << QByteArray("1e-5000") << ReadError::None << 5000.0;
    // 99999 - log10(12.5) = 99999 - 1.0969100130080564
    QTest::newRow("12.5e-99999") << QByteArray("12.5e-99999") << ReadError::None
                                 << 99997.903089986992;
    // 2.5e-5001: 5001 - log10(2.5) = 5001 - 0.39794000867203760
    QTest::newRow("a point and 5000 zeros")
        << "0." + QByteArray(5000, '0') + "25" << ReadError::None << 5000.6020599913280;
    QTest::newRow("negative, -1e-400") << QByteArray("-1e-400") << ReadError::None << nan;
    // toDouble reads it: -log10(1.7976931348623157e308) = -308.25471555991675
    QTest::newRow("largest double")
        << QByteArray("1.7976931348623157e308") << ReadError::None << -308.25471555991675;
    QTest::newRow("2e308") << QByteArray("2e308") << ReadError::NonNumericPValue << 0.0;
    QTest::newRow("1e400") << QByteArray("1e400") << ReadError::NonNumericPValue << 0.0;
    QTest::newRow("-1e400") << QByteArray("-1e400") << ReadError::NonNumericPValue << 0.0;
    QTest::newRow("1e99999") << QByteArray("1e99999") << ReadError::NonNumericPValue << 0.0;
}

void TestReader::referenceBeyondDouble()
{
    QFETCH(QByteArray, p);
    QFETCH(ReadError, error);
    QFETCH(double, value);

    const QString path =
        write("chr\tpos\tpval\n1\t100\t0.1\n1\t200\t" + p + "\n1\t300\t0e-400\n1\t400\t0.01\n");
    const GenomeData data = reference::readGenome(path);
    QCOMPARE(data.error, error);

    // The same row first in a header-less file: a number below the range of double makes it a
    // data row; one above the range makes it the header, as toDouble has it, whose fields name
    // no columns.
    const QString headerless = write("1\t100\t" + p + "\n1\t200\t0.1\n1\t300\t0.2\n");
    QCOMPARE(reference::readGenome(headerless).error,
             error == ReadError::None ? ReadError::None : ReadError::IncorrectColumns);

    if (error != ReadError::None)
        return;
    // Zero ("0e-400") is passed over.
    QCOMPARE(data.pos, QList<int>({1, 2, 4}));
    QCOMPARE(data.value.size(), 3);
    QCOMPARE(data.value[0], 1.0);
    QCOMPARE(data.value[2], 2.0);
    const double got = data.value[1];
    const bool close =
        std::isnan(value) ? std::isnan(got)
                          : std::fabs(got - value) <= std::fabs(std::nextafter(value, 0.0) - value);
    QVERIFY2(close, qPrintable(QString::number(got, 'g', 17)));
}

// Thousands of generated files through both readers: points, run table and error agree, and
// so do chromosome reads from the top and from the recorded offsets. The plain toDouble reading
// differs only in files with a p-value beyond the range of double. The files reach every
// refusal and are read to the end often enough for the points to be compared.
void TestReader::sameAsReference()
{
    const int fileCount = 4000;
    reference::FileMaker maker(20240611);
    QMap<ReadError, int> genomeOutcomes;
    QMap<ReadError, int> chromosomeOutcomes;
    int beyondFiles = 0;
    int readBeyondFiles = 0;
    for (int i = 0; i < fileCount; ++i) {
        const reference::GeneratedFile made = maker.make();
        const QString path = m_dir.filePath(QStringLiteral("generated.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(made.content), made.content.size());
        }
        const QString context =
            QStringLiteral("file %1: %2")
                .arg(i)
                .arg(QString::fromLatin1(made.content.left(400).toPercentEncoding(" \t\n,.-+_")));

        const GenomeData genome = readGenome(path);
        QString diff = difference(genome, reference::readGenome(path));
        QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" in ") + context));

        const GenomeData plain = reference::readGenome(path, {.textPValues = false});
        if (!difference(genome, plain).isEmpty()) {
            QVERIFY2(made.beyondDouble,
                     qPrintable(QLatin1String("plain reading differs in ") + context));
            ++beyondFiles;
            if (genome.error == ReadError::None)
                ++readBeyondFiles;
        }

        QStringList labels = genome.runs.tag;
        labels << QStringLiteral("1") << QStringLiteral("X") << QString()
               << QStringLiteral("\uFFFD");
        labels.removeDuplicates();
        for (const QString &label : std::as_const(labels)) {
            const ChromosomeData top = readChromosome(path, label);
            diff = difference(top, reference::readChromosome(path, label));
            QVERIFY2(diff.isEmpty(),
                     qPrintable(diff + QLatin1String(" for label ") + label + " in " + context));
            if (genome.error == ReadError::None) {
                diff = difference(readChromosome(path, label, &genome.offsets), top);
                QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" from offset, label ") +
                                                    label + " in " + context));
            }
            ++chromosomeOutcomes[top.error];
        }
        ++genomeOutcomes[genome.error];
    }

    QStringList counts;
    for (auto it = genomeOutcomes.cbegin(); it != genomeOutcomes.cend(); ++it)
        counts << QStringLiteral("%1: %2")
                      .arg(it.key() == ReadError::None ? QStringLiteral("read")
                                                       : readErrorMessage(it.key()))
                      .arg(*it);
    qInfo("outcomes of %d files: %s; %d differ from the plain toDouble reading (%d of them read); "
          "chromosome reads: %d read, %d too few rows",
          fileCount, qPrintable(counts.join(QLatin1String(", "))), beyondFiles, readBeyondFiles,
          chromosomeOutcomes.value(ReadError::None),
          chromosomeOutcomes.value(ReadError::TooFewRowsChromosome));

    // The mix: a good share is read to the end, every refusal a file's content can cause is
    // reached (a file that cannot be opened is no content), and the numbers beyond the range of
    // double are met in files that are read.
    QVERIFY2(genomeOutcomes.value(ReadError::None) >= fileCount * 3 / 10,
             qPrintable(QString::number(genomeOutcomes.value(ReadError::None))));
    for (const ReadError refusal :
         {ReadError::UnknownDelimiter, ReadError::TooFewColumns, ReadError::IncorrectColumns,
          ReadError::NonNumericPValue, ReadError::NonIntegerPosition, ReadError::RowTooShort,
          ReadError::TooFewRowsGenome})
        QVERIFY2(genomeOutcomes.value(refusal) >= 10, qPrintable(readErrorMessage(refusal)));
    QVERIFY(chromosomeOutcomes.value(ReadError::None) >= fileCount / 2);
    QVERIFY(chromosomeOutcomes.value(ReadError::TooFewRowsChromosome) >= 10);
    QVERIFY2(readBeyondFiles >= 100, qPrintable(QString::number(readBeyondFiles)));
}

// A file of 300,000 rows: many read blocks, lines across block ends, a stretch of CR LF
// lines, stretches of non-ASCII labels, wide rows, and enough points for the logarithms to be
// shared between two threads.
void TestReader::longFileSameAsReference()
{
    std::mt19937 rng(7);
    QByteArray content = "snp\tchr\tpos\tbeta\tse\tpval\n";
    int position = 0;
    QByteArray label = "1";
    for (int row = 0; row < 300000; ++row) {
        if (row % 9000 == 0) {
            const int n = int(rng() % 24);
            label = n == 23 ? QByteArray("\xC3\xA9") : QByteArray::number(n + 1);
            position = 0;
        }
        position += 1 + int(rng() % 5000);
        QByteArray p;
        switch (rng() % 50) {
        case 0:
            p = "NA";
            break;
        case 1:
            p = "1e-" + QByteArray::number(300 + rng() % 200);
            break;
        case 2:
            p = "0";
            break;
        default: {
            const double v = double(rng() % 100000) / 100000.0 + 1e-6;
            p = QByteArray::number(v, 'g', 1 + int(rng() % 8));
        }
        }
        content += "rs" + QByteArray::number(row) + '\t' + label + '\t' +
                   QByteArray::number(position) + "\t0.0123\t0.004\t" + p +
                   (row / 20000 % 4 == 1 ? "\r\n" : "\n");
    }
    const QString path = write(content);

    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, ReadError::None);
    QVERIFY(genome.value.size() > (1 << 18));
    QString diff = difference(genome, reference::readGenome(path));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    for (const QString &label : {QStringLiteral("1"), QStringLiteral("12"),
                                 QStringLiteral("\u00E9"), genome.runs.tag.last()}) {
        const ChromosomeData fromOffset = readChromosome(path, label, &genome.offsets);
        diff = difference(fromOffset, reference::readChromosome(path, label));
        QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" for label ") + label));
    }
}

// A file read in stretches on two threads gives exactly what one thread reading it whole gives,
// file positions and label offsets included: every generated file with a seam after each of
// its lines in turn, and with a seam after every line at once.
void TestReader::stretchesSameAsOnePart()
{
    const int fileCount = 600;
    reference::FileMaker maker(1215);
    int seams = 0;
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray text = maker.make().content;
        const QString path = write(text);
        const GenomeData whole = readGenome(path, nullptr, {.threads = 1, .cuts = {}});
        QList<qint64> everyLine;
        for (qsizetype at = text.indexOf('\n'); at >= 0 && at + 1 < text.size();
             at = text.indexOf('\n', at + 1))
            everyLine.append(at);
        if (everyLine.isEmpty())
            continue;
        QList<QList<qint64>> cutSets{everyLine};
        for (const qint64 at : std::as_const(everyLine))
            cutSets.append(QList<qint64>{at});
        for (const QList<qint64> &cuts : std::as_const(cutSets)) {
            const GenomeData parts = readGenome(path, nullptr, {.threads = 2, .cuts = cuts});
            QString diff = reference::wholeDifference(parts, whole);
            if (diff.isEmpty()) {
                const GenomeData labelled = readGenome(
                    path, nullptr,
                    {.threads = 2, .cuts = cuts, .progress = nullptr, .rowLabels = true});
                diff = rowLabelsDifference(labelled, whole);
                if (!diff.isEmpty())
                    diff.prepend(QLatin1String("read with row labels: "));
            }
            QVERIFY2(diff.isEmpty(),
                     qPrintable(QStringLiteral("%1 with seams after bytes %2 in file %3: %4")
                                    .arg(diff)
                                    .arg(QString::number(cuts.first()) +
                                         (cuts.size() > 1 ? QStringLiteral("...") : QString()))
                                    .arg(i)
                                    .arg(QString::fromLatin1(
                                        text.left(300).toPercentEncoding(" \t\n,.-+_")))));
            ++seams;
        }
    }
    QVERIFY(seams > fileCount * 5);
}

// Reads with row labels where the labels take the slower ways: labels too long to be kept by
// their bytes, labels beyond ASCII, more short labels than the table of them keeps, and a file
// sorted by P; in one part and in stretches whose labels must be joined.
void TestReader::rowLabels_data()
{
    QTest::addColumn<QByteArray>("content");

    std::mt19937 random(23);
    const auto rows = [&](const QStringList &labels, int count) {
        QByteArray text = "chr\tpos\tp\n";
        for (int i = 0; i < count; ++i)
            text += labels[qsizetype(random() % labels.size())].toUtf8() + '\t' +
                    QByteArray::number(100 + int(random() % 100000)) + '\t' +
                    QByteArray::number(double(random() % 1000 + 1) / 1000.0) + '\n';
        return text;
    };
    QTest::newRow("sorted by P") << rows({"1", "2", "10", "X", "chr7", "MT"}, 4000);
    QTest::newRow("labels of 24 and 25 bytes")
        << rows({QString(24, QLatin1Char('a')), QString(25, QLatin1Char('a')),
                 QString(25, QLatin1Char('b')), "1"},
                4000);
    QTest::newRow("labels beyond ASCII") << rows({"chré", "1", "chr2", "染色体3"}, 4000);
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many.append(QStringLiteral("ctg%1").arg(i));
    QTest::newRow("400 short labels") << rows(many, 6000);
}

void TestReader::rowLabels()
{
    QFETCH(QByteArray, content);
    const QString path = write(content);
    const GenomeData whole = readGenome(path, nullptr, {.threads = 1, .cuts = {}});
    QCOMPARE(whole.error, ReadError::None);
    const QList<QList<qint64>> cutSets = {
        {}, {content.size() / 2}, {content.size() / 5, content.size() / 3, content.size() * 3 / 4}};
    for (const QList<qint64> &cuts : cutSets) {
        for (const int threads : {1, 2}) {
            const GenomeData labelled = readGenome(
                path, nullptr,
                {.threads = threads, .cuts = cuts, .progress = nullptr, .rowLabels = true});
            const QString diff = rowLabelsDifference(labelled, whole);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1 with %2 cuts, %3 threads")
                                                    .arg(diff)
                                                    .arg(cuts.size())
                                                    .arg(threads)));
        }
    }
}

// Seams where the joins have work to do, on a file of many stretches' worth of rows: inside a
// label's rows, on a label change, in a stretch of skipped rows, right before a refused row, and
// refusals in two stretches at once (the first in the file wins).
void TestReader::stretchSeams_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("cuts");

    QByteArray rows = "chr\tpos\tp\n";
    QList<qint64> lineStarts;
    for (int i = 0; i < 3000; ++i) {
        lineStarts.append(rows.size());
        const int label = 1 + i / 1000;
        rows += QByteArray::number(label) + '\t' + QByteArray::number(500 + 37 * (i % 1000)) +
                '\t' +
                (i % 700 >= 600 && i % 700 < 650 ? QByteArray("NA")
                                                 : "0.00" + QByteArray::number(1 + i % 9)) +
                '\n';
    }
    // The byte before a line: the seam falls at that line's start.
    const auto at = [&](int row) { return lineStarts[row] - 1; };
    QTest::newRow("inside a label's rows") << rows << QList<qint64>{at(400)};
    QTest::newRow("on a label change") << rows << QList<qint64>{at(1000), at(2000)};
    QTest::newRow("right after a label change") << rows << QList<qint64>{at(1001)};
    QTest::newRow("in skipped rows") << rows << QList<qint64>{at(620), at(630), at(640)};
    QTest::newRow("skipped rows across a label change")
        << rows << QList<qint64>{at(1395), at(1405)};
    QTest::newRow("many stretches")
        << rows << QList<qint64>{at(1), at(2), at(999), at(1000), at(1500), at(2999)};

    QByteArray refused = rows;
    refused.insert(lineStarts[1700], "2\t100\tbad\n");
    QTest::newRow("before a refused row") << refused << QList<qint64>{at(1700)};
    QTest::newRow("just after a refused row") << refused << QList<qint64>{at(1700) + 10};
    QByteArray twoRefusals = refused;
    twoRefusals.insert(lineStarts[2500] + 10, "3\tx\t0.5\n");
    QTest::newRow("refusals in two stretches") << twoRefusals << QList<qint64>{at(1000), at(2000)};
    QTest::newRow("a short row in the last stretch") << rows + "3\t5\n" << QList<qint64>{at(1500)};
    // A stretch that starts with long lines is given room for few rows, then holds many: it
    // runs out of room, and the file is read again in one part.
    QByteArray longThenShort = "chr\tpos\tp\tnote\n1\t1\t0.5\tx\n";
    const qint64 longStart = longThenShort.size() - 1;
    for (int i = 0; i < 300; ++i)
        longThenShort +=
            "2\t" + QByteArray::number(10 + i) + "\t0.5\t" + QByteArray(300, 'n') + '\n';
    for (int i = 0; i < 50000; ++i)
        longThenShort += "2\t" + QByteArray::number(1000 + i) + "\t0.25\tx\n";
    QTest::newRow("a stretch out of room") << longThenShort << QList<qint64>{longStart};
    QByteArray sameLabelAgain = rows;
    sameLabelAgain += "1\t5000000\t0.5\n1\t5000100\t0.5\n";
    QTest::newRow("a label met again after the seam") << sameLabelAgain << QList<qint64>{at(2999)};
}

void TestReader::stretchSeams()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, cuts);

    const QString path = write(content);
    const GenomeData whole = readGenome(path, nullptr, {.threads = 1, .cuts = {}});
    const GenomeData parts = readGenome(path, nullptr, {.threads = 2, .cuts = cuts});
    const QString diff = reference::wholeDifference(parts, whole);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY2(reference::difference(parts, reference::readGenome(path)).isEmpty(),
             "differs from the reference");
}

// Generated files gzipped (one member and several), and bgzipped with blocks of several
// sizes: the fast reader on each gives what the reference reader gives on the plain text, and
// the chromosome reads from the recorded offsets (virtual offsets for BGZF) give what the reads
// from the top give.
void TestReader::compressedSameAsPlain()
{
    const int fileCount = 200;
    reference::FileMaker maker(20261215);
    int read = 0;
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray text = maker.make().content;
        const QString plainPath = write(text);
        const GenomeData expected = reference::readGenome(plainPath);
        QStringList labels = expected.runs.tag;
        labels << QStringLiteral("1") << QString();
        labels.removeDuplicates();
        QList<ChromosomeData> expectedChromosomes;
        for (const QString &label : std::as_const(labels))
            expectedChromosomes.append(reference::readChromosome(plainPath, label));
        read += expected.error == ReadError::None;

        const qsizetype third = text.size() / 3;
        const QList<std::pair<const char *, QByteArray>> kinds = {
            {"gzip", reference::gzipMember(text)},
            {"gzip, three members", reference::gzipMembers(text, {third, 2 * third + 1})},
            {"bgzip", reference::bgzf(text)},
            {"bgzip, blocks of 61 bytes",
             reference::bgzf(text, reference::everyBytes(text.size(), 61))},
        };
        for (const auto &[kind, bytes] : kinds) {
            const QString path = write(bytes);
            const QString context =
                QStringLiteral("%1 of file %2: %3")
                    .arg(QLatin1String(kind))
                    .arg(i)
                    .arg(QString::fromLatin1(text.left(300).toPercentEncoding(" \t\n,.-+_")));
            const GenomeData genome = readGenome(path);
            QString diff = difference(genome, expected);
            QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" in ") + context));
            for (qsizetype l = 0; l < labels.size(); ++l) {
                diff = difference(readChromosome(path, labels[l]), expectedChromosomes[l]);
                QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" from the top, label ") +
                                                    labels[l] + " in " + context));
                if (genome.error != ReadError::None)
                    continue;
                diff = difference(readChromosome(path, labels[l], &genome.offsets),
                                  expectedChromosomes[l]);
                QVERIFY2(diff.isEmpty(), qPrintable(diff + QLatin1String(" from offset, label ") +
                                                    labels[l] + " in " + context));
            }
        }
    }
    QVERIFY2(read >= fileCount * 3 / 10, qPrintable(QString::number(read)));
}

// Damaged compressed data is refused, in both reads, however much of it is good; a whole file
// with nothing but zero padding after it, or no text at all, is read as its text.
void TestReader::damagedCompressedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ReadError>("error");

    QByteArray text = "chr\tpos\tp\n";
    for (int i = 0; i < 4000; ++i)
        text += QByteArray::number(1 + i / 1000) + '\t' + QByteArray::number(1000 + 7 * i) +
                "\t0." + QByteArray::number(1 + i % 97) + '\n';
    const QByteArray gz = reference::gzipMember(text);
    const QByteArray bgz = reference::bgzf(text, reference::everyBytes(text.size(), 5000));
    auto flip = [](QByteArray bytes, qsizetype at) {
        bytes[at] = char(bytes[at] ^ 0x40);
        return bytes;
    };
    const ReadError corrupt = ReadError::CorruptCompressed;
    QTest::newRow("gzip, whole") << gz << ReadError::None;
    QTest::newRow("gzip, zero padding after it") << gz + QByteArray(512, '\0') << ReadError::None;
    QTest::newRow("gzip, header only") << gz.left(10) << corrupt;
    QTest::newRow("gzip, cut after 20 bytes") << gz.left(20) << corrupt;
    QTest::newRow("gzip, cut in the middle") << gz.left(gz.size() / 2) << corrupt;
    QTest::newRow("gzip, cut in the trailer") << gz.left(gz.size() - 3) << corrupt;
    QTest::newRow("gzip, CRC flipped") << flip(gz, gz.size() - 8) << corrupt;
    QTest::newRow("gzip, length flipped") << flip(gz, gz.size() - 2) << corrupt;
    QTest::newRow("gzip, deflate byte flipped") << flip(gz, gz.size() / 2) << corrupt;
    QTest::newRow("gzip, garbage after it") << gz + "chr\tpos\tp\n1\t2\t0.5\n" << corrupt;
    QTest::newRow("gzip, second member cut")
        << gz + reference::gzipMember("1\t1\t0.5\n").left(15) << corrupt;
    QTest::newRow("gzip of nothing")
        << reference::gzipMember(QByteArray()) << ReadError::TooFewRowsGenome;
    QTest::newRow("bgzip, whole") << bgz << ReadError::None;
    QTest::newRow("bgzip, cut in a middle block") << bgz.left(bgz.size() / 2) << corrupt;
    QTest::newRow("bgzip, end-of-file block cut") << bgz.left(bgz.size() - 10) << corrupt;
    QTest::newRow("bgzip, CRC of a middle block flipped") << [&] {
        // The trailer of the block that ends where the next block's magic begins.
        const qsizetype next = bgz.indexOf("\x1f\x8b\x08\x04", bgz.size() / 2);
        return flip(bgz, next - 8);
    }() << corrupt;
    QTest::newRow("bgzip, garbage after it") << bgz + "garbage" << corrupt;
}

void TestReader::damagedCompressedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ReadError, error);

    const QString path = write(bytes);
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, error);
    if (error == ReadError::CorruptCompressed) {
        QVERIFY(genome.pos.isEmpty());
        QCOMPARE(readErrorMessage(genome.error), QStringLiteral("Corrupt compressed data file!"));
        // The last label's rows run into the damage, or lie behind it.
        QCOMPARE(readChromosome(path, QStringLiteral("4")).error, error);
        RowFormat format;
        const ReadError detected = detectRowFormat(path, &format);
        QVERIFY(detected == ReadError::None || detected == error);
    } else if (error == ReadError::None) {
        QCOMPARE(genome.pos.size(), 4000);
        QCOMPARE(readChromosome(path, QStringLiteral("4"), &genome.offsets).pos.size(), 1000);
    }
}

QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
