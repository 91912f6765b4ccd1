/*
 * Reduces a chromosome label to one key in steps whose order matters: a RefSeq accession is cut to
 * its two-digit number, a "chr" prefix is dropped, then numbers and letters are mapped, so
 * "NC_000023.11", "chr23" and "x" all end as "X".
 */
#include "chromosomes.h"

namespace quorvel {

QString chromosomeKey(QStringView label)
{
    QStringView s = label.trimmed();
    // RefSeq's accessions of the GRCh37 and GRCh38 chromosomes (NC_000001.11 is chromosome 1;
    // NC_012920 is the mitochondrion).
    if (s.startsWith(QLatin1String("NC_0000")) && s.size() >= 9) {
        bool ok = false;
        const int n = s.sliced(7, 2).toInt(&ok);
        if (ok && n >= 1 && n <= 24 && (s.size() == 9 || s[9] == QLatin1Char('.')))
            s = s.sliced(7, 2);
    } else if (s.startsWith(QLatin1String("NC_012920")) &&
               (s.size() == 9 || s[9] == QLatin1Char('.'))) {
        return QStringLiteral("MT");
    }
    if (s.size() > 3 && s.first(3).compare(QLatin1String("chr"), Qt::CaseInsensitive) == 0)
        s = s.sliced(3);
    // At most nine digits, so toInt() cannot overflow; a longer number stays text. "007" becomes
    // "7".
    bool digits = !s.isEmpty() && s.size() <= 9;
    for (const QChar c : s)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (digits) {
        switch (s.toInt()) {
        case 23:
            return QStringLiteral("X");
        case 24:
            return QStringLiteral("Y");
        case 25:
            return QStringLiteral("XY");
        case 26:
            return QStringLiteral("MT");
        default:
            return QString::number(s.toInt());
        }
    }
    const QString upper = s.toString().toUpper();
    if (upper == QLatin1String("M") || upper == QLatin1String("MT"))
        return QStringLiteral("MT");
    if (upper == QLatin1String("X") || upper == QLatin1String("Y") || upper == QLatin1String("XY"))
        return upper;
    // Case is folded only for the names above; other labels keep theirs.
    return s.toString();
}

} // namespace quorvel
