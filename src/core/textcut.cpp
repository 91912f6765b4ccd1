#include "textcut.h"

namespace quorvel {

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the sequence a lead byte announces; 0 for a byte that cannot start one.
int sequenceLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

} // namespace

QByteArray cutAtCharBoundary(const QByteArray &utf8, int maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    if (utf8.size() <= maxBytes)
        return utf8;
    // The cut falls inside a character only when the first byte left out continues a
    // sequence whose lead byte is kept. Look back over at most three continuation bytes for
    // that lead; bytes that belong to no well-formed sequence are left as they are.
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.constData());
    const int cut = maxBytes;
    if (!isContinuation(bytes[cut]))
        return utf8.left(cut);
    int lead = cut - 1;
    while (lead >= 0 && cut - lead <= 3 && isContinuation(bytes[lead]))
        --lead;
    if (lead >= 0 && cut - lead <= 3 && lead + sequenceLength(bytes[lead]) > cut)
        return utf8.left(lead);
    return utf8.left(cut);
}

} // namespace quorvel
