// The decompiler over an arbitrary data file: no crash, no read or write
// outside the buffers, memory that stays within the fuzzer's limits, and
// either a refusal of the file or source that compiles to the sections the
// viewer reaches in it, byte for byte.
#include <stdexcept>

#include "common.h"
#include "hc/hc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::string source;
    try {
        source = hc::Decompile(file);
    } catch (const std::runtime_error&) {
        return 0;  // not a well-formed data file: refused
    }
    const hc::Compiled again = hc::Compile(source, "decompiled.src");
    if (again.Failed()) fuzz::Finding("decompiled source does not compile");
    const hc::StoredSections before(file), after(again.data);
    if (after.Size() != before.Size()) fuzz::Finding("the round trip changed the number of sections");
    for (std::size_t i = 0; i < before.Size(); ++i) {
        if (after.Name(i) != before.Name(i)) fuzz::Finding("the round trip changed a name");
        const std::string text = before.Text(i);
        if (after.Text(i) != text) fuzz::Finding("the round trip changed a text");
    }
    return 0;
}
