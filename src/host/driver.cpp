#include "host/driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "host/capabilities.h"
#include "host/exit_status.h"
#include "host/keys.h"
#include "host/terminal.h"

namespace host {
namespace {

void WriteOut(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

TerminalDriver::TerminalDriver(bool noColour) : noColour_(noColour) {}

void TerminalDriver::FlushConsole(sim::Machine& m) {
    const std::string& printed = m.Console();
    if (printed.size() < consoleWritten_) consoleWritten_ = 0;  // the console was emptied
    if (terminal::Active() || printed.size() == consoleWritten_) return;
    WriteOut(console_.Feed(std::string_view(printed).substr(consoleWritten_)));
    consoleWritten_ = printed.size();
}

void TerminalDriver::EnterViewer(sim::Machine& m) {
    FlushConsole(m);
    if (!terminal::Available()) {
        std::fflush(stdout);
        std::fprintf(stderr, "velkar: the viewer needs a terminal, and standard input or output is not one%s\n",
                     terminal::PrintInstead);
        std::exit(exit_status::Refused);
    }
    if (!terminal::Start(pending_)) {
        std::fprintf(stderr, "velkar: %s\n", terminal::NotDrivableMessage().c_str());
        std::exit(exit_status::Refused);
    }
    if (!screen_) {
        screen_ = std::make_unique<Screen>(*TerminalCapabilities(), noColour_);
        if (!TerminalCapabilities()->sideMargins.empty()) {
            pending_ += SideMarginsQuery;
            pending_ += AttributesQuery;
            answersDue_ = true;
        }
    }
    screen_->Invalidate();
    clock_.Start(PcClock::Clock::now());
}

void TerminalDriver::HandleSignals() {
    const unsigned bits = terminal::TakeSignals();
    if (bits & terminal::SuspendAsked) terminal::Suspend();
    if (bits & terminal::Continued) terminal::Resume();
    if (bits & (terminal::Resized | terminal::Continued)) terminal::Resize();
    if (bits) screen_->Invalidate();
}

// One write for each frame, its beep with it.
void TerminalDriver::Show(sim::Machine& m) {
    screen_->Draw(pending_, m.DisplayedPage(), m.VideoMode() == 7, terminal::Rows(), terminal::Columns());
    if (NewBeep(m)) pending_ += TerminalCapabilities()->bell;
    terminal::Write(pending_);
    pending_.clear();
}

void TerminalDriver::TerminalGone() {
    terminal::Stop();
    std::exit(exit_status::Refused);
}

void TerminalDriver::DeliverKey(sim::Machine& m) {
    while (!keys_.bytes.empty() && m.KeyBufferEmpty()) {
        DecodedKey d;
        if (!keys_.Next(d)) return;
        switch (d.kind) {
        case DecodedKey::Kind::Key: m.PressKey(d.key); return;
        case DecodedKey::Kind::Margins: screen_->UseSideMargins(d.keepsMargins); break;
        case DecodedKey::Kind::Attributes: answersDue_ = false; break;
        case DecodedKey::Kind::Suspend:
            terminal::Suspend();
            screen_->Invalidate();
            Show(m);
            break;
        default: break;
        }
    }
}

// Polls before the viewer has taken the terminal leave it alone.
bool TerminalDriver::Ready(sim::Machine& m, bool forKey) {
    FlushConsole(m);
    if (!terminal::Active() && forKey) EnterViewer(m);
    return terminal::Active();
}

// Answers still on their way when the viewer ends (keys typed ahead ended it
// before they came) would be read by the shell as typed; they are taken
// here, waiting no longer than a terminal that answers at all needs. They
// are read a byte at a time, so that what is typed after them is left for
// the shell.
void TerminalDriver::TakeAnswersDue() {
    const auto until = std::chrono::steady_clock::now() + AnswersWait;
    while (answersDue_) {
        DecodedKey d;
        while (answersDue_ && keys_.Next(d))
            if (d.kind == DecodedKey::Kind::Attributes) answersDue_ = false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!answersDue_ || left.count() <= 0) break;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // With a sequence begun, no longer than its rest may take.
        const int wait = keys_.WaitingForRest() ? MillisecondsToWait() : static_cast<int>(left.count());
        char byte;
        const int ready = ::poll(&in, 1, std::min(wait, static_cast<int>(left.count())));
        if (ready < 0 || (ready > 0 && ::read(STDIN_FILENO, &byte, 1) != 1)) break;  // the terminal has gone
        if (ready > 0) {
            keys_.bytes += byte;
            keys_.RestartWait();
        }
    }
}

void TerminalDriver::Finish(sim::Machine& m) {
    if (terminal::Active()) TakeAnswersDue();
    terminal::Stop();
    FlushConsole(m);
    WriteOut(console_.Finish());
    if (NewBeep(m)) terminal::Bell();
}

}  // namespace host
