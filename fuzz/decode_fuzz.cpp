// The built-in help decoder and the LZSS expansion of section texts over
// arbitrary coded bytes: no fault, no access outside what the program owns,
// and each producing exactly what the host-side reference decoder does.
//
// Input: a choice byte (bit 0: the help decoder, else a section), then the
// coded bytes.
#include <cstring>
#include <vector>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpbox/helpbox.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "rig/data_file.h"
#include "viewer/viewer.h"
#include "writer/writer.h"

namespace {

namespace work = core::work;

std::vector<std::uint8_t> Work(std::uint16_t from, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = core::WorkView().Byte(static_cast<std::uint16_t>(from + i));
    return bytes;
}

void HelpDecoder(std::span<const std::uint8_t> coded) {
    fuzz::Pc pc;
    // Stale bytes where the text goes: a decoder that stops early leaves them.
    platform::FillBytes(core::WorkPtr(work::HelpText), 0xEE, helpbox::TextSize);
    // The window's positions 958..1023 hold no value until written; the
    // reference has them blank, so they start blank here too.
    constexpr std::uint16_t Unset = helpbox::WindowSize - helpbox::FirstWrite;
    platform::FillBytes(core::WorkPtr(work::HelpWindow + helpbox::FirstWrite), 0x20, Unset);
    const std::uint16_t size = static_cast<std::uint16_t>(coded.size() < 0xFFFF ? coded.size() : 0xFFFF);
    viewer::DecodeHelpText(coded.data(), size);
    helpbox::Bytes expected;
    try {
        expected = helpbox::Decode(helpbox::Bytes(coded.begin(), coded.begin() + size));
    } catch (const std::runtime_error&) {
        return;  // the coded text ends before 1440 bytes: nothing to compare
    }
    if (Work(work::HelpText, helpbox::TextSize) != expected)
        fuzz::Finding("the help decoder differs from the reference decoder");
}

void SectionExpansion(std::span<const std::uint8_t> coded) {
    const std::uint16_t n = static_cast<std::uint16_t>(coded.size() < helpdb::LengthMask ? coded.size() : helpdb::LengthMask);
    coded = coded.first(n);
    fuzz::Pc pc;
    pc.OpenHelp(rig::RawDataFile(static_cast<std::uint16_t>(helpdb::CompressedBit | n), coded));
    copy::Self().nameBuffer[0] = 0;
    if (!viewer::LookUpAndShow()) fuzz::Finding("the default section of a readable file did not load");

    // The reference, cut to the text region, with the first link mark among
    // the first 16364 bytes (text or the blanks after it) made an accent.
    std::vector<std::uint8_t> expected = writer::LzssDecode(coded);
    if (expected.size() > helpdb::TextRegionSize) expected.resize(helpdb::TextRegionSize);
    std::vector<std::uint8_t> region = expected;
    region.resize(0x3FEC, 0x20);
    for (std::size_t i = 0; i < region.size(); ++i)
        if (region[i] == helpdb::MarkLink) {
            if (i < expected.size()) expected[i] = helpdb::MarkAccent;
            break;
        }
    const auto& v = copy::Self().viewer;
    if (v.textEnd + 1u - work::TextStart != expected.size()) fuzz::Finding("the expanded text has the wrong length");
    if (Work(work::TextStart, expected.size()) != expected)
        fuzz::Finding("the expansion differs from the reference decoder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.Byte();
    if (choice & 1)
        HelpDecoder(in.Rest());
    else
        SectionExpansion(in.Rest());
    return 0;
}
