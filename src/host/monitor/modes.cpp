#include "host/monitor/modes.h"

#include <cstring>

namespace host::monitor {

namespace {

constexpr char Esc = 0x1B, Can = 0x18, Sub = 0x1A;
constexpr int AltScreenModes[] = {47, 1047, 1049};
constexpr int CursorKeysMode = 1, CursorVisibleMode = 25, OriginMode = 6;
constexpr int InsertMode = 4;  // an ANSI mode, not a private one
// DEC private mode 1036: Meta (Alt) with a key sends ESC and the key. Some
// terminals send the key with its eighth bit set instead, which no program
// here can tell from a character; XTSAVE and XTRESTORE keep the terminal's
// own setting, and terminals without the mode ignore all three.
constexpr const char* SaveAltKeys = "\x1b[?1036s";
constexpr const char* AltKeysAsEscape = "\x1b[?1036h";
constexpr const char* AltKeysBack = "\x1b[?1036r";

// Appends to a fixed buffer and drops what does not fit; safe in a signal handler.
class Out {
public:
    Out(char* into, std::size_t room) : start_(into), at_(into), end_(into + room) {}
    void Put(std::string_view s) {
        for (char c : s)
            if (at_ < end_) *at_++ = c;
    }
    void Number(int n) {
        char digits[12];
        int count = 0;
        do digits[count++] = static_cast<char>('0' + n % 10);
        while ((n /= 10) > 0 && count < 12);
        while (count > 0) Put(std::string_view(&digits[--count], 1));
    }
    void DecMode(int number, bool on) {
        Put("\x1b[?");
        Number(number);
        Put(on ? "h" : "l");
    }
    void CursorTo(const ScreenPosition& at) {
        Put("\x1b[");
        Number(at.row > 0 ? at.row + 1 : 1);
        Put(";");
        Number(at.column > 0 ? at.column + 1 : 1);
        Put("H");
    }
    // A parameter of 0 is left out: the default.
    void Parameters(int first, int second) {
        if (first > 0) Number(first);
        if (second > 0) {
            Put(";");
            Number(second);
        }
    }
    std::size_t Length() const { return static_cast<std::size_t>(at_ - start_); }

private:
    char* start_;
    char* at_;
    char* end_;
};

int IndexOf(int number) {
    for (std::size_t i = 0; i < FollowedDecModeCount; ++i)
        if (FollowedDecModes[i].number == number) return static_cast<int>(i);
    return -1;
}

int DrawingIndexOf(int number) {
    for (std::size_t i = 0; i < DrawingDecModeCount; ++i)
        if (DrawingDecModes[i].number == number) return static_cast<int>(i);
    return -1;
}

constexpr std::string_view UsualDrawingModes = "\x1b[r\x1b[4l\x1b[?5l\x1b[?6l\x1b[?7h";

}  // namespace

TerminalModes::TerminalModes() { Usual(); }

void TerminalModes::Usual() {
    for (std::size_t i = 0; i < FollowedDecModeCount; ++i) on_[i] = FollowedDecModes[i].usual;
    for (std::size_t i = 0; i < DrawingDecModeCount; ++i) drawing_[i] = DrawingDecModes[i].usual;
    altMode_ = 0;
    keypad_ = margins_ = insert_ = false;
    top_ = bottom_ = 0;
}

bool TerminalModes::CursorVisible() const { return on_[static_cast<std::size_t>(IndexOf(CursorVisibleMode))]; }

bool TerminalModes::Origin() const { return drawing_[static_cast<std::size_t>(DrawingIndexOf(OriginMode))]; }

void TerminalModes::Follow(std::string_view bytes) {
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at < end) {
        if (pendingLength_ == 0) {
            // Text between sequences changes no mode.
            const void* esc = std::memchr(at, Esc, static_cast<std::size_t>(end - at));
            if (!esc) return;
            at = static_cast<const char*>(esc);
        }
        Take(*at++);
    }
}

void TerminalModes::Take(char c) {
    if (c == Esc) {
        pending_[0] = Esc;
        pendingLength_ = 1;
        return;
    }
    if (c == Can || c == Sub) {  // the terminal drops the sequence
        pendingLength_ = 0;
        return;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) return;  // a control within a sequence acts on its own
    if (pendingLength_ == 1 && c != '[') {
        // ESC and one byte (ESC =); those with intermediates (ESC ( B) set nothing followed.
        pending_[1] = c;
        Apply(std::string_view(pending_.data(), 2));
        pendingLength_ = 0;
        return;
    }
    if (u > 0x7E || pendingLength_ == pending_.size()) {  // no sequence that is followed
        pendingLength_ = 0;
        return;
    }
    pending_[pendingLength_++] = c;
    if (pendingLength_ > 2 && u >= 0x40) {  // the final byte of a CSI sequence
        Apply(std::string_view(pending_.data(), pendingLength_));
        pendingLength_ = 0;
    }
}

