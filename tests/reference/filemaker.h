#pragma once

// Random association-results files made to hit the reader's rules and Qt's corners: the
// differential test and the benchmarks feed them to the fast reader and to the reference.

#include <QByteArray>
#include <QByteArrayList>

#include <random>

namespace reference {

struct GeneratedFile
{
    QByteArray content;
    // A p-value outside the normal range of double (too small for it, a subnormal one, or too
    // large) was written.
    bool beyondDouble = false;
    // Among them, one above the largest double (a p-value no reader takes).
    bool aboveDouble = false;
};

class FileMaker
{
public:
    explicit FileMaker(quint32 seed) : m_rng(seed) {}

    GeneratedFile make();

private:
    bool chance(int percent) { return int(m_rng() % 100) < percent; }
    int pick(int n) { return int(m_rng() % quint32(n)); }

    QByteArray headerName(int role);
    QByteArray position();
    QByteArray pValue();

    std::mt19937 m_rng;
    int m_odd = 1;
    bool m_beyond = false;
    bool m_above = false;
};

} // namespace reference
