// Gene files: the first read of a GENCODE-sized GTF, the read from its cache, and the nearest
// gene of 10,000 leads.
//
//   bench_genes --write-gtf OUT.gtf.gz [GENES]   writes a GENCODE-like GTF, gzipped (62,000
//                                                genes, about 3.4 million lines, 1.5 GB of text)
//   bench_genes FILE [LEADS]                     times the reads and the annotation

#include "benchutil.h"
#include "genes.h"
#include "leads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

using namespace quorvel;

namespace {

// Twenty-four names: writeGtf() divides the genes by 24 and indexes here with the quotient, so the
// count of names and that divisor must change together.
const char *const kChromosomes[] = {"chr1",  "chr2",  "chr3",  "chr4",  "chr5",  "chr6",
                                    "chr7",  "chr8",  "chr9",  "chr10", "chr11", "chr12",
                                    "chr13", "chr14", "chr15", "chr16", "chr17", "chr18",
                                    "chr19", "chr20", "chr21", "chr22", "chrX",  "chrY"};
// The first entry goes to every third gene and the other four are picked by g % 4, so a change in
// the number of types needs the index expression in writeGtf() changed as well.
const char *const kTypes[] = {"protein_coding", "lncRNA", "processed_pseudogene", "misc_RNA",
                              "snRNA"};

// Writes a GTF laid out as GENCODE's: per gene a gene line and four transcripts, each with its
// transcript line, six exons, four CDS, start and stop codons and (every other one) a UTR,
// with GENCODE's attributes (about 440 bytes a line).
int writeGtf(const char *path, int genes)
{
    // Opened for binary writing at compression level 6.
    gzFile out = gzopen(path, "wb6");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    // zlib accepts a new buffer size only before the first read or write on the file, so this has
    // to stay ahead of the header.
    gzbuffer(out, 1 << 20);
    gzprintf(out, "##description: synthetic annotation laid out as GENCODE's\n"
                  "##provider: bench_genes\n##format: gtf\n");
    // A fixed seed, so the same number of genes gives the same text on each run and timings can be
    // compared.
    std::mt19937_64 random(7);
    // Rounded up so that g / perChromosome stays below 24. For 62,000 genes this is 2,584, and the
    // last gene, 61,999, lands on index 23; rounding down to 2,583 would give 24, past the end of
    // the names.
    const int perChromosome = (genes + 23) / 24;
    // Both count gene text only; the three header lines go straight to the file and are not
    // included.
    qint64 lines = 0, bytes = 0;
    QByteArray buffer;
    for (int g = 0; g < genes; ++g) {
        const char *chromosome = kChromosomes[g / perChromosome];
        // Each gene has a slot of 90,000 bases. It starts at most 19,999 into the slot and is at
        // most 61,999 long, so it ends within 81,998 of the slot's start: genes never overlap, and
        // starts ascend along a chromosome.
        const qint64 start = 10000 + qint64(g % perChromosome) * 90000 + qint64(random() % 20000);
        const qint64 length = 2000 + qint64(random() % 60000);
        // For example, gene 6 is divisible by 3 and takes entry 0, while gene 7 takes 1 + 7 % 4 =
        // 4, the last entry.
        const char *type = kTypes[g % 3 == 0 ? 0 : 1 + g % 4];
        const char strand = g % 2 ? '+' : '-';
        const QByteArray geneId = "ENSG" + QByteArray::number(g + 1).rightJustified(11, '0') + ".7";
        const QByteArray name = "GENE" + QByteArray::number(g + 1);
        const QByteArray geneAttrs = "gene_id \"" + geneId + "\"; gene_type \"" + type +
                                     "\"; gene_name \"" + name +
                                     "\"; level 2; hgnc_id \"HGNC:" + QByteArray::number(g + 1) +
                                     "\"; tag \"overlapping_locus\"; havana_gene \"OTTHUMG" +
                                     QByteArray::number(g + 1).rightJustified(11, '0') + ".2\";";
        // Appends one nine-column GTF line to the buffer, with chromosome and strand taken from
        // the current gene. Nothing reaches the file here; the buffer is flushed between genes.
        const auto line = [&](const char *feature, qint64 from, qint64 to,
                              const QByteArray &attrs) {
            buffer += chromosome;
            buffer += "\tHAVANA\t";
            buffer += feature;
            buffer += '\t' + QByteArray::number(from) + '\t' + QByteArray::number(to) + "\t.\t" +
                      strand + "\t.\t" + attrs + '\n';
            ++lines;
        };
        line("gene", start, start + length, geneAttrs);
        for (int t = 0; t < 4; ++t) {
            // Four numbers are set aside per gene, so transcript ids stay unique: gene 2 has 9 to
            // 12. The qint64 keeps the product from overflowing int for large gene counts.
            const QByteArray tid =
                "ENST" + QByteArray::number(qint64(g) * 4 + t + 1).rightJustified(11, '0') + ".5";
            // Each transcript is 100 bases shorter at either end than the one before. The fourth
            // loses 600 in all, which leaves at least 1,400 of the shortest gene's 2,000.
            const qint64 tStart = start + t * 100;
            const qint64 tEnd = start + length - t * 100;
            QByteArray attrs = "gene_id \"" + geneId + "\"; transcript_id \"" + tid +
                               "\"; gene_type \"" + type + "\"; gene_name \"" + name +
                               "\"; transcript_type \"" + type + "\"; transcript_name \"" + name +
                               "-20" + QByteArray::number(t + 1) +
                               "\"; level 2; protein_id \"ENSP" +
                               QByteArray::number(qint64(g) * 4 + t + 1).rightJustified(11, '0') +
                               ".1\"; transcript_support_level \"1\"; hgnc_id \"HGNC:" +
                               QByteArray::number(g + 1) + "\"; tag \"basic\"; tag \"CCDS\";";
            if (t == 1)
                attrs += " tag \"Ensembl_canonical\"; tag \"MANE_Select\";";
            attrs += " havana_gene \"OTTHUMG" + QByteArray::number(g + 1).rightJustified(11, '0') +
                     ".2\"; havana_transcript \"OTTHUMT" +
                     QByteArray::number(qint64(g) * 4 + t + 1).rightJustified(11, '0') + ".3\";";
            line("transcript", tStart, tEnd, attrs);
            // Six equal steps, with an exon on the first half of each, so exons are separated by
            // introns. With a span of 2,000 the step is 333: the second exon covers offsets 333 to
            // 499 and the last ends at 1,831, inside the transcript.
            const qint64 step = (tEnd - tStart) / 6;
            for (int e = 0; e < 6; ++e) {
                const qint64 from = tStart + e * step;
                const QByteArray exon =
                    attrs + " exon_number " + QByteArray::number(e + 1) + "; exon_id \"ENSE" +
                    QByteArray::number(qint64(g) * 24 + t * 6 + e + 1).rightJustified(11, '0') +
                    ".1\";";
                line("exon", from, from + step / 2, exon);
                // The first and last exons stay without coding sequence.
                if (e >= 1 && e <= 4)
                    line("CDS", from, from + step / 2, exon);
            }
            // GTF ends are inclusive, so + 2 makes a codon of three bases. This one begins where
            // the first CDS does.
            line("start_codon", tStart + step, tStart + step + 2, attrs);
            line("stop_codon", tEnd - step, tEnd - step + 2, attrs);
            if (t % 2 == 0)
                line("UTR", tStart, tStart + step / 2, attrs);
        }
        // Checked once per gene, so the buffer can pass 1 MiB by one gene's text. Batching spares
        // a zlib call for each line.
        if (buffer.size() > (1 << 20)) {
            bytes += buffer.size();
            // gzwrite returns the count of uncompressed bytes taken, or 0 on an error.
            if (gzwrite(out, buffer.constData(), unsigned(buffer.size())) != int(buffer.size())) {
                std::fprintf(stderr, "cannot write %s\n", path);
                return 1;
            }
            buffer.clear();
        }
    }
    bytes += buffer.size();
    // The order matters: the rest of the text must go out before gzclose, which flushes the
    // compressor and writes the gzip trailer, and so can still report a failed write.
    if ((!buffer.isEmpty() &&
         gzwrite(out, buffer.constData(), unsigned(buffer.size())) != int(buffer.size())) ||
        gzclose(out) != Z_OK) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %s: %d genes, %lld lines, %.2f GB of text\n", path, genes, (long long)lines,
                bytes / 1e9);
    return 0;
}

} // namespace

