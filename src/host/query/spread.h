// A search of a search file's sections spread over the processors the
// process may use: the threads take the parts of the data file's hash and
// then the runs of sections in turn, and the hits come back in the order of
// the sections.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/query/search.h"
#include "host/query/searchfile.h"

namespace host::query {

// The processors this process may run on (its affinity), at least one.
unsigned UsableProcessors();

// The hits of the text (code page 866) in the file's sections, marked as of
// `dataFile`, found by so many threads. None when the search file turns out
// not to match its data file, or to be damaged in a section it had to read.
std::optional<std::vector<Hit>> SearchSpread(SearchFile& file, std::string_view cp866Text, unsigned dataFile,
                                             unsigned threads);

}  // namespace host::query
