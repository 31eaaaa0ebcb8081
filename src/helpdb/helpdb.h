// The help database: the InfoFile, the data file's name tree and the loading
// of section texts into the WorkArea. Every operation that can fail says so.
#pragma once

#include <cstdint>

#include "core/constants.h"
#include "helpdb/format.h"
#include "platform/platform.h"

namespace helpdb {

// InfoFile. OpenInfoFile leaves it open at offset 5 for the next operation.
bool OpenInfoFile();
bool OpenInfoFileToRead();  // for readers that never write the choice of data file
void CloseInfoFile();
bool OpenDataFile();     // reads the current record to WorkArea 1F40h, closes the InfoFile
bool OpenDataFileNamed(platform::FarPtr path);
void CloseDataFile();
void WriteInfoHeader();  // on the open InfoFile; outcome not tested
std::uint16_t InfoFileHandle();
// From the header OpenInfoFile read.
std::uint8_t DataFileCount();
std::uint8_t CurrentDataFile();
bool InfoHeaderUsable();  // see IsUsable
void SetCurrentDataFile(std::uint8_t index);  // in the copy only: WriteInfoHeader writes it
// The title field of DataFileRecord `index`, or its first `bytes`, from the
// open InfoFile.
bool ReadDataFileTitle(unsigned index, platform::FarPtr to, std::uint16_t bytes, std::uint16_t& got);
// Makes data file `index` the current one, on disk too, and opens it.
bool SwitchDataFile(std::uint8_t index);

// Called by LoadSection with the SectionDescriptor at 1F40h before anything is
// read, so that the viewer's history names the section even when the load
// then fails.
using RecordSectionFunction = void (*)();

// What LoadSection and LookUpName return when they load nothing; a text
// loaded ends at TextStart - 1 (empty) or later.
constexpr std::uint16_t NoSection = 0;
static_assert(NoSection < core::work::TextStart - 1);

// Name lookup: the longest prefix of the NameBuffer with a section, or the
// default section, loaded; returns the text's end. Showing it is the
// caller's.
std::uint16_t LookUpName(RecordSectionFunction record);

// The walk of every name a lookup can reach, for tools that list or search
// a data file. Its storage is the caller's: the name so far and, for each
// level, where the walk goes on and which characters its chain has shown.
struct NameWalk {
    char name[core::NameLength + 1];
    std::uint32_t resumeAt[core::NameLength];
    std::uint8_t seen[core::NameLength][256 / 8];
};
// Called with each name (zero-terminated, `length` characters) and its
// SectionDescriptor at WorkArea 1F40h, ready for LoadSection; the walk goes
// on while it returns true.
using NameVisitFunction = bool (*)(const char* name, std::uint16_t length, void* context);
// In the order of the tree. A node that no lookup reaches (a character the
// upper-casing changes, one its chain has shown before, one past the
// NameBuffer's length) is passed over with everything below it. False on a
// seek or read error, and after `maxNodes` nodes: a damaged tree whose
// offsets form a cycle ends so.
bool WalkNames(NameWalk& walk, NameVisitFunction visit, void* context, std::uint32_t maxNodes);

// Section text at WorkArea 1F40h into TextStart..TextEnd; returns TextEnd.
std::uint16_t LoadSection(RecordSectionFunction record);
std::uint16_t ExpandSection(std::uint16_t compressedBytes);

// LZSS expansion into the WorkArea, for both codings the program reads: the
// section texts' and the built-in help's. Groups of a flag byte (its bits
// from the lowest up) and eight items: a literal byte, or a reference of two
// bytes whose second holds the length less 3 in its low `lengthBits` bits
// and the high bits of the window position above them. The window is the
// window's size of bytes just before the output, and the text produced
// follows it as the window's next positions; the caller fills it with
// blanks first, and the expansion only reads it.
struct LzssCoding {
    std::uint16_t windowMask;  // the window's size less 1
    std::uint16_t firstWrite;  // window position of the first byte produced
    std::uint8_t lengthBits;
    std::uint16_t output;      // WorkArea offset of the first byte produced
    std::uint16_t outputEnd;   // one past the last byte the output may take
};
// Expands `count` coded bytes held in the program's image, or with no image
// read from the data file at its position, until they or the output run
// out. Returns the offset just after the last byte produced.
std::uint16_t Expand(LzssCoding coding, const std::uint8_t* image, std::uint16_t count);

}  // namespace helpdb
