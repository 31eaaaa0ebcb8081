// LoadSection and ExpandSection: a section text from the data file into the
// text region, read as stored or expanded from LZSS through the WorkArea; and
// the LZSS expansion itself, which the built-in help's coding shares.
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "helpdb/state.h"
#include "helpdb/text.h"

namespace helpdb {

namespace {

namespace work = core::work;

constexpr std::uint16_t BlankFillSize = work::BlankFillEnd - work::LzssWindow + 1;  // 8192
constexpr std::uint16_t InputBufferEnd = work::InputBuffer + work::InputBufferSize;  // 7CFFh

// What an expansion has still to read; lives for one expansion only.
struct CompressedInput {
    const std::uint8_t* image;   // the coded bytes in the program's image;
                                 // none: the data file's, through the input buffer
    std::uint16_t unread;        // compressed bytes still to read into the buffer
    std::uint16_t readPosition;  // in the image, or in the input buffer
    std::uint16_t bufferEnd;     // one past the last byte to deliver from there:
                                 // nothing of an earlier text is delivered
};

// The next chunk of the data file into the input buffer: the bytes it
// brought, none on a read error. Kept apart from NextInputByte, which runs
// once per compressed byte.
[[gnu::noinline]] std::uint16_t ReadInputChunk(std::uint16_t wanted) {
    std::uint16_t got = 0;
    if (!platform::ReadFile(Own().dataFileHandle, core::WorkPtr(work::InputBuffer), wanted, got)) return 0;
    return core::Min(got, wanted);
}

// The next compressed byte. While the buffer lasts that takes one comparison;
// at its end the next chunk is read from the data file. Coded bytes in the
// program's image are all in the buffer from the start.
inline bool NextInputByte(const core::WorkView& area, CompressedInput& in, std::uint8_t& byte) {
    if (in.readPosition == in.bufferEnd) {
        if (in.unread == 0) return false;
        const std::uint16_t wanted = core::Min(in.unread, work::InputBufferSize);
        const std::uint16_t got = ReadInputChunk(wanted);
        // The file ends inside the text, or cannot be read: so does the input.
        in.unread = got < wanted ? 0 : static_cast<std::uint16_t>(in.unread - got);
        if (got == 0) return false;
        in.readPosition = work::InputBuffer;
        in.bufferEnd = static_cast<std::uint16_t>(work::InputBuffer + got);
    }
    byte = in.image ? in.image[in.readPosition] : area.Byte(in.readPosition);
    ++in.readPosition;
    return true;
}

// Section texts: a 4096-byte window, 12-bit positions, 4-bit lengths.
constexpr LzssCoding SectionCoding = {LzssWindowSize - 1, LzssFirstWrite, 4, work::TextStart, work::TextRegionEnd + 1};
static_assert(work::LzssWindow + LzssWindowSize == work::TextStart, "the window lies just before the text");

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

std::uint16_t Expand(LzssCoding coding, const std::uint8_t* image, std::uint16_t count) {
    const core::WorkView area;
    CompressedInput in = image ? CompressedInput{image, 0, 0, count}
                               : CompressedInput{nullptr, count, InputBufferEnd, InputBufferEnd};
    const std::uint8_t lengthMask = static_cast<std::uint8_t>((1u << coding.lengthBits) - 1);
    std::uint16_t out = coding.output;
    // Flag bits in the low byte; the high byte's ones count those left.
    std::uint16_t flags = 0;

    // The text is its own window, each byte written once: a reference
    // reaches back from the output, into the blank window before the text
    // while it reaches further back than the text goes. The n-th byte
    // produced has window position firstWrite + n.
    const std::uint16_t positionOfOutput = static_cast<std::uint16_t>(coding.firstWrite - coding.output);
    while (out != coding.outputEnd) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            std::uint8_t f;
            if (!NextInputByte(area, in, f)) break;
            flags = static_cast<std::uint16_t>(0xFF00 | f);
        }
        std::uint8_t b1;
        if (!NextInputByte(area, in, b1)) break;
        if (flags & 1) {
            area.SetByte(out++, b1);
            continue;
        }
        std::uint8_t b2;
        if (!NextInputByte(area, in, b2)) break;
        const std::uint16_t p = static_cast<std::uint16_t>(b1 | ((b2 >> coding.lengthBits) << 8));
        // 1 to the window's size: the position about to be written holds
        // the byte a whole window back.
        const std::uint16_t back =
            static_cast<std::uint16_t>(((out + positionOfOutput - p - 1) & coding.windowMask) + 1);
        for (unsigned k = (b2 & lengthMask) + LzssThreshold + 1; k > 0 && out != coding.outputEnd; --k, ++out)
            area.SetByte(out, area.Byte(static_cast<std::uint16_t>(out - back)));
    }
    return out;
}

std::uint16_t ExpandSection(std::uint16_t compressedBytes) {
    return static_cast<std::uint16_t>(Expand(SectionCoding, nullptr, compressedBytes) - 1);
}

std::uint16_t LoadSection(RecordSectionFunction record) {
    record();
    const core::WorkView area;
    const std::uint32_t position = area.Long(work::Descriptor);
    const std::uint16_t lengthWord = area.Word(work::Descriptor + 4);
    std::uint16_t handle = Own().dataFileHandle;
    if (!platform::SeekFile(handle, position)) return NoSection;

    platform::FillBytes(core::WorkPtr(work::LzssWindow), Blank, BlankFillSize);
    std::uint16_t n = lengthWord & LengthMask;
    std::uint16_t end;
    if (lengthWord & CompressedBit) {
        end = ExpandSection(n);
    } else {
        std::uint16_t got = 0;
        if (n != 0 && !platform::ReadFile(handle, core::WorkPtr(work::TextStart), n, got)) return NoSection;
        // A text the file holds only in part ends where the file does.
        end = static_cast<std::uint16_t>(work::TextStart + core::Min(got, n) - 1);
    }
    MarkFirstLinkAsAccent(area);
    return end;
}

}  // namespace helpdb
