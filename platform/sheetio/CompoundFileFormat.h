#pragma once

#include <QtGlobal>

// The layout constants of a compound file (version 3, 512-byte sectors) that
// its reader and writer share.
namespace platform::sheetio::cfb {

inline constexpr unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int HeaderSize = 512;
constexpr int HeaderDifatEntries = 109;
constexpr int DirectoryEntrySize = 128;
constexpr int SectorShift = 9;
constexpr int MiniSectorShift = 6;
constexpr quint32 MiniStreamCutoff = 4096;

enum EntryType : quint8
{
    EmptyEntry = 0,
    StorageEntry = 1,
    StreamEntry = 2,
    RootEntry = 5,
};

} // namespace platform::sheetio::cfb
