#include "host/monitor/text_runs.h"

#include <cstdint>
#include <cstring>

namespace host::monitor {

namespace {

constexpr unsigned char Esc = 0x1B, Bell = 0x07, Cancel = 0x18, Substitute = 0x1A, Delete = 0x7F;
constexpr unsigned char ShiftOut = 0x0E, ShiftIn = 0x0F;  // LS1, LS0
// The C1 controls that ESC and a byte of 40h..5Fh stand for.
constexpr unsigned char SingleShift2 = 0x8E, SingleShift3 = 0x8F, DeviceControl = 0x90, StartOfString = 0x98,
                        ControlSequence = 0x9B, StringTerminator = 0x9C, OperatingSystem = 0x9D,
                        PrivacyMessage = 0x9E, ApplicationProgram = 0x9F;
// ASCII characters left to libvterm after its UTF-8 decoder met what it
// must find its own way out of; past them it has.
constexpr int UnsureCharacters = 2;
constexpr int InsertMode = 4;                 // IRM
constexpr int OriginMode = 6;                 // DECOM
constexpr int LeftRightMarginMode = 69;       // DECLRMM

constexpr bool Printable(unsigned char c) { return c >= 0x20 && c < Delete; }
constexpr bool Intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool Final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The end of the printable ASCII from `at`, eight bytes at a time while all
// eight are.
std::size_t PrintableEnd(std::string_view b, std::size_t at) {
    constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
    for (; at + 8 <= b.size(); at += 8) {
        std::uint64_t w;
        std::memcpy(&w, b.data() + at, 8);
        // A byte below 20h, or one of 7Fh and above (adding 1 sets its top bit, or it had it).
        const std::uint64_t below = (w - 0x20 * Ones) & ~w & Highs, above = (w | (w + Ones)) & Highs;
        if (below | above) break;
    }
    while (at < b.size() && Printable(static_cast<unsigned char>(b[at]))) ++at;
    return at;
}

// The first number of a parameter list ("4;20" gives 4), -1 if none.
int FirstParameter(std::string_view p) {
    int n = -1;
    for (char c : p) {
        if (c < '0' || c > '9') break;
        n = (n < 0 ? 0 : n * 10) + (c - '0');
        if (n > 100000) break;
    }
    return n;
}

bool HasParameter(std::string_view p, int wanted) {
    std::size_t at = 0;
    while (at <= p.size()) {
        const std::size_t end = p.find(';', at);
        if (FirstParameter(p.substr(at, end == std::string_view::npos ? p.npos : end - at)) == wanted) return true;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xFE || lead < 0xC0) return 1;
    return lead >= 0xFC ? 6 : lead >= 0xF8 ? 5 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

TextRuns::Run TextRuns::Next(std::string_view bytes, std::size_t& at) {
    const std::size_t start = at;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (PlainState() && Printable(byte(at))) {
        at = PrintableEnd(bytes, at);
        return {bytes.substr(start, at - start), true};
    }
    while (at < bytes.size() && !(Printable(byte(at)) && PlainState())) Take(byte(at++));
    return {bytes.substr(start, at - start), false};
}

bool TextRuns::PlainState() const {
    return parser_ == Parser::Ground && !utf8Text_ && utf8Needs_ == 0 && unsureFor_ == 0 && ascii_[shiftedIn_] &&
           !singleShift_ && !insert_ && !origin_ && !margins_;
}

void TextRuns::Take(unsigned char c) {
    // A character cut short by anything but its own continuation bytes.
    if (utf8Needs_ > 0 && !(parser_ == Parser::Ground && c >= 0x80 && c < 0xC0)) {
        unsureFor_ = UnsureCharacters;
        if (c < 0x80) utf8Needs_ = 0;
    }
    // As libvterm's parser: these act the same in every state.
    if (c == 0 || c == Delete) return;
    if (c == Cancel || c == Substitute) {
        utf8Text_ = false;
        parser_ = Parser::Ground;
        return;
    }
    if (c == Esc) {
        utf8Text_ = false;
        intermediates_.clear();
        parser_ = parser_ == Parser::String || parser_ == Parser::StringEscape ? Parser::StringEscape : Parser::Escape;
        return;
    }
    if (c == Bell && parser_ == Parser::String) {
        parser_ = Parser::Ground;
        return;
    }
    if (c == Bell && parser_ == Parser::StringEscape) {  // the string ends, the escape goes on
        parser_ = Parser::Escape;
        return;
    }
    if (c < 0x20) {  // executed even inside a sequence or a string
        TakeControl(c);
        return;
    }
    switch (parser_) {
    case Parser::Ground:
        if (singleShift_) {
            // The single shift takes a character from G2 or G3, which may or
            // may not be this byte: the decoder's state is no longer sure.
            singleShift_ = false;
            utf8Text_ = true;
            unsureFor_ = UnsureCharacters;
            return;
        }
        if (c >= 0x80) {
            utf8Text_ = true;
            const bool lead = c >= 0xC0;
            // A lead byte where a continuation was due, a stray continuation
            // or a byte that is never UTF-8: libvterm's way out of those
            // is not followed here.
            if ((!lead && utf8Needs_ == 0) || c >= 0xFE) unsureFor_ = UnsureCharacters;
            if (lead)
                utf8Needs_ = static_cast<int>(Utf8Length(c)) - 1;
            else if (utf8Needs_ > 0)
                --utf8Needs_;
            return;
        }
        // Only with ASCII in GL does the character pass the UTF-8 decoder.
        if (unsureFor_ > 0 && ascii_[shiftedIn_]) --unsureFor_;
        return;
    case Parser::Escape: TakeEscape(c); return;
    case Parser::StringEscape:
        if (c == '\\') {  // ST
            parser_ = Parser::Ground;
            return;
        }
        // Any other escape ends the string and is read as one.
        parser_ = Parser::Escape;
        TakeEscape(c);
        return;
    case Parser::Csi: TakeCsi(c); return;
    case Parser::String: return;
    }
}

void TextRuns::TakeControl(unsigned char c) {
    utf8Text_ = false;
    if (c == ShiftOut) shiftedIn_ = 1;
    if (c == ShiftIn) shiftedIn_ = 0;
}

void TextRuns::TakeEscape(unsigned char c) {
    if (Intermediate(c)) {
        if (intermediates_.size() < LongestFollowed) intermediates_ += static_cast<char>(c);
        return;
    }
    if (c >= 0x80) return;  // ignored, the escape goes on
    if (intermediates_.empty() && c >= 0x40 && c <= 0x5F) {
        parser_ = Parser::Ground;
        switch (c + 0x40) {
        case SingleShift2: case SingleShift3: singleShift_ = true; break;
        case ControlSequence:
            parser_ = Parser::Csi;
            parameters_.clear();
            overlong_ = false;
            break;
        // SOS, PM and APC are no strings to libvterm 0.1, but nothing is lost taking them as strings.
        case DeviceControl: case OperatingSystem: case StartOfString: case PrivacyMessage: case ApplicationProgram:
            parser_ = Parser::String;
            break;
        case StringTerminator: break;
        default: break;
        }
        return;
    }
    parser_ = Parser::Ground;
    Escape(c);
}

void TextRuns::Escape(unsigned char final) {
    if (intermediates_.empty()) {
        switch (final) {
        case 'c': Reset(); break;           // RIS
        case 'n': shiftedIn_ = 2; break;   // LS2
        case 'o': shiftedIn_ = 3; break;   // LS3
        default: break;
        }
        return;
    }
    // SCS: ESC ( ) * + designate G0..G3 with a set of 94, ESC - . / G1..G3 with one of 96.
    const char kind = intermediates_[0];
    int set = -1;
    if (kind >= '(' && kind <= '+') set = kind - '(';
    if (kind >= '-' && kind <= '/') set = kind - ',';
    if (set < 0) return;
    ascii_[static_cast<std::size_t>(set)] = intermediates_.size() == 1 && kind <= '+' && final == 'B'
                                               ? true
                                               // libvterm ignores what it does not know; to be safe, not ASCII
                                               : false;
}

void TextRuns::TakeCsi(unsigned char c) {
    if (Final(c)) {
        parser_ = Parser::Ground;
        Csi(c);
        return;
    }
    const bool leader = c >= 0x3C && c <= 0x3F, argument = c >= 0x30 && c <= 0x3B;
    // As libvterm: a leader only first, arguments only before intermediates; anything else ends the sequence unread.
    const bool fits = Intermediate(c) || (intermediates_.empty() && (argument || (leader && parameters_.empty())));
    if (!fits) {
        parser_ = Parser::Ground;
        return;
    }
    std::string& into = Intermediate(c) ? intermediates_ : parameters_;
    if (into.size() < LongestFollowed)
        into += static_cast<char>(c);
    else
        overlong_ = true;
}

void TextRuns::Csi(unsigned char final) {
    if (final != 'h' && final != 'l') return;
    if (!intermediates_.empty()) return;
    const bool set = final == 'h';
    const bool dec = !parameters_.empty() && parameters_[0] == '?';
    if (!dec && !parameters_.empty() && parameters_[0] >= 0x3C) return;  // another leader: no mode of ours
    const std::string_view list = std::string_view(parameters_).substr(dec ? 1 : 0);
    // libvterm 0.1 sets or resets only the first mode of a list: a mode set
    // anywhere in one (or a list too long to read) is taken as set, but
    // reset only when it comes first.
    auto follow = [&](int mode, bool& flag) {
        if (set && (overlong_ || HasParameter(list, mode))) flag = true;
        if (!set && !overlong_ && FirstParameter(list) == mode) flag = false;
    };
    if (dec) {
        follow(OriginMode, origin_);
        follow(LeftRightMarginMode, margins_);
    } else {
        follow(InsertMode, insert_);
    }
}

void TextRuns::Reset() {
    ascii_ = {true, true, true, true};
    shiftedIn_ = 0;
    singleShift_ = false;
    insert_ = false;
    origin_ = false;
    margins_ = false;
}

}  // namespace host::monitor
