// Bytes the program prints through DOS, as UTF-8 text for standard output.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Code page 866 to UTF-8; CR LF becomes the LF of Linux text, even when the
// two come in separate pieces.
class ConsoleText {
public:
    std::string Feed(std::string_view bytes);
    // What is held back at the end (a CR that no LF followed).
    std::string Finish();

private:
    bool heldCr_ = false;
};

}  // namespace host
