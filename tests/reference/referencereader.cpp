#include "referencereader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

using quorvel::ChromosomeData;
using quorvel::GenomeData;
using quorvel::ReadError;

namespace reference {

bool isDecimalText(const QString &text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return decimal.match(text.trimmed()).hasMatch();
}

namespace {

struct Format
{
    QChar Delim = QLatin1Char('\t');
    int headeryes = 1;
    int idcolumn = 1;
    int poscolumn = 2;
    int column = 3;
    int highest() const { return std::max({idcolumn, poscolumn, column}); }
};

// log10 of a decimal number, worked out in long double from its text. Long double reaches
// 1e-4951, far below the range of double, so strtold reads the whole text, in the C locale (the
// process's own may write numbers with a comma). Beyond even that range ("1e-99999", or a point
// followed by a million zeros), the number is taken apart: its first significant digits, read
// as d.ddd, and the power of ten that scales them. NaN for a negative number, minus infinity
// for zero.
long double log10OfText(const QByteArray &text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    errno = 0;
    const long double whole = strtold_l(text.constData(), nullptr, cLocale);
    if (errno == 0 && whole != 0.0L)
        return log10l(whole);

    static const QRegularExpression parts(
        QStringLiteral("^([+-]?)([0-9]*)\\.?([0-9]*)(?:[eE]([+-]?[0-9]+))?$"));
    const QRegularExpressionMatch match = parts.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::numeric_limits<long double>::quiet_NaN();
    const QByteArray integer = match.captured(2).toLatin1();
    const QByteArray digits = integer + match.captured(3).toLatin1();
    const qsizetype first =
        std::find_if(digits.cbegin(), digits.cend(), [](char c) { return c != '0'; }) -
        digits.cbegin();
    if (first == digits.size())
        return -HUGE_VALL;
    // Forty digits are more than long double holds, so the rest cannot change the result.
    const QByteArray significand =
        match.captured(1).toLatin1() + digits.mid(first, 1) + '.' + digits.mid(first + 1, 40);
    const long double exponent =
        match.captured(4).isEmpty()
            ? 0.0L
            : strtold_l(match.captured(4).toLatin1().constData(), nullptr, cLocale);
    return log10l(strtold_l(significand.constData(), nullptr, cLocale)) +
           static_cast<long double>(integer.size() - first - 1) + exponent;
}

// A decimal number that toDouble refuses lies beyond the range of double: above it when its
// magnitude is at least 1, below it otherwise.
bool isAboveDouble(const QString &field)
{
    QByteArray magnitude = field.trimmed().toLatin1();
    if (magnitude.startsWith('-') || magnitude.startsWith('+'))
        magnitude.remove(0, 1);
    return log10OfText(magnitude) > 0;
}

bool isNumeric(const QString &field, const Options &options)
{
    bool ok = false;
    field.toInt(&ok, 10);
    if (ok)
        return true;
    field.toDouble(&ok);
    if (ok)
        return true;
    // A number too small for double still counts as one; one too large does not, as toDouble
    // has it.
    return options.textPValues && isDecimalText(field) && !isAboveDouble(field);
}

// Opening, format detection and columns. Leaves the stream at the first data row.
ReadError openFile(QFile &file, QTextStream &in, Format &f, const Options &options)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ReadError::CannotOpen;
    in.setDevice(&file);

    if (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.contains(QLatin1Char('\t')))
            f.Delim = QLatin1Char('\t');
        else if (line.contains(QLatin1Char(' ')))
            f.Delim = QLatin1Char(' ');
        else if (line.contains(QLatin1Char(',')))
            f.Delim = QLatin1Char(',');
        else
            return ReadError::UnknownDelimiter;
        const QStringList fields = line.split(f.Delim, Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (fields.size() < 3)
            return ReadError::TooFewColumns;
        f.headeryes = 0;
        for (const QString &field : fields) {
            if (!isNumeric(field, options)) {
                f.headeryes = 1;
                break;
            }
        }
        in.seek(0);
    }

    if (!in.atEnd() && f.headeryes == 1) {
        const QStringList fields =
            in.readLine().split(f.Delim, Qt::KeepEmptyParts, Qt::CaseSensitive);
        f.poscolumn = f.column = f.idcolumn = 0;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].contains(QLatin1String("pos"), Qt::CaseInsensitive)) {
                f.poscolumn = i + 1;
                break;
            }
        }
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].contains(QLatin1String("pval"), Qt::CaseInsensitive) ||
                fields[i].contains(QLatin1String("p-val"), Qt::CaseInsensitive) ||
                fields[i] == QLatin1String("P") || fields[i] == QLatin1String("p")) {
                f.column = i + 1;
                break;
            }
        }
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].contains(QLatin1String("chr"), Qt::CaseInsensitive) ||
                fields[i].contains(QLatin1String("some"), Qt::CaseInsensitive) ||
                fields[i].contains(QLatin1String("id"), Qt::CaseInsensitive)) {
                f.idcolumn = i + 1;
                break;
            }
        }
        if (f.poscolumn == 0 || f.column == 0 || f.idcolumn == 0)
            return ReadError::IncorrectColumns;
    }
    return ReadError::None;
}

enum class PValue { Value, Zero, NotANumber };