void TerminalModes::Apply(std::string_view s) {
    if (s.size() == 2) {
        switch (s[1]) {
        case '=': keypad_ = true; break;   // DECKPAM
        case '>': keypad_ = false; break;  // DECKPNM
        case 'c': Usual(); break;          // RIS
        default: break;
        }
        return;
    }
    std::string_view body = s.substr(2, s.size() - 3);
    const char final = s.back();
    if (body == "!" && final == 'p') {  // DECSTR, the soft reset
        on_[static_cast<std::size_t>(IndexOf(CursorKeysMode))] = false;
        on_[static_cast<std::size_t>(IndexOf(CursorVisibleMode))] = true;
        drawing_[static_cast<std::size_t>(DrawingIndexOf(OriginMode))] = false;
        keypad_ = margins_ = insert_ = false;
        top_ = bottom_ = 0;
        return;
    }
    const bool dec = !body.empty() && body[0] == '?';
    if (dec) body.remove_prefix(1);
    if (body.find_first_not_of("0123456789;") != std::string_view::npos) return;
    constexpr int MostPositionsAsked = 64;
    if (final == 'n' && body == "6" && positionsAsked_ < MostPositionsAsked) {  // where the cursor is
        ++positionsAsked_;
        return;
    }
    if (!dec && final == 'r') {  // DECSTBM: no parameters is the whole screen
        margins_ = !body.empty();
        top_ = bottom_ = 0;
        int* into = &top_;
        for (char c : body) {
            if (c == ';') {
                if (into == &bottom_) break;
                into = &bottom_;
            } else if (*into < 100000) {
                *into = *into * 10 + (c - '0');
            }
        }
        return;
    }
    if (final != 'h' && final != 'l') return;
    int number = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == ';') {
            if (dec)
                SetDecMode(number, final == 'h');
            else if (number == InsertMode)
                insert_ = final == 'h';
            number = 0;
        } else if (number < 100000) {
            number = number * 10 + (body[i] - '0');
        }
    }
}

void TerminalModes::SetDecMode(int number, bool on) {
    for (int alt : AltScreenModes)
        if (number == alt) {
            altMode_ = on ? number : 0;
            return;
        }
    if (const int i = IndexOf(number); i >= 0) on_[static_cast<std::size_t>(i)] = on;
    if (const int i = DrawingIndexOf(number); i >= 0) drawing_[static_cast<std::size_t>(i)] = on;
}

std::size_t TerminalModes::WriteReset(char* into, std::size_t room, const ScreenPosition* cursor) const {
    Out out(into, room);
    out.Put("\x18");  // CAN: a sequence left unfinished ends here
    if (altMode_ != 0) out.DecMode(altMode_, false);
    if (margins_) out.Put("\x1b" "7" "\x1b[r" "\x1b" "8");  // the margins reset keeps the cursor where it is
    for (std::size_t i = 0; i < FollowedDecModeCount; ++i)
        if (on_[i] != FollowedDecModes[i].usual) out.DecMode(FollowedDecModes[i].number, FollowedDecModes[i].usual);
    if (insert_) out.Put("\x1b[4l");
    for (std::size_t i = 0; i < DrawingDecModeCount; ++i)
        if (drawing_[i] != DrawingDecModes[i].usual) out.DecMode(DrawingDecModes[i].number, DrawingDecModes[i].usual);
    // Turning origin mode off puts the cursor at the top left (a cursor
    // saved and restored around it would bring the mode back).
    if (Origin() && cursor) out.CursorTo(*cursor);
    if (keypad_) out.Put("\x1b>");
    out.Put("\x1b(B\x0f\x1b[0m");  // ASCII in G0, shifted in, the usual look
    if (altKeysTaken_) out.Put(AltKeysBack);
    return out.Length();
}

bool TerminalModes::TakePositionAnswer() {
    if (positionsAsked_ == 0) return false;
    --positionsAsked_;
    return true;
}

std::string_view TerminalModes::UsualDrawing() { return UsualDrawingModes; }

std::size_t TerminalModes::WriteDrawing(char* into, std::size_t room, const ScreenPosition* cursor) const {
    Out out(into, room);
    // The region first and origin mode last: each puts the cursor at the region's top.
    if (margins_) {
        out.Put("\x1b[");
        out.Parameters(top_, bottom_);
        out.Put("r");
    }
    if (insert_) out.Put("\x1b[4h");
    for (std::size_t i = 0; i < DrawingDecModeCount; ++i)
        if (drawing_[i] != DrawingDecModes[i].usual) out.DecMode(DrawingDecModes[i].number, drawing_[i]);
    // In origin mode rows are counted from the region's top.
    if (cursor) out.CursorTo({cursor->row - (Origin() && top_ > 0 ? top_ - 1 : 0), cursor->column});
    return out.Length();
}

std::string TerminalModes::Drawing(const ScreenPosition* cursor) const {
    char buffer[MostResetBytes];
    return std::string(buffer, WriteDrawing(buffer, sizeof buffer, cursor));
}

std::string TerminalModes::TakeAltKeys() {
    altKeysTaken_ = true;
    return std::string(SaveAltKeys) + AltKeysAsEscape;
}

std::string TerminalModes::Reset(const ScreenPosition* cursor) const {
    char buffer[MostResetBytes];
    return std::string(buffer, WriteReset(buffer, sizeof buffer, cursor));
}

std::string TerminalModes::Reapply() const {
    char buffer[MostResetBytes];
    Out out(buffer, sizeof buffer);
    for (std::size_t i = 0; i < FollowedDecModeCount; ++i)
        if (on_[i] != FollowedDecModes[i].usual) out.DecMode(FollowedDecModes[i].number, on_[i]);
    if (keypad_) out.Put("\x1b=");
    if (altKeysTaken_) out.Put(AltKeysAsEscape);
    return std::string(buffer, out.Length());
}

}  // namespace host::monitor
