// The nearest gene of a position (GeneIndex in genes.h): an interval index per chromosome.

#include "genes.h"

#include "chromosomes.h"
#include "leads.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quorvel {

GeneIndex::GeneIndex(QList<Gene> genes, bool allGenes) : m_genes(std::move(genes))
{
    bool biotypes = false;
    for (const Gene &g : std::as_const(m_genes))
        biotypes = biotypes || !g.biotype.isEmpty();
    const bool prefer = biotypes && !allGenes;

    QHash<QString, std::vector<qint32>> all, preferred;
    QHash<QString, QString> keys; // a file names a few chromosomes many times
    for (qsizetype i = 0; i < m_genes.size(); ++i) {
        const Gene &g = m_genes.at(i);
        auto known = keys.constFind(g.chromosome);
        if (known == keys.constEnd())
            known = keys.insert(g.chromosome, chromosomeKey(g.chromosome));
        const QString &key = known.value();
        all[key].push_back(qint32(i));
        if (prefer && g.biotype.compare(QLatin1String("protein_coding"), Qt::CaseInsensitive) == 0)
            preferred[key].push_back(qint32(i));
    }
    const auto build = [&](std::vector<qint32> order) {
        // Stable: genes of one start keep the file's order.
        std::stable_sort(order.begin(), order.end(),
                         [&](qint32 a, qint32 b) { return m_genes[a].start < m_genes[b].start; });
        Chromosome c;
        c.gene = std::move(order);
        c.start.reserve(c.gene.size());
        c.maxEnd.reserve(c.gene.size());
        qint64 maxEnd = std::numeric_limits<qint64>::min();
        for (const qint32 g : c.gene) {
            c.start.push_back(m_genes[g].start);
            maxEnd = std::max(maxEnd, m_genes[g].end);
            c.maxEnd.push_back(maxEnd);
        }
        return c;
    };
    for (auto it = all.begin(); it != all.end(); ++it) {
        Genes &genes = m_chromosomes[it.key()];
        genes.all = build(std::move(it.value()));
        if (const auto p = preferred.find(it.key()); p != preferred.end())
            genes.preferred = build(std::move(p.value()));
    }
}

NearestGene GeneIndex::search(const Chromosome &c, qint64 position) const
{
    // Genes [0, right) start at or before the position.
    const qsizetype right =
        std::upper_bound(c.start.begin(), c.start.end(), position) - c.start.begin();
    NearestGene best;
    qint64 bestStartGap = 0;
    const auto consider = [&](qsizetype i, qint64 distance) {
        const qint32 g = c.gene[size_t(i)];
        const qint64 startGap = std::abs(m_genes[g].start - position);
        if (best.gene < 0 || distance < best.distance ||
            (distance == best.distance &&
             (startGap < bestStartGap || (startGap == bestStartGap && g < best.gene)))) {
            best.gene = g;
            best.distance = distance;
            bestStartGap = startGap;
        }
    };
    if (right > 0) {
        const qint64 reach = c.maxEnd[size_t(right - 1)];
        // Inside a gene: the one that starts last (nearest start) holding the position; else the
        // genes that end last before it. Going back, the search stops where no earlier gene
        // reaches as far.
        const qint64 target = reach >= position ? position : reach;
        for (qsizetype i = right - 1; i >= 0 && c.maxEnd[size_t(i)] >= target; --i) {
            const qint64 end = m_genes[c.gene[size_t(i)]].end;
            if (end >= target) {
                consider(i, end >= position ? 0 : position - end);
                // Earlier genes start farther away: only one of the same start may still tie.
                if (i > 0 && c.start[size_t(i - 1)] != c.start[size_t(i)])
                    break;
            }
        }
    }
    // The first genes that start after the position (all of one start tie on everything but
    // the file's order).
    for (qsizetype i = right;
         i < qsizetype(c.start.size()) && c.start[size_t(i)] == c.start[size_t(right)]; ++i)
        consider(i, c.start[size_t(i)] - position);
    return best;
}

NearestGene GeneIndex::nearest(QStringView chromosome, qint64 position) const
{
    const auto it = m_chromosomes.constFind(chromosomeKey(chromosome));
    if (it == m_chromosomes.constEnd())
        return {};
    return search(it->preferred.gene.empty() ? it->all : it->preferred, position);
}

void GeneIndex::annotate(QList<Locus> *loci) const
{
    // The loci share a few labels: each is looked up once.
    QHash<QString, const Chromosome *> byLabel;
    for (Locus &l : *loci) {
        auto it = byLabel.constFind(l.label);
        if (it == byLabel.constEnd()) {
            const auto c = m_chromosomes.constFind(chromosomeKey(l.label));
            it = byLabel.insert(l.label, c == m_chromosomes.constEnd() ? nullptr
                                         : c->preferred.gene.empty()   ? &c->all
                                                                       : &c->preferred);
        }
        const NearestGene n = *it ? search(**it, l.position) : NearestGene();
        l.gene = n.gene >= 0 ? m_genes.at(n.gene).name : QString();
        l.geneDistance = n.distance;
    }
}

} // namespace quorvel
