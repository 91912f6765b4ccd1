/*
 * Builds small random tables of labels, positions and p-values, with malformed fields and lines
 * mixed in. make draws the rate of odd content and the column order once per file, then calls the
 * helpers, which read that rate; pValue also sets the member flags that make returns. Every choice
 * comes from one seeded generator, so adding, dropping or reordering a draw changes the files a
 * seed gives.
 */
#include "filemaker.h"

#include <QList>
#include <QString>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reference {

namespace {

QByteArray join(const QByteArrayList &parts, char d)
{
    QByteArray out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += d;
        out += parts[i];
    }
    return out;
}

} // namespace

GeneratedFile FileMaker::make()
{
    m_beyond = false;
    m_above = false;
    // Half of the files have no odd fields or lines, so that they are read to the end.
    m_odd = chance(50) ? 0 : 1 + pick(8);
    const char delimiters[] = {'\t', ' ', ','};
    const char d = delimiters[pick(3)];
    const QByteArray lineEnd = chance(25) ? "\r\n" : "\n";

    // Column layout: chromosome, position and p-value in some order, with extra columns.
    QList<int> roles = {0, 1, 2};
    std::shuffle(roles.begin(), roles.end(), m_rng);
    for (int extra = pick(3); extra > 0; --extra)
        roles.insert(pick(int(roles.size()) + 1), 3);

    QByteArray out;
    if (chance(8))
        out += "\xEF\xBB\xBF";
    // Without a header the reference reader takes columns 1, 2 and 3 as label, position and
    // p-value, which the shuffled order need not match.
    if (!chance(25)) {
        QByteArrayList names;
        for (int role : roles)
            names << headerName(role);
        if (chance(m_odd))
            names.insert(pick(int(names.size()) + 1), QByteArray());
        out += join(names, d) + lineEnd;
    }
    const char *labels[] = {"1",  "2", "3",    "X",    "x",        "01",  "chr1",
                            " 1", "",  "\xFF", "\xFE", "\xC3\xA9", "1\r", "\xE2\x82"};
    int label = pick(4);
    const int rows = pick(25);
    for (int r = 0; r < rows; ++r) {
        if (chance(5)) {
            const char *blank[] = {"", "\r", " ", "  ", "\t", ",,"};
            // A lone space in a space-delimited file splits into two fields and is refused as a
            // short row, so with m_odd at 0 just the first two are drawn.
            out += QByteArray(blank[m_odd ? pick(6) : pick(2)]) + lineEnd;
            continue;
        }
        // The label carries over from row to row, which forms runs; the odd labels can turn up
        // even when m_odd is 0.
        if (chance(25))
            label = chance(80) ? pick(4) : pick(int(std::size(labels)));
        QByteArrayList fields;
        for (int role : roles) {
            switch (role) {
            case 0:
                fields << labels[label];
                break;
            case 1:
                fields << position();
                break;
            case 2:
                fields << pValue();
                break;
            default:
                fields << (chance(50) ? QByteArray("0.3") : QByteArray("beta"));
            }
        }
        if (chance(m_odd))
            fields.removeLast();
        if (chance(m_odd))
            fields.insert(pick(int(fields.size()) + 1), QByteArray());
        // Nothing is quoted, so a field holding the delimiter becomes two, as "1,5" does in a
        // comma-delimited file.
        out += join(fields, d);
        if (chance(m_odd))
            out.insert(pick(int(out.size()) + 1), '\r');
        out += lineEnd;
    }
    // At least one byte stays, and the cut may fall inside a row or a character. The flags stay
    // set even if the p-value behind them is cut off. An empty text is left out because pick(0)
    // would divide by zero.
    if (chance(m_odd ? 10 : 3) && !out.isEmpty())
        out.truncate(pick(int(out.size())) + 1);
    if (chance(3)) {
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        out = utf16(QString::fromUtf8(out));
    }
    return {out, m_beyond, m_above};
}

// With m_odd at 0, chance(100) always holds and leaves names the reference reader recognises for
// the three needed columns; "BP" and "p_value" are among those it does not.
QByteArray FileMaker::headerName(int role)
{
    const char *chr[] = {"chr", "CHR", "Chromosome", "snpid", "some", "chrom "};
    const char *pos[] = {"pos", "POS", "Position", "BP", "bp_pos"};
    const char *p[] = {"pval", "P", "p", "P-value", "PVAL", "p_value", "P "};
    const char *extra[] = {"beta", "se", "x", "id"};
    switch (role) {
    case 0:
        return chr[chance(100 - m_odd) ? pick(3) : pick(6)];
    case 1:
        return pos[chance(100 - m_odd) ? pick(3) : pick(5)];
    case 2:
        return p[chance(100 - m_odd) ? pick(5) : pick(7)];
    default:
        return extra[pick(4)];
    }
}

QByteArray FileMaker::position()
{
    if (chance(m_odd)) {
        // 2147483647 is the largest int and 2147483648 one too many. Divided by 100, as the
        // genome-wide read does, 199, 99 and -150 give 1, 0 and -1.
        const char *odd[] = {"12.5", "2147483648", "-2147483648", "2147483647", "+3",   " 7",
                             "7 ",   "0x10",       "abc",         "",           "-150", "199",
                             "99",   "\u00A05",    "1e3",         "007"};
        return odd[pick(int(std::size(odd)))];
    }
    return QByteArray::number(int(m_rng() % 300000000));
}

QByteArray FileMaker::pValue()
{
    if (chance(m_odd * 2)) {
        const char *odd[] = {"NA",  "na",   "0",   "0.0",        "-0",   " 0.5",  "+3", "nan",
                             "inf", "-inf", "1,5", "0x10",       "12.5", "",      ".5", "5.",
                             "1e",  "-0.5", "N/A", "\u00A00.25", "1e-5", "0e-400"};
        return odd[pick(int(std::size(odd)))];
    }
    if (chance(m_odd + 1)) {
        // 1e-310 is subnormal, 1e-400 is smaller than any subnormal, and 1e400 alone lies above
        // the range, so it alone sets m_above.
        const char *beyond[] = {"1e-400", "2.5e-320", "1e400",  "4.9e-324",
                                "1e-310", " 3e-500",  "-1e-400"};
        m_beyond = true;
        const char *chosen = beyond[pick(int(std::size(beyond)))];
        m_above = m_above || std::strcmp(chosen, "1e400") == 0;
        return chosen;
    }
    // A decimal of 1 to 20 digits, with a point and an exponent now and then.
    QByteArray digits;
    for (int n = 1 + pick(chance(80) ? 5 : 20); n > 0; --n)
        digits += char('0' + pick(10));
    if (chance(70))
        digits.insert(pick(int(digits.size()) + 1), '.');
    if (chance(40)) {
        // The case of the letter tells the sign of the exponent, and the test for 'E' below relies
        // on it.
        digits += chance(50) ? "e-" : "E";
        digits += QByteArray::number(pick(330));
    }
    bool ok = false;
    const double p = QString::fromLatin1(digits).toDouble(&ok);
    // "3e-310" parses to a subnormal and sets m_beyond alone; "12E320" is refused and sets both
    // flags.
    if (!ok || std::fpclassify(p) == FP_SUBNORMAL)
        m_beyond = true;
    // toDouble refuses a number only when it is beyond the range, and a positive exponent
    // can only take it above.
    if (!ok && digits.contains('E'))
        m_above = true;
    return digits;
}

} // namespace reference
