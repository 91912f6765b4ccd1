#pragma once

// The name filters of the dialogs that open a data file. The window's own filter comes first,
// so it stays the one selected when the dialog opens; the summary-statistics filter after it
// also shows the compressed files and the outputs of the common association tools under their
// usual names (the reader itself goes by a file's content, never by its name).

#include "bytesource.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace filefilters {

inline QString allFiles()
{
    return QCoreApplication::translate("MyWidget", "All files (*)");
}

// PLINK 1.9 .assoc, .qassoc, .assoc.linear, .assoc.logistic; PLINK 2 .glm.linear,
// .glm.logistic (and .glm.firth, .glm.logistic.hybrid); REGENIE .regenie; BOLT-LMM .stats
// (also .bgen.stats); GCTA .ma, .mlma, .fastGWA; METAL .tbl (METAANALYSIS1.TBL: the dialog
// matches without regard to case); SAIGE .txt; compressed copies of any of them.
inline QStringList forDataFiles()
{
    // The compressed kinds' names come from the kinds themselves (bytesource.h).
    QStringList compressed;
    for (const QString &suffix : quorvel::compressedSuffixes())
        compressed << QStringLiteral("*.") + suffix;
    return {QCoreApplication::translate("MyWidget", "Image Files (*.txt *.csv)"),
            QCoreApplication::translate(
                "MyWidget", "Summary statistics (*.txt *.csv *.tsv %1 *.assoc *.qassoc *.linear "
                            "*.logistic *.glm.* *.regenie *.stats *.ma *.mlma *.fastGWA *.tbl "
                            "*.sumstats)")
                .arg(compressed.join(QLatin1Char(' '))),
            allFiles()};
}

} // namespace filefilters
