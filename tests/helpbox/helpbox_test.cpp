// The help box's encoder: what it codes decodes in the viewer to the same bytes; the layout's lines and characters.
#include "helpbox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/workarea.h"
#include "platform/platform.h"
#include "rig/pc.h"
#include "viewer/viewer.h"

namespace {

using helpbox::Bytes;
using helpbox::TextSize;

// Bytes without repeats of three or more, from a fixed seed.
Bytes Noise(unsigned n, unsigned seed) {
    Bytes b;
    // The multiplication wraps modulo 2^32, as unsigned arithmetic does. The byte is taken from
    // bit 16 up because the low bits of such a generator repeat after short periods.
    for (unsigned x = seed; b.size() < n;) {
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<std::uint8_t>(x >> 16));
    }
    return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// n must not exceed the size of b.
Bytes Head(const Bytes& b, unsigned n) { return Bytes(b.begin(), b.begin() + n); }

// The viewer's decoder over `coded`, with the window positions it has not
// written yet (958..1023) holding bytes that no text uses.
Bytes DecodeInViewer(const Bytes& coded) {
    rig::Pc pc;
    pc.machine.LoadProgram("");
    // A reference into these positions would bring 0xEE into the output, and the comparison with
    // the text would then fail.
    platform::FillBytes(core::WorkPtr(core::work::HelpWindow + helpbox::FirstWrite), 0xEE,
                        helpbox::WindowSize - helpbox::FirstWrite);
    // The length is passed in 16 bits, so the coded text must stay below 65536 bytes.
    viewer::DecodeHelpText(coded.data(), static_cast<std::uint16_t>(coded.size()));
    Bytes out;
    for (unsigned i = 0; i < TextSize; ++i)
        out.push_back(core::WorkView().Byte(static_cast<std::uint16_t>(core::work::HelpText + i)));
    return out;
}

TEST(HelpBoxEncoder, WhatItCodesTheViewerDecodesToTheSameBytes) {
    const Bytes noise = Noise(TextSize, 7);
    struct Case {
        const char* name;
        Bytes text;
        unsigned mostCoded;  // bytes the coded form may take
    };
    // TextSize is 20 lines of 72, or 1440. The repeat from 1020 back covers the last 420 bytes,
    // and the limit of 1200 can be met only if they are coded in fewer. From 1100 back the limit
    // is 1620, which leaves room for coding all of it as literals.
    const Case cases[] = {
        {"the layout", helpbox::ReadLayout(VELKAR_HELPBOX_LAYOUT), TextSize / 3 - 1},
        {"blanks only: references into the blank window", Bytes(TextSize, ' '), 60},
        {"no repeats: literals only", noise, TextSize + TextSize / 8},
        {"a repeat from 1020 bytes back, within the window", Head(noise, 1020) + Head(noise, TextSize - 1020), 1200},
        {"a repeat from 1100 bytes back, beyond the window", Head(noise, 1100) + Head(noise, TextSize - 1100),
         TextSize + TextSize / 8},
        {"the last two bytes repeat earlier ones", Head(noise, TextSize - 2) + Head(noise, 2), TextSize + TextSize / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text.size(), TextSize);
        const Bytes coded = helpbox::Encode(c.text);
        // Both decoders are checked, so an error shared by Encode and Decode still shows in the
        // viewer's.
        EXPECT_EQ(DecodeInViewer(coded), c.text);
        EXPECT_EQ(helpbox::Decode(coded), c.text);
        EXPECT_LE(coded.size(), c.mostCoded);
    }
}

// One line of the layout repeated, so that one line can be spoilt.
std::string Layout(unsigned lines, const std::string& line) {
    std::string s;
    for (unsigned i = 0; i < lines; ++i) s += line + "\n";
    return s;
}

TEST(HelpBoxEncoder, TheLayoutIsTwentyLinesOfSeventyTwoCodePage866Characters) {
    // The bullet takes three bytes in UTF-8, so the string constructor that repeats a char cannot
    // build this line of 72 characters.
    const std::string bullets = [] {
        std::string s;
        for (unsigned i = 0; i < 72; ++i) s += "•";
        return s;
    }();
    // Four arrows and 68 letters make 72 characters but 80 bytes, so the line passes only if
    // characters are counted.
    const Bytes parsed = helpbox::ParseLayout(Layout(19, std::string(72, ' ')) + "↓↑←→" + std::string(68, 'x') + "\n");
    ASSERT_EQ(parsed.size(), TextSize);
    // The last line fills the final 72 bytes, and the arrows are its first four.
    EXPECT_EQ(Bytes(parsed.end() - 72, parsed.end() - 68), (Bytes{0x19, 0x18, 0x1B, 0x1A}));
    EXPECT_EQ(helpbox::ParseLayout(Layout(20, bullets)), Bytes(TextSize, 0x07));

    struct Case {
        const char* name;
        std::string layout;
        const char* names;  // in the message
    };
    const Case cases[] = {
        {"nineteen lines", Layout(19, bullets), "19 lines"},
        {"twenty-one lines", Layout(21, bullets), "more than 20"},
        {"a line one short", Layout(4, bullets) + std::string(71, ' ') + "\n" + Layout(15, bullets), "line 5"},
        {"a character without a code page 866 byte", Layout(2, bullets) + "€" + std::string(71, ' ') + "\n" +
                                                         Layout(17, bullets), "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            helpbox::ParseLayout(c.layout);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The message has to say where or what the error is, not merely that there is one.
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
}

}  // namespace
