// The data file: default descriptor, the name tree in first-child,
// next-sibling form, then the section texts.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <string_view>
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

// The size of the pieces the placed texts are held in.
constexpr std::size_t TextPiece = 256 * 1024;

// `inNode`: a node's length word of 0 means "no section", so an empty text
// there is written as compressed with no data (8000h), which shows empty.
CodedText Code(std::string_view text, Storage storage, bool inNode, const std::string& what) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const bool storedFits = text.size() <= helpdb::LengthMask;
    CodedText compressed;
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
    CodedText chosen = keepStored
                           ? CodedText{Bytes(data, data + text.size()), static_cast<std::uint16_t>(text.size())}
                           : std::move(compressed);
    if (inNode && chosen.lengthWord == 0) chosen.lengthWord = helpdb::CompressedBit;
    return chosen;
}

// Texts are handed to the coding threads in batches of about this many
// bytes, so that a short one costs the threads no more than its coding; at
// most a few batches for each thread wait for their place, so that they
// hold little memory.
constexpr std::size_t BatchBytes = 16 * 1024;
constexpr std::size_t AheadPerThread = 4;
constexpr unsigned MostThreads = 8;

// Texts handed to the coding threads together: one after another, and where
// each ends.
struct Batch {
    std::size_t number = 0;
    std::promise<std::vector<CodedText>> done;
    std::shared_future<std::vector<CodedText>> coded;
    std::string text;
    std::vector<std::size_t> ends;
};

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

// The CaseTable as one byte for each byte: names are upper-cased by the
// hundred thousand.
constexpr std::array<std::uint8_t, 256> UpperOf = [] {
    std::array<std::uint8_t, 256> upper{};
    for (unsigned c = 0; c < 256; ++c) upper[c] = helpdb::UpperCaseChar(static_cast<std::uint8_t>(c));
    return upper;
}();

std::string UpperCased(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(UpperOf[static_cast<unsigned char>(c)]);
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
        const std::uint8_t c = UpperOf[raw];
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
        if ((node = Child(node, UpperOf[raw])) == 0) return None;
    return node == 0 ? None : nodes_[node].section;
}

