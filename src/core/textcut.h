#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quorvel {

// The first maxBytes bytes of a UTF-8 text, shortened further where the cut would fall
// inside a multi-byte character, so that the result always decodes to whole characters.
QByteArray cutAtCharBoundary(const QByteArray &utf8, int maxBytes);

// Stores `utf8` cut as above to at most maxBytes bytes into a fixed buffer, the rest of which
// is zeroed: a C string whatever the text (the cut leaves room for the terminator).
template <std::size_t N> void storeCut(char (&buffer)[N], const QByteArray &utf8, int maxBytes)
{
    static_assert(N > 1);
    const QByteArray cut = cutAtCharBoundary(utf8, std::min(maxBytes, int(N) - 1));
    std::memset(buffer, 0, N);
    std::memcpy(buffer, cut.constData(), std::size_t(cut.size()));
}

} // namespace quorvel