PValue parsePValue(const QString &field, const Options &options, double *value)
{
    bool ok = false;
    const double p = field.toDouble(&ok);
    // A p-value below the normal range of double (subnormal, or refused by toDouble as too
    // small) is read from its text in long double and rounded once to double. One above the
    // range is no p-value, as toDouble has it.
    if (options.textPValues && ((!ok && isDecimalText(field) && !isAboveDouble(field)) ||
                                (ok && std::fpclassify(p) == FP_SUBNORMAL))) {
        const long double l = log10OfText(field.trimmed().toLatin1());
        if (l == -HUGE_VALL)
            return PValue::Zero;
        *value = double(-l);
        return PValue::Value;
    }
    if (!ok)
        return PValue::NotANumber;
    if (p == 0.0)
        return PValue::Zero;
    *value = -log10(p);
    return PValue::Value;
}

int colourOfClosingRun(const QVector<int> &Color_value)
{
    return !Color_value.isEmpty() && Color_value.last() == 255 ? 50 : 255;
}

GenomeData refused(ReadError error)
{
    GenomeData data;
    data.error = error;
    return data;
}

} // namespace

GenomeData readGenome(const QString &path, const Options &options)
{
    QFile file(path);
    QTextStream in;
    Format f;
    const ReadError error = openFile(file, in, f, options);
    if (error != ReadError::None)
        return refused(error);

    QList<int> Pos_list;
    QList<double> Value_list;
    QStringList ID_list;
    quorvel::RunTable runs;
    QString oldID;
    int scannedrows = 0;
    const int divvalue = 100;

    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(f.Delim, Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (fields.size() < f.highest())
            return refused(ReadError::RowTooShort);
        const QString pvalue = fields.at(f.column - 1);
        const QString position = fields.at(f.poscolumn - 1);
        const QString id = fields.at(f.idcolumn - 1);
        if (pvalue == QLatin1String("NA"))
            continue;
        double value = 0;
        const PValue p = parsePValue(pvalue, options, &value);
        if (p == PValue::NotANumber)
            return refused(ReadError::NonNumericPValue);
        if (p == PValue::Zero)
            continue;
        ID_list.append(id);
        Value_list.append(value);
        bool ok = false;
        const int pos = position.toInt(&ok, 10);
        if (!ok)
            return refused(ReadError::NonIntegerPosition);
        Pos_list.append(pos / divvalue);

        const int r = int(ID_list.size()) - 1;
        if (scannedrows == 0) {
            runs.startIndex.append(0);
            scannedrows = 1;
        } else if (id != oldID) {
            runs.endIndex.append(r - 1);
            runs.tag.append(oldID);
            runs.colorValue.append(colourOfClosingRun(runs.colorValue));
            runs.startIndex.append(r);
        }
        oldID = id;
    }

    if (Pos_list.isEmpty())
        return refused(ReadError::TooFewRowsGenome);
    runs.endIndex.append(int(Pos_list.size()) - 1);
    runs.tag.append(oldID);
    runs.colorValue.append(colourOfClosingRun(runs.colorValue));

    // Genome-wide x; 32-bit arithmetic that wraps around as int does on this machine.
    QString current;
    int first_p = 0;
    int previous = 0;
    for (int i = 0; i < Pos_list.size(); ++i) {
        if (i == 0 || ID_list.at(i) != current) {
            current = ID_list.at(i);
            first_p = Pos_list.at(i);
            previous = i == 0 ? 0 : Pos_list.at(i - 1);
        }
        Pos_list[i] = int(quint32(qint64(Pos_list.at(i)) - first_p + previous + 1));
    }
    for (int k = 0; k < runs.startIndex.size(); ++k) {
        runs.startValue.append(Pos_list.at(runs.startIndex.at(k)));
        runs.endValue.append(Pos_list.at(runs.endIndex.at(k)));
    }

    GenomeData data;
    data.pos = Pos_list;
    data.value = Value_list;
    data.runs = runs;
    // Refused with its one row kept (the command line draws it).
    if (Pos_list.size() < 2)
        data.error = ReadError::TooFewRowsGenome;
    return data;
}

ChromosomeData readChromosome(const QString &path, const QString &label, const Options &options)
{
    ChromosomeData data;
    QFile file(path);
    QTextStream in;
    Format f;
    data.error = openFile(file, in, f, options);
    if (data.error != ReadError::None)
        return data;

    const QString Selected_Chromosome = label;
    QString oldID;
    int readok = 1;
    while (!in.atEnd() && readok == 1) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(f.Delim, Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (fields.size() < f.highest()) {
            data = ChromosomeData();
            data.error = ReadError::RowTooShort;
            return data;
        }
        const QString pvalue = fields.at(f.column - 1);
        const QString position = fields.at(f.poscolumn - 1);
        const QString id = fields.at(f.idcolumn - 1);
        if (oldID == Selected_Chromosome && id != Selected_Chromosome)
            readok = 0;
        oldID = id;
        if (pvalue == QLatin1String("NA") || readok == 0 || id != Selected_Chromosome)
            continue;
        double value = 0;
        const PValue p = parsePValue(pvalue, options, &value);
        if (p == PValue::NotANumber) {
            data = ChromosomeData();
            data.error = ReadError::NonNumericPValue;
            return data;
        }
        if (p == PValue::Zero)
            continue;
        data.value.append(value);
        bool ok = false;
        const int pos = position.toInt(&ok, 10);
        if (!ok) {
            data = ChromosomeData();
            data.error = ReadError::NonIntegerPosition;
            return data;
        }
        data.pos.append(pos);
    }
    if (data.pos.size() < 2) {
        // Refused with its one row kept (the command line draws it).
        if (data.pos.isEmpty())
            data = ChromosomeData();
        data.error = ReadError::TooFewRowsChromosome;
    }
    return data;
}

} // namespace reference
