/*
 * Delivers printed bytes to a file opened for appending or to a shell command through popen. Open
 * chooses between them, Put converts and writes one byte at a time, and Close ends the output. The
 * first failed write or start sets a flag that makes each later Put return false.
 */
#include "host/printer.h"

#include "writer/cp866.h"

namespace host {

// Control characters that lay out the page pass unchanged; other bytes go through their code page
// 866 glyph, which may take several UTF-8 bytes.
std::string PrinterByteUtf8(std::uint8_t byte) {
    if (byte == '\r' || byte == '\n' || byte == '\f' || byte == '\t') return std::string(1, static_cast<char>(byte));
    std::string out;
    cp866::AppendUtf8(out, cp866::Glyph(byte));
    return out;
}

std::unique_ptr<PrinterSink> PrinterSink::Open(const std::string& destination, bool utf8,
                                               std::string& error) {
    std::unique_ptr<PrinterSink> sink(new PrinterSink);
    sink->utf8_ = utf8;
    if (!destination.empty() && destination[0] == '|') {
        // Only the command is noted here, so a null `out_` together with `pipe_` means "not
        // started yet" to Put.
        sink->command_ = destination.substr(1);
        sink->pipe_ = true;
        return sink;
    }
    sink->out_ = std::fopen(destination.c_str(), "ab");
    if (!sink->out_) {
        error = "cannot open the printer file " + destination + " for appending";
        return nullptr;
    }
    return sink;
}

PrinterSink::~PrinterSink() { Close(); }

bool PrinterSink::Put(std::uint8_t byte) {
    if (failed_) return false;
    if (!out_ && pipe_) {
        std::fflush(nullptr);  // nothing buffered may be sent twice by the child
        out_ = ::popen(command_.c_str(), "w");
        if (!out_) {
            failed_ = true;
            return false;
        }
    }
    if (!out_) return false;
    std::string bytes = utf8_ ? PrinterByteUtf8(byte) : std::string(1, static_cast<char>(byte));
    // A short write counts as failure, because part of a character may be lost.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) failed_ = true;
    // Each line reaches the file or the command as soon as it is printed.
    if (!failed_ && byte == '\n' && std::fflush(out_) != 0) failed_ = true;
    return !failed_;
}

void PrinterSink::Close() {
    if (!out_) return;
    if (pipe_)
        ::pclose(out_);
    else
        std::fclose(out_);
    out_ = nullptr;
}

}  // namespace host
