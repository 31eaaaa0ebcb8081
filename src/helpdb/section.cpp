// LoadSection and ExpandSection: a section text from the data file into the
// text region, read as stored or expanded from LZSS through the WorkArea.
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "helpdb/text.h"

namespace helpdb {

namespace {

using core::Self;
namespace work = core::work;

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint16_t BlankFillSize = work::BlankFillEnd - work::LzssWindow + 1;  // 8192
constexpr std::uint16_t InputBufferEnd = work::InputBuffer + work::InputBufferSize;  // 7CFFh
constexpr std::uint16_t WindowMask = LzssWindowSize - 1;

void SetTextEnd(std::uint16_t end) { Self().viewer.textEnd = end; }

// What ExpandSection has still to read; lives for one expansion only.
struct CompressedInput {
    std::uint16_t remaining;     // compressed bytes still to deliver
    std::uint16_t readPosition;  // in the input buffer
    std::uint16_t bufferEnd;     // one past the last byte read into it:
                                 // nothing of an earlier text is delivered
};

// The next chunk of the data file into the input buffer: the bytes it
// brought, none on a read error. Kept apart from NextInputByte, which runs
// once per compressed byte.
[[gnu::noinline]] std::uint16_t ReadInputChunk(std::uint16_t wanted) {
    std::uint16_t got = 0;
    if (!platform::ReadFile(Self().helpdb.dataFileHandle, core::WorkPtr(work::InputBuffer), wanted, got)) return 0;
    return core::Min(got, wanted);
}

inline bool NextInputByte(const core::WorkView& area, CompressedInput& in, std::uint8_t& byte) {
    if (in.remaining == 0) return false;
    if (in.readPosition == in.bufferEnd) {
        const std::uint16_t wanted = core::Min(in.remaining, work::InputBufferSize);
        const std::uint16_t got = ReadInputChunk(wanted);
        // The file ends inside the text, or cannot be read: so does the input.
        if (got < wanted) in.remaining = got;
        if (got == 0) return false;
        in.readPosition = work::InputBuffer;
        in.bufferEnd = static_cast<std::uint16_t>(work::InputBuffer + got);
    }
    byte = area.Byte(in.readPosition++);
    --in.remaining;
    return true;
}

void MarkFirstLinkAsAccent(const core::WorkView& area) {
    for (std::uint16_t i = 0; i < FirstLinkSearchSize; ++i) {
        std::uint16_t at = static_cast<std::uint16_t>(work::TextStart + i);
        if (area.Byte(at) == MarkLink) {
            area.SetByte(at, MarkAccent);
            return;
        }
    }
}

}  // namespace

void ExpandSection(std::uint16_t compressedBytes) {
    const core::WorkView area;
    CompressedInput in{compressedBytes, InputBufferEnd, InputBufferEnd};
    std::uint16_t out = work::TextStart;
    std::uint16_t r = LzssFirstWrite;
    // Flag bits in the low byte; the high byte's ones count those left.
    std::uint16_t flags = 0;

    // False once the text region is full: the expansion stops there.
    auto produce = [&](std::uint8_t b) __attribute__((always_inline)) {
        if (out > work::TextRegionEnd) return false;
        area.SetByte(out++, b);
        area.SetByte(static_cast<std::uint16_t>(work::LzssWindow + r), b);
        r = (r + 1) & WindowMask;
        return true;
    };

    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            std::uint8_t f;
            if (!NextInputByte(area, in, f)) break;
            flags = static_cast<std::uint16_t>(0xFF00 | f);
        }
        std::uint8_t b1;
        if (!NextInputByte(area, in, b1)) break;
        if (flags & 1) {
            if (!produce(b1)) break;
            continue;
        }
        std::uint8_t b2;
        if (!NextInputByte(area, in, b2)) break;
        std::uint16_t p = static_cast<std::uint16_t>(b1 | ((b2 & 0xF0) << 4));
        unsigned k = (b2 & 0x0F) + LzssThreshold + 1;
        bool full = false;
        for (unsigned j = 0; j < k && !full; ++j, ++p)
            full = !produce(area.Byte(static_cast<std::uint16_t>(work::LzssWindow + (p & WindowMask))));
        if (full) break;
    }
    SetTextEnd(static_cast<std::uint16_t>(out - 1));
}

bool LoadSection(RecordSectionFunction record) {
    record();
    const core::WorkView area;
    const std::uint32_t position = area.Long(work::Descriptor);
    const std::uint16_t lengthWord = area.Word(work::Descriptor + 4);
    std::uint16_t handle = Self().helpdb.dataFileHandle;
    if (!platform::SeekFile(handle, position)) return false;

    platform::FillBytes(core::WorkPtr(work::LzssWindow), Blank, BlankFillSize);
    std::uint16_t n = lengthWord & LengthMask;
    if (lengthWord & CompressedBit) {
        ExpandSection(n);
    } else {
        std::uint16_t got = 0;
        if (n != 0 && !platform::ReadFile(handle, core::WorkPtr(work::TextStart), n, got)) return false;
        // A text the file holds only in part ends where the file does.
        SetTextEnd(static_cast<std::uint16_t>(work::TextStart + core::Min(got, n) - 1));
    }
    MarkFirstLinkAsAccent(area);
    return true;
}

}  // namespace helpdb
