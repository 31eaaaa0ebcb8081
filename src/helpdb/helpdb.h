// The help database: the InfoFile, the data file's name tree and the loading
// of section texts into the WorkArea. Every operation that can fail says so.
#pragma once

#include <cstdint>

#include "helpdb/format.h"

namespace helpdb {

// InfoFile. OpenInfoFile leaves it open at offset 5 for the next operation.
bool OpenInfoFile();
bool OpenDataFile();     // reads the current record to WorkArea 1F40h, closes the InfoFile
void CloseDataFile();
void WriteInfoHeader();  // on the open InfoFile; outcome not tested

// Called by LoadSection with the SectionDescriptor at 1F40h before anything is
// read, so that the viewer's history names the section even when the load
// then fails.
using RecordSectionFunction = void (*)();

// Name lookup: the longest prefix of the NameBuffer with a section, or the
// default section, loaded. Showing it is the caller's.
bool LookUpName(RecordSectionFunction record);

// Section text at WorkArea 1F40h into TextStart..TextEnd.
bool LoadSection(RecordSectionFunction record);
void ExpandSection(std::uint16_t compressedBytes);

}  // namespace helpdb
