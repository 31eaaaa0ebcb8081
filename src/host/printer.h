// Where printer 0's bytes go: appended to a file, or piped to a command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace host {

class PrinterSink {
public:
    // "|command" pipes to the command (started at the first byte, so that a
    // run that prints nothing starts no job); anything else is a file,
    // opened at once for appending. Null with `error` set when the file
    // cannot be opened.
    static std::unique_ptr<PrinterSink> Open(const std::string& destination, bool utf8,
                                             std::string& error);
    ~PrinterSink();
    PrinterSink(const PrinterSink&) = delete;
    PrinterSink& operator=(const PrinterSink&) = delete;

    // False when the byte could not be delivered: the printer is then off line.
    bool Put(std::uint8_t byte);
    // Flushes and closes; a pipe's command is waited for.
    void Close();

private:
    PrinterSink() = default;
    std::string command_;
    bool utf8_ = false;
    std::FILE* out_ = nullptr;
    bool pipe_ = false;
    bool failed_ = false;
};

// A printer byte as UTF-8 (line ends and form feeds as they are).
std::string PrinterByteUtf8(std::uint8_t byte);

}  // namespace host
