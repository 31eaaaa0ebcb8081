// The system's formatter, run on several pages at once: man renders each
// page as a terminal would show it at 77 columns, in UTF-8, with bold and
// underline kept as overstrikes.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "hc/man/man.h"
#include "hc/man/process.h"

namespace hc::man {

namespace {

// The viewer's 77 columns: text one narrower, as tables with a frame are
// drawn one column wider than the text. No hyphenation, which would break
// names across lines and so out of their links.
const std::vector<std::pair<std::string, std::string>> FormatterSettings = {
    {"MANWIDTH", "77"},
    {"MANROFFOPT", "-rLL=76n -rLT=76n -rHY=0"},
    {"MAN_KEEP_FORMATTING", "1"},
    {"GROFF_NO_SGR", "1"},
    {"MANPAGER", "cat"},
    {"LC_ALL", "C.UTF-8"},
};

bool RootAlone(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "it said nothing" : line;
}

Rendered RenderOne(const fs::path& given, std::chrono::milliseconds limit, bool& notStarted, std::string& why) {
    // Absolute, so that neither the folder it runs in nor a leading '-'
    // changes what man reads.
    const fs::path page = fs::absolute(given);
    std::vector<std::pair<std::string, std::string>> settings = FormatterSettings;
    if (InstalledBySystem(page)) settings.emplace_back("MAN_DISABLE_SECCOMP", "1");
    // In the folder above the page's section folder, where the page's own
    // ".so man3/other.3" lies.
    Output out = RunProgram({"man", "-l", "--", page.string()}, settings, page.parent_path().parent_path().string(), limit);
    Rendered r;
    if (out.timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limit.count()) / 1000);
        r.failure = std::string("the formatter ran past its limit of ") + seconds + " s and was stopped";
    } else if (!out.started) {
        notStarted = true;
        why = out.error;
        r.failure = "man could not be started: " + out.error;
    } else if (out.status != 0) {
        r.failure = "the formatter failed (exit status " + std::to_string(out.status) + "): " + FirstLine(out.error);
    } else if (out.text.empty()) {
        r.failure = "the formatter wrote nothing: " + FirstLine(out.error);
    } else {
        r.text = std::move(out.text);
    }
    return r;
}

}  // namespace

bool InstalledBySystem(const fs::path& page) {
    if (!RootAlone(page)) return false;
    for (fs::path folder = page.parent_path();; folder = folder.parent_path()) {
        if (!RootAlone(folder)) return false;
        if (folder == folder.parent_path()) return true;
    }
}

std::vector<Rendered> RenderPages(const std::vector<fs::path>& pages, unsigned jobs, std::chrono::milliseconds limit,
                                  const Progress& progress, const Keep& keep) {
    const EndGroupsOnSignal endTheirsWithOurs;
    std::vector<Rendered> rendered(pages.size());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;
    bool notStarted = false;
    std::string why;

    auto work = [&] {
        for (std::size_t i; (i = next++) < pages.size();) {
            bool failedToStart = false;
            std::string reason;
            Rendered r = RenderOne(pages[i], limit, failedToStart, reason);
            std::lock_guard lock(mutex);
            if (keep && r.failure.empty()) keep(i, r.text);
            rendered[i] = std::move(r);
            ++done;
            if (failedToStart && !notStarted) {
                notStarted = true;
                why = reason;
                next = pages.size();  // no point in trying the others
            }
            changed.notify_one();
        }
    };
    jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(std::max<std::size_t>(1, pages.size()))));
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);

    // Progress from this thread, a few times a second.
    for (std::unique_lock lock(mutex); done < pages.size() && !notStarted;) {
        changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return done == pages.size() || notStarted; });
        const std::size_t now = done;
        lock.unlock();
        if (progress) progress(now, pages.size());
        lock.lock();
    }
    for (std::thread& t : workers) t.join();
    if (notStarted) throw std::runtime_error("cannot run man: " + why);
    return rendered;
}

}  // namespace hc::man
