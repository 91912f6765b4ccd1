#pragma once

// Gene files and the nearest gene of a position: one header for the three units behind it,
// the reading of the kinds (genes.cpp), the cache of what was read (genecache.cpp) and the
// nearest-gene index (nearestgene.cpp), since every user of one takes the genes of another.
//
// Read kinds, recognised from the content (never the name), plain or compressed as any data
// file (gzip, BGZF, zstd):
//  - GTF (GENCODE, Ensembl, UCSC) and GFF3 (Ensembl, GENCODE, RefSeq): the `gene` features
//    with their name (gene_name / Name, else the id), biotype (gene_type, gene_biotype or
//    biotype) and strand. A GTF without gene lines gets its genes from the span of each
//    gene_id's transcripts and exons. Exons are those of the canonical transcript (a tag
//    holding "canonical", such as Ensembl_canonical), else of the gene's first transcript.
//  - UCSC genePred tables (refGene.txt, ncbiRefSeq.txt, knownGene), with or without the
//    leading `bin` column: one gene per name (name2 where the table has it) and chromosome,
//    spanning its transcripts, with the exons of its longest transcript.
//  - BED with 4 to 12 columns (name, strand, BED12 blocks as exons).
//  - PLINK gene lists (glist-hg19: `chr start end name`, separated by spaces).
//
// Every position here is 1-based with both ends included, as GTF, GFF3 and the positions of
// association results are: the 0-based, half-open starts of BED and genePred get one added.
// PLINK lists are taken as written (base-pair positions, both ends included).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

struct Locus;

struct Exon
{
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const Exon &) const = default;
};

struct Gene
{
    QString chromosome; // as the file writes it
    qint64 start = 0;   // 1-based, both ends included
    qint64 end = 0;
    QString name;    // gene_name / Name, else the id
    QString id;      // gene_id / ID, or the name where the file has no ids
    QString biotype; // empty where the file gives none
    char strand = '.';
    QList<Exon> exons; // sorted by start
    bool operator==(const Gene &) const = default;
};

enum class GeneFileKind { Unknown, Gtf, Gff3, GenePred, Bed, PlinkList };

// The kind's name for messages ("GTF", "GFF3", "genePred", "BED", "PLINK gene list").
QString geneFileKindName(GeneFileKind kind);

struct GeneFile
{
    GeneFileKind kind = GeneFileKind::Unknown;
    QList<Gene> genes; // in the order of the file
    QString error;     // "FILE: line N: reason"; empty when the file was read
    bool fromCache = false;
};

// Called now and then while a file is read with the bytes of text done and the text's size
// (an estimate for compressed files); returning false cancels the read.
using GeneProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads a gene file. A line that does not fit the file's kind refuses the whole file, with
// its line number in the message; so does a file whose kind is not recognised.
GeneFile readGeneFile(const QString &path, const GeneProgress &progress = {});

// readGeneFile through a binary cache in `cacheFolder` (created when missing): the cache of a
// file is found by its device and inode, used only while the file's size and modification
// time are those it was made from and its checksum holds, and otherwise made again (written
// whole, beside the old one, then renamed over it). A cache that cannot be written is no
// error: the genes are read from the file.
GeneFile loadGeneFile(const QString &path, const QString &cacheFolder,
                      const GeneProgress &progress = {});

// The cache file `loadGeneFile` uses for `path` in `cacheFolder` (empty when the file does
// not exist).
QString geneCachePath(const QString &path, const QString &cacheFolder);

// The nearest gene of a position.
struct NearestGene
{
    qsizetype gene = -1;  // index into the genes the index was built from; -1: none
    qint64 distance = -1; // 0 inside the gene, else the bases to the nearer end of its body
};

// An interval index per chromosome (by chromosomeKey): the genes sorted by start, with the
// largest end so far, searched by binary search.
class GeneIndex
{
public:
    GeneIndex() = default;
    // `allGenes` false: where the genes have biotypes, only protein_coding ones are found
    // (on a chromosome with none of them, every gene is).
    GeneIndex(QList<Gene> genes, bool allGenes);

    // The gene whose body holds `position`, else the nearest by distance to its body; ties go
    // to the gene whose start is nearer, then to the earlier gene of the file.
    NearestGene nearest(QStringView chromosome, qint64 position) const;

    const QList<Gene> &genes() const { return m_genes; }
    bool isEmpty() const { return m_genes.isEmpty(); }

    // Sets each locus's gene and distance (none: empty name, distance -1).
    void annotate(QList<Locus> *loci) const;

private:
    struct Chromosome
    {
        std::vector<qint64> start;  // sorted
        std::vector<qint64> maxEnd; // the largest end of entries 0..i
        std::vector<qint32> gene;   // index into m_genes
    };
    struct Genes
    {
        Chromosome preferred; // the protein-coding genes where biotypes are known, else empty
        Chromosome all;
    };
    NearestGene search(const Chromosome &c, qint64 position) const;

    QList<Gene> m_genes;
    QHash<QString, Genes> m_chromosomes;
};

} // namespace quorvel
