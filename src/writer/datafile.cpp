// The data file: default descriptor, the name tree in first-child,
// next-sibling form, then the section texts.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

std::string DisplayName(std::string_view name) {
    std::string shown;
    for (unsigned char c : name) shown += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    return shown;
}

struct Coded {
    Bytes bytes;
    std::uint16_t lengthWord = 0;
};

// `inNode`: a node's length word of 0 means "no section", so an empty text
// there is written as compressed with no data (8000h), which shows empty.
Coded Code(std::string_view text, Storage storage, bool inNode, const std::string& what) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const bool storedFits = text.size() <= helpdb::LengthMask;
    Coded compressed;
    if (storage != Storage::Stored) {
        compressed.bytes = LzssEncode({data, text.size()});
        compressed.lengthWord = static_cast<std::uint16_t>(helpdb::CompressedBit | compressed.bytes.size());
    }
    const bool compressedFits = compressed.bytes.size() <= helpdb::LengthMask;
    bool keepStored = false;
    switch (storage) {
    case Storage::Stored:
        if (!storedFits) throw std::invalid_argument(what + ": a stored text holds at most 16383 bytes");
        keepStored = true;
        break;
    case Storage::Compressed:
        if (!compressedFits) throw std::invalid_argument(what + ": the compressed text is over 16383 bytes");
        break;
    case Storage::Smallest:
        if (!storedFits && !compressedFits)
            throw std::invalid_argument(what + ": the text is over 16383 bytes stored and compressed");
        // A tie keeps the text stored: it loads with one read and no expansion.
        keepStored = storedFits && (!compressedFits || text.size() <= compressed.bytes.size());
        break;
    }
    Coded chosen = keepStored ? Coded{Bytes(data, data + text.size()), static_cast<std::uint16_t>(text.size())}
                              : std::move(compressed);
    if (inNode && chosen.lengthWord == 0) chosen.lengthWord = helpdb::CompressedBit;
    return chosen;
}

// Texts coded ahead: at most so many wait for their place, a few for each
// thread, so that they hold little memory.
constexpr std::size_t AheadPerThread = 4;
constexpr unsigned MostThreads = 8;
// A shorter text is coded sooner than it is handed over.
constexpr std::size_t SmallestHandedOver = 256;

void Put16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutDescriptor(Bytes& out, std::size_t at, std::uint32_t position, std::uint16_t lengthWord) {
    Put32(out, at, position);
    Put16(out, at + 4, lengthWord);
}

}  // namespace

std::string UpperCased(std::string_view name) {
    std::string upper;
    for (unsigned char c : name) upper += static_cast<char>(helpdb::UpperCaseChar(c));
    return upper;
}

std::uint32_t NameTree::Child(std::uint32_t node, std::uint8_t character) const {
    for (std::uint32_t c = nodes_[node].firstChild; c != 0; c = nodes_[c].nextSibling)
        if (nodes_[c].character == character) return c;
    return 0;
}