// As the viewer's walk: down one level per character, keeping the last
// section met, until the name ends or no node has its character.
int NameTree::LongestPrefix(std::string_view name) const {
    int found = None;
    std::uint32_t node = 0;
    for (unsigned char raw : name) {
        if (raw == 0 || (node = Child(node, UpperOf[raw])) == 0) break;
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

    // A text of the default section (section -1) or of a section, coded
    // already or to be coded on a thread: the `index`th of its batch.
    struct Text {
        int section;
        std::shared_future<std::vector<CodedText>> batch;
        std::size_t batchNumber;  // 0 for a text coded at once
        std::size_t index;
        std::size_t size;  // of the text to code
    };
    std::deque<Text> texts;

    // Bytes of text handed over and not yet placed, beyond which the next
    // text waits for the first.
    bool TooMany() const {
        return waitingBytes_ > AheadPerThread * BatchBytes * std::max<std::size_t>(1, threads_.size());
    }
    void Placed(const Text& text) { waitingBytes_ -= text.size; }

    void Ready(int section, CodedText coded) {
        std::promise<std::vector<CodedText>> done;
        std::vector<CodedText> one;
        one.push_back(std::move(coded));
        done.set_value(std::move(one));
        texts.push_back({section, done.get_future().share(), 0, 0, 0});
    }
    // Coded as a section of the Smallest form whose text fits stored,
    // which no coding can fail.
    void Later(int section, std::string_view text) {
        if (!open_) {
            open_.emplace();
            open_->number = ++batches_;
            open_->coded = open_->done.get_future().share();
        }
        texts.push_back({section, open_->coded, open_->number, open_->ends.size(), text.size()});
        open_->text += text;
        open_->ends.push_back(open_->text.size());
        waitingBytes_ += text.size();
        if (open_->text.size() >= BatchBytes) HandOver();
    }
    // Before a text is waited for: its batch goes to the threads if it is
    // the one being filled.
    void HandOver(const Text& text) {
        if (open_ && open_->number == text.batchNumber) HandOver();
    }

private:
    void HandOver() {
        std::packaged_task<void()> task([batch = std::move(*open_)]() mutable {
            try {
                std::vector<CodedText> coded;
                coded.reserve(batch.ends.size());
                const std::string_view text = batch.text;
                std::size_t from = 0;
                for (const std::size_t end : batch.ends) {
                    coded.push_back(Code(text.substr(from, end - from), Storage::Smallest, true, "a section"));
                    from = end;
                }
                batch.done.set_value(std::move(coded));
            } catch (...) {
                batch.done.set_exception(std::current_exception());
            }
        });
        open_.reset();
        // The threads start with the first batch they take.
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
            std::packaged_task<void()> task;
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

    std::optional<Batch> open_;
    std::size_t batches_ = 0;
    std::size_t waitingBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::packaged_task<void()>> tasks_;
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
        const std::shared_future<std::vector<CodedText>>& front = texts.front().batch;
        const bool must = all || coder_->TooMany();
        if (!must && front.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        if (must) coder_->HandOver(texts.front());
        const CodedText& coded = front.get()[texts.front().index];
        const Placed placed{static_cast<std::uint32_t>(textsSize_), coded.lengthWord};
        if (texts.front().section < 0)
            default_ = placed;
        else
            sections_[static_cast<std::size_t>(texts.front().section)] = placed;
        Place(coded.bytes);
        coder_->Placed(texts.front());
        texts.pop_front();
    }
}

void DataFileBuilder::Place(const Bytes& coded) {
    for (std::size_t done = 0; done < coded.size();) {
        if (texts_.empty() || texts_.back().size() == TextPiece) texts_.emplace_back().reserve(TextPiece);
        Bytes& piece = texts_.back();
        const std::size_t n = std::min(coded.size() - done, TextPiece - piece.size());
        piece.insert(piece.end(), coded.begin() + static_cast<std::ptrdiff_t>(done),
                     coded.begin() + static_cast<std::ptrdiff_t>(done + n));
        done += n;
    }
    textsSize_ += coded.size();
    while (texts_.size() > 1 && !holdAll_) PutAside();
}

void DataFileBuilder::PutAside() {
    try {
        if (!aside_) aside_ = std::make_unique<ScratchFile>("the data file's texts");
        aside_->Append(texts_.front());
        texts_.erase(texts_.begin());
    } catch (const std::system_error&) {
        holdAll_ = true;  // the pieces from this one on stay, the file is the same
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
    const int index = static_cast<int>(sections_.size());
    // A text whose coding might not fit is coded here, so that what cannot
    // be added is refused at once.
    if (storage == Storage::Smallest && text.size() <= helpdb::LengthMask)
        coder_->Later(index, text);
    else
        coder_->Ready(index, Code(text, storage, true, "section " + DisplayName(name)));
    names_.Insert(name, index);
    sections_.push_back({});
    PlaceReady(false);
    return index;
}

int DataFileBuilder::AddCoded(std::string_view name, const CodedText& coded) {
    if (names_.Find(name) != NameTree::None)
        throw std::invalid_argument("section " + DisplayName(name) + ": the name is used twice");
    if (!coder_) coder_ = std::make_unique<Coder>();
    const int index = static_cast<int>(sections_.size());
    coder_->Ready(index, coded);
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
    out.reserve(textsAt + textsSize_);
    out.resize(textsAt + (aside_ ? aside_->Size() : 0), 0);
    if (aside_) {
        aside_->Read(0, std::span(out).subspan(textsAt));
        aside_.reset();
    }
    for (Bytes& piece : texts_) {
        out.insert(out.end(), piece.begin(), piece.end());
        Bytes().swap(piece);
    }
    texts_.clear();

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

CodedText CodeSection(std::string_view text, const std::string& what) {
    return Code(text, Storage::Smallest, true, what);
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
