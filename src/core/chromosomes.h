#pragma once

// Chromosome labels as files write them: "chr1" and "1", "chrX", "X" and "23", "chrM", "MT",
// "M" and "26", "XY" and "25", "Y" and "24" name the same chromosome. Gene files, results
// files and reference panels each keep their own style; every comparison between them goes
// through the key below.

#include <QString>
#include <QStringView>

namespace quorvel {

// The canonical key of a chromosome label: "1" to "22" (leading zeros dropped), "X", "Y",
// "XY" (the pseudo-autosomal region PLINK numbers 25) and "MT". A leading "chr" in any case is
// dropped first; the numbers PLINK gives the others (23 X, 24 Y, 25 XY, 26 MT) and "M" map to
// their letters; RefSeq's accessions of the human chromosomes (NC_000001.11, NC_000023.11,
// NC_012920.1) give theirs. Any other label keeps its text after "chr" (contigs such as
// "chr6_GL000250v2_alt" become "6_GL000250v2_alt"), so that two styles of one contig meet.
QString chromosomeKey(QStringView label);

} // namespace quorvel