int NameTree::Insert(std::string_view name, int section) {
    if (name.empty()) throw std::invalid_argument("a section without a name");
    if (name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("section " + DisplayName(name) + ": a name holds no 00h byte");
    std::uint32_t node = 0;
    for (unsigned char raw : name) {
        const std::uint8_t c = helpdb::UpperCaseChar(raw);
        std::uint32_t next = Child(node, c);
        if (next == 0) {
            next = static_cast<std::uint32_t>(nodes_.size());
            nodes_.push_back({.character = c});
            Node& parent = nodes_[node];
            if (parent.firstChild == 0)
                parent.firstChild = next;
            else
                nodes_[parent.lastChild].nextSibling = next;
            parent.lastChild = next;
        }
        node = next;
    }
    if (nodes_[node].section != None) return nodes_[node].section;
    nodes_[node].section = section;
    return None;
}

int NameTree::Find(std::string_view name) const {
    std::uint32_t node = 0;
    for (unsigned char raw : name)
        if ((node = Child(node, helpdb::UpperCaseChar(raw))) == 0) return None;
    return node == 0 ? None : nodes_[node].section;
}

// As the viewer's walk: down one level per character, keeping the last
// section met, until the name ends or no node has its character.
int NameTree::LongestPrefix(std::string_view name) const {
    int found = None;
    std::uint32_t node = 0;
    for (unsigned char raw : name) {
        if (raw == 0 || (node = Child(node, helpdb::UpperCaseChar(raw))) == 0) break;
        if (nodes_[node].section != None) found = nodes_[node].section;
    }
    return found;
}

// Threads that code the texts handed to them, and the texts in the order
// they were added, each coded or to be: its place in the file is given in
// that order, whichever is coded first.
class DataFileBuilder::Coder {
public:
    Coder() = default;
    ~Coder() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        waiting_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    std::size_t Most() const { return AheadPerThread * std::max<std::size_t>(1, threads_.size()); }

    // A text of the default section (section -1) or of a section, coded
    // already or to be coded on a thread.
    struct Text {
        int section;
        std::future<Coded> coded;
    };
    std::deque<Text> texts;

    void Ready(int section, Coded coded) {
        std::promise<Coded> done;
        done.set_value(std::move(coded));
        texts.push_back({section, done.get_future()});
    }
    // Coded as a section of the Smallest form whose text fits stored,
    // which no coding can fail.
    void Later(int section, std::string_view text, const std::string& what) {
        std::packaged_task<Coded()> task(
            [text = std::string(text), what] { return Code(text, Storage::Smallest, true, what); });
        texts.push_back({section, task.get_future()});
        // The threads start with the first text they take.
        if (threads_.empty()) {
            const unsigned threads = std::min(Processors(), MostThreads);
            for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
        }
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        waiting_.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::packaged_task<Coded()> task;
            {
                std::unique_lock lock(mutex_);
                waiting_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::packaged_task<Coded()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

DataFileBuilder::DataFileBuilder() = default;
DataFileBuilder::~DataFileBuilder() = default;

// Each text in its turn, while the one at the front is coded (with `all`,
// waiting for each), and always when too many are waiting.
void DataFileBuilder::PlaceReady(bool all) {
    auto& texts = coder_->texts;
    while (!texts.empty()) {
        std::future<Coded>& front = texts.front().coded;
        const bool must = all || texts.size() > coder_->Most();
        if (!must && front.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        const Coded coded = front.get();
        const Placed placed{static_cast<std::uint32_t>(texts_.size()), coded.lengthWord};
        if (texts.front().section < 0)
            default_ = placed;
        else
            sections_[static_cast<std::size_t>(texts.front().section)] = placed;
        texts_.insert(texts_.end(), coded.bytes.begin(), coded.bytes.end());
        texts.pop_front();
    }
}

void DataFileBuilder::SetDefault(std::string_view text, Storage storage) {
    if (hasDefault_) throw std::invalid_argument("a second default section");
    if (!coder_) coder_ = std::make_unique<Coder>();
    coder_->Ready(-1, Code(text, storage, false, "the default section"));
    hasDefault_ = true;
    PlaceReady(false);
}

int DataFileBuilder::Add(std::string_view name, std::string_view text, Storage storage) {
    if (names_.Find(name) != NameTree::None)
        throw std::invalid_argument("section " + DisplayName(name) + ": the name is used twice");
    if (!coder_) coder_ = std::make_unique<Coder>();
    const std::string what = "section " + DisplayName(name);
    const int index = static_cast<int>(sections_.size());
    // A text whose coding might not fit is coded here, so that what cannot
    // be added is refused at once.
    if (storage == Storage::Smallest && text.size() >= SmallestHandedOver && text.size() <= helpdb::LengthMask)
        coder_->Later(index, text, what);
    else
        coder_->Ready(index, Code(text, storage, true, what));
    names_.Insert(name, index);
    sections_.push_back({});
    PlaceReady(false);
    return index;
}

void DataFileBuilder::AddName(std::string_view name, int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= sections_.size())
        throw std::invalid_argument("section " + DisplayName(name) + ": no section " + std::to_string(section));
    if (names_.Insert(name, section) != NameTree::None)
        throw std::invalid_argument("section " + DisplayName(name) + ": the name is used twice");
}

Bytes DataFileBuilder::Finish() {
    if (!hasDefault_) SetDefault("");
    PlaceReady(true);
    const std::vector<NameTree::Node>& nodes = names_.nodes_;

    // Each sibling chain lies together, the root's first, so that a lookup
    // reads a whole chain from one or two sectors; then the chains of each
    // node's children, depth first.
    std::vector<std::uint32_t> offset(nodes.size(), 0);
    std::uint32_t next = helpdb::RootNodeOffset;
    std::vector<std::uint32_t> chains;  // first nodes of the chains still to place
    if (nodes[0].firstChild) chains.push_back(nodes[0].firstChild);
    std::vector<std::uint32_t> children;
    while (!chains.empty()) {
        std::uint32_t chain = chains.back();
        chains.pop_back();
        children.clear();
        for (std::uint32_t n = chain; n != 0; n = nodes[n].nextSibling) {
            offset[n] = next;
            next += helpdb::NodeSize;
            if (nodes[n].firstChild) children.push_back(nodes[n].firstChild);
        }
        chains.insert(chains.end(), children.rbegin(), children.rend());
    }
    // An empty tree still has a root: a lower-case letter, which no
    // upper-cased name ever matches.
    const bool empty = nodes[0].firstChild == 0;
    if (empty) next += helpdb::NodeSize;

    const std::uint32_t textsAt = next;
    Bytes out;
    out.reserve(textsAt + texts_.size());
    out.resize(textsAt, 0);
    out.insert(out.end(), texts_.begin(), texts_.end());
    Bytes().swap(texts_);

    PutDescriptor(out, 0, textsAt + default_.at, default_.lengthWord);
    for (std::size_t n = 1; n < nodes.size(); ++n) {
        const NameTree::Node& node = nodes[n];
        const std::size_t at = offset[n];
        out[at] = node.character;
        if (node.section != NameTree::None) {
            const Placed& text = sections_[static_cast<std::size_t>(node.section)];
            PutDescriptor(out, at + 1, textsAt + text.at, text.lengthWord);
        }
        Put32(out, at + 7, node.nextSibling ? offset[node.nextSibling] : 0);
        Put32(out, at + 11, node.firstChild ? offset[node.firstChild] : 0);
    }
    if (empty) out[helpdb::RootNodeOffset] = 0x61;
    return out;
}

Bytes BuildDataFile(const DataFileSource& source) {
    DataFileBuilder builder;
    builder.SetDefault(source.defaultText, source.defaultStorage);
    for (const Section& s : source.sections) builder.Add(s.name, s.text, s.storage);
    return builder.Finish();
}

unsigned Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace writer
