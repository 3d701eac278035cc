// The payload's coder and the stamps', compiled once here rather than in each unit that reads or
// writes a file (CompiledCoder.h explains the rule). The payload is written straight from its field
// tables (PayloadWriter) and its layers pulled chunk by chunk (PayloadDecoder), so of its own coder
// only the tree's two directions are made.

#include "core/coding/Record.h"
#include "core/document/file/Payload.h"
#include "core/document/sync/SyncStamp.h"

namespace pelto {

template struct CompiledCoder<SyncStamp>;
template Json CompiledCoder<DocumentFile::Payload>::encode(const DocumentFile::Payload&, const Encoder&);
template DocumentFile::Payload CompiledCoder<DocumentFile::Payload>::decode(const Decoder&);

} // namespace pelto
