#pragma once

// Plain files: the text is the file, read where it lies.

#include "bytesource.h"

namespace quorvel {

// Any file that no compressed kind recognises. The sniffer asks it last; it takes every file.
extern const SourceKind kPlainKind;

} // namespace quorvel