// Returns 2 on wrong usage and 1 when a step fails. The steps build on each other: the first read
// fills the cache that the later reads use, and its genes feed the comparison, the index and the
// leads.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--write-gtf") == 0)
        return writeGtf(argv[2], argc > 3 ? std::max(24, atoi(argv[3])) : 62000);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_genes --write-gtf OUT.gtf.gz [GENES]\n"
                             "       bench_genes FILE [LEADS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int leads = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    QTemporaryDir cache; // a cache of this run only: the first read is a real one
    if (!cache.isValid())
        return 1;

    QElapsedTimer t;
    t.start();
    // std::clock counts the processor time of the whole process, so work on two threads can add up
    // to more than the wall time.
    const std::clock_t cpu = std::clock();
    int progressCalls = 0;
    const GeneFile first = loadGeneFile(path, cache.path(), [&](qint64, qint64) {
        ++progressCalls;
        return true;
    });
    // Both clocks are read before anything else is done with the result, so counting exons and
    // printing are not timed.
    const double firstMs = t.nsecsElapsed() / 1e6;
    const double firstCpu = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    if (!first.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(first.error));
        return 1;
    }
    qsizetype exons = 0;
    for (const Gene &g : first.genes)
        exons += g.exons.size();
    std::printf("first read (text, then the cache written): %.0f ms (CPU %.2f s, both threads), "
                "%lld genes (%s), %lld exons, %d progress calls, peak %.0f MiB\n",
                firstMs, firstCpu, (long long)first.genes.size(),
                qPrintable(geneFileKindName(first.kind)), (long long)exons, progressCalls,
                bench::peakMiB());

    // Each run is printed by itself rather than the best of three, so variation between them
    // shows.
    for (int i = 0; i < 3; ++i) {
        t.restart();
        const std::clock_t cpuCached = std::clock();
        const GeneFile cached = loadGeneFile(path, cache.path());
        const double ms = t.nsecsElapsed() / 1e6;
        const double cpuMs = double(std::clock() - cpuCached) * 1000 / CLOCKS_PER_SEC;
        // Stops if the genes were not served from the cache, since the time would then be that of
        // another full read, or if they differ from the first read. The comparison comes after the
        // clocks are read.
        if (!cached.fromCache || cached.genes != first.genes) {
            std::fprintf(stderr, "the cache did not give the same genes\n");
            return 1;
        }
        std::printf("read from the cache: %.1f ms (CPU %.0f ms)\n", ms, cpuMs);
    }

    t.restart();
    const std::clock_t cpuIndex = std::clock();
    // Built once outside the annotation timing, so the time for the leads leaves out this cost.
    const GeneIndex index(first.genes, false);
    std::printf("index built: %.1f ms (CPU %.0f ms)\n", t.nsecsElapsed() / 1e6,
                double(std::clock() - cpuIndex) * 1000 / CLOCKS_PER_SEC);

    std::mt19937_64 random(11);
    QList<Locus> loci(leads);
    for (Locus &l : loci) {
        // Drawn with replacement, so several leads may fall near the same gene.
        const Gene &g = first.genes.at(qsizetype(random() % quint64(first.genes.size())));
        l.label = QString(g.chromosome).remove(QStringLiteral("chr")); // the data's own style
        // From 100,000 bases before the gene's start to 99,999 after it, and never below 1: a
        // start of 12,000 with a draw of 5,000 gives -83,000, which becomes 1.
        l.position = int(std::max<qint64>(1, g.start + qint64(random() % 200000) - 100000));
    }
    qsizetype named = 0;
    const std::clock_t cpuAnnotate = std::clock();
    const double annotateMs = bench::bestMs(5, [&] {
        index.annotate(&loci);
        // The count runs inside the timed step, so its pass over the leads is part of the figure;
        // the value kept is that of the last run.
        named = std::count_if(loci.begin(), loci.end(),
                              [](const Locus &l) { return !l.gene.isEmpty(); });
    });
    // A mean over the five runs, whereas the wall time is the best of them, so the two need not
    // describe the same run.
    const double annotateCpu = double(std::clock() - cpuAnnotate) * 1000 / CLOCKS_PER_SEC / 5;
    std::printf("%d leads annotated: %.2f ms (best of 5; CPU %.1f ms a run), %lld with a gene\n",
                leads, annotateMs, annotateCpu, (long long)named);
    return 0;
}
