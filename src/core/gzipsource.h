#pragma once

// gzip files: one member after the other, read whole as `gzip -dc` reads them.

#include "bytesource.h"

#include <vector>

namespace quorvel {

// A file that starts with the gzip magic bytes 1f 8b (a BGZF file too, which the sniffer asks
// about before). A member header with another method than deflate, reserved flag bits set, or
// cut short is a broken header.
extern const SourceKind kGzipKind;

// The first member header of a gzip file, as far as the sniffers need it: Yes with the bytes
// of its extra field in `extra` (none when it has no extra field), No when the file does not
// start with the gzip magic bytes, BrokenHeader or ReadFailed.
Sniff gzipHeader(int fd, const unsigned char *head, qint64 got, std::vector<unsigned char> *extra);

} // namespace quorvel
