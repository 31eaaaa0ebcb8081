// The program's output cut into runs of plain text, which the screen model
// writes into its cells itself, and the rest, which libvterm parses. A run
// is plain when it is printable ASCII that libvterm would take as text and
// write as it stands: its parser between sequences, ASCII in the set that
// G0..G3 shifts into GL, no single shift, no UTF-8 character left
// unfinished, insert mode, origin mode (the cursor moved past the text
// would be kept within the scroll region) and left and right margins off. The sequences that change these are followed here as
// libvterm 0.1 reads them; where that is not sure, the text is not plain.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace host::monitor {

// The bytes of a UTF-8 character that starts with `lead`, as libvterm reads
// them (the old five- and six-byte forms too); 1 for a byte that starts none.
std::size_t Utf8Length(unsigned char lead);

class TextRuns {
public:
    struct Run {
        std::string_view bytes;
        bool plain = false;
    };
    // The run of `bytes` that starts at `at`, which is moved past it; the
    // state carries over to the next piece of output.
    Run Next(std::string_view bytes, std::size_t& at);

private:
    enum class Parser { Ground, Escape, Csi, String, StringEscape };
    static constexpr std::size_t LongestFollowed = 32;

    bool PlainState() const;
    void Take(unsigned char c);
    void TakeControl(unsigned char c);
    void TakeEscape(unsigned char c);
    void TakeCsi(unsigned char c);
    void Escape(unsigned char final);
    void Csi(unsigned char final);
    void Reset();

    Parser parser_ = Parser::Ground;
    std::string intermediates_, parameters_;
    bool overlong_ = false;       // the sequence's bytes were more than LongestFollowed
    bool utf8Text_ = false;       // within text that libvterm decodes as UTF-8, up to the next control
    int utf8Needs_ = 0;           // continuation bytes libvterm's decoder waits for (text ends the wait)
    std::array<bool, 4> ascii_ = {true, true, true, true};  // G0..G3 hold ASCII
    int shiftedIn_ = 0;           // the set in GL
    bool singleShift_ = false;    // SS2 or SS3 waits for its character
    int unsureFor_ = 0;           // ASCII characters to leave to libvterm before its decoder's state is sure again
    bool insert_ = false;
    bool origin_ = false;
    bool margins_ = false;        // left and right margins may be in force
};

}  // namespace host::monitor
