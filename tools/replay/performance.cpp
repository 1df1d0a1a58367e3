#include "tools/replay/performance.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "events/byte_feed.h"
#include "events/event_from_byte.h"
#include "events/hex_check.h"
#include "events/hex_event_file.h"
#include "events/mev_dt.h"
#include "events/smf_read.h"
#include "midi/input_message.h"
#include "platform/midi_services/message_shape.h"
#include "text/input_file.h"

namespace tembrix {

namespace {

bool isMessage(const MevBase& e) { return e.isA(kMidiMessage) && !e.wantsMore() && e.byteCount() > 0; }

// The bytes of e as a keyboard sends them: a tune request is its status byte alone, though the
// event holds the data byte that the input callback (or the reader) gave it.
MessageBytes wireBytes(const MevBase& e) {
    uint8_t bytes[3];
    const int length = midisys::shortMessageLength(e.byteAt(0));
    if (length <= 0 || length >= e.byteCount())
        return MessageBytes(e.bytes.get(), static_cast<std::size_t>(e.byteCount()));
    for (int i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(e.byteAt(i));
    return MessageBytes(bytes, static_cast<std::size_t>(length));
}

std::string tooLongText() { return "the performance lasts longer than " + std::to_string(kMaxPerformanceMs) + " ms"; }

// Events into arrivals, each at the sum of the deltas up to it, taken off the front of a list as
// its reader goes.
class ArrivalCollector {
public:
    explicit ArrivalCollector(std::deque<Arrival>& arrivals) : arrivals_(arrivals) {}

    // Every event of list before its trailing delta times, which the reader's next event takes
    // in (all of them when last).
    void take(MevAnch& list, bool last) {
        const MevBase* end = last ? &list : trailingDeltaTimes(list);
        while (list.first() != end) {
            MevBase* e = list.first();
            if (e->delta > 0) t_ += e->delta;
            if (t_ > kMaxPerformanceMs) tooLong_ = true;
            if (!tooLong_ && isMessage(*e)) arrivals_.push_back({static_cast<uint32_t>(t_), wireBytes(*e)});
            delete e;
        }
    }
    bool tooLong() const { return tooLong_; }
    int64_t time() const { return t_; }

private:
    std::deque<Arrival>& arrivals_;
    int64_t t_ = 0;
    bool tooLong_ = false;
};

// ".mid" or ".midi" in any case: such a file is read as a MIDI file even when it does not
// begin like one, so that the error says so rather than finding faults in hex text.
bool namedAsMidiFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "mid" || extension == "midi";
}

// A MIDI file into arrivals as its reader gives its events, each message turned into events as
// readSmf turns it and taken at its millisecond; the rest of the file into frame, when given.
int readMidiPerformance(std::FILE* file, Performance& performance, std::optional<SmfFrame>* frame, std::string& error) {
    SmfFileSource source(file);
    SmfReader reader(source);
    SmfError smfError;
    SmfFrame* const into = frame != nullptr ? &frame->emplace() : nullptr;
    if (reader.open(smfError) != 0 || (into != nullptr && into->begin(reader.header(), smfError) != 0)) {
        error = describeSmfError(smfError);
        return -1;
    }
    int64_t endMs = 0;
    bool tooLong = false;
    SmfEvent event;
    MevAnch made;
    int got;
    while ((got = reader.next(event, smfError)) == 1) {
        if (into != nullptr) into->take(event);
        if (event.kind == SmfEvent::Kind::kEndOfTrack) endMs = std::max(endMs, event.ms);
        if (event.kind != SmfEvent::Kind::kMessage && event.kind != SmfEvent::Kind::kRawBytes) continue;
        if (event.ms > kMaxPerformanceMs) tooLong = true;
        if (tooLong) continue;
        appendSmfEvent(made, event);
        for (const MevBase* e = made.first(); e != &made; e = e->next)
            if (isMessage(*e)) performance.messages.push_back({static_cast<uint32_t>(event.ms), wireBytes(*e)});
        made.clear();
    }
    if (got < 0) {
        error = describeSmfError(smfError);
        return -1;
    }
    if (tooLong || endMs > kMaxPerformanceMs) {
        error = "the performance lasts longer than " + std::to_string(kMaxPerformanceMs) + " ms";
        return -1;
    }
    performance.endMs = static_cast<uint32_t>(endMs);
    return 0;
}

// An open input, closed at the end of its scope unless handed on.
struct InputStream {
    std::FILE* file = nullptr;
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream() {
        if (file != nullptr) std::fclose(file);
    }
    std::FILE* release() {
        std::FILE* f = file;
        file = nullptr;
        return f;
    }
};

std::string cannotRead(const std::string& path, int why) {
    return path + ": cannot read: " + (why != 0 ? std::strerror(why) : "the read failed");
}

// Opens path and says whether it is to be read as a MIDI file: named so, or beginning like one.
// The stream stands at the start again.
int openRecording(const std::string& path, InputStream& in, bool& midiFile, std::string& error) {
    in.file = openInputFile(path, InputKind::kRegularFile, SIZE_MAX, error);
    if (in.file == nullptr) return -1;
    unsigned char head[4];
    const std::size_t n = std::fread(head, 1, sizeof head, in.file);
    midiFile = looksLikeSmf(head, n) || namedAsMidiFile(path);
    if (std::ferror(in.file) || std::fseek(in.file, 0, SEEK_SET) != 0) {
        error = cannotRead(path, errno);
        return -1;
    }
    return 0;
}

// Hex event text checked through to its end, read as a fresh process reads it (no running
// status, the tokenizer at the start of a line); the stream then stands at its start again.
int checkHexStream(const std::string& path, std::FILE* stream, HexSummary& summary, std::string& error) {
    const std::vector<HexFault> faults = hexStreamFaults(stream, 1, &summary);
    if (!faults.empty()) {
        error = describeHexFault(path, faults.front());
        return -1;
    }
    if (std::ferror(stream) || std::fseek(stream, 0, SEEK_SET) != 0) {
        error = cannotRead(path, errno);
        return -1;
    }
    return 0;
}

// The file's identity and size at the check, to find it changed at the end of the stream.
struct FileMark {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    static FileMark of(std::FILE* stream) {
        struct stat st {};
        FileMark mark;
        if (fstat(fileno(stream), &st) != 0) return mark;
        mark.device = st.st_dev;
        mark.inode = st.st_ino;
        mark.size = st.st_size;
        mark.modified = st.st_mtim;
        return mark;
    }
    bool operator==(const FileMark& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

}  // namespace

// The arrivals of a checked hex event text file, read as they are asked for: a window of those
// read and not yet let go, the reader's list of events not yet final.
class Arrivals::Source {
public:
    Source(std::FILE* stream, std::string path, std::size_t count, uint32_t endMs)
        : stream_(stream),
          path_(std::move(path)),
          count_(count),
          endMs_(endMs),
          mark_(FileMark::of(stream)),
          reader_(stream),
          collector_(window_) {}
    ~Source() { std::fclose(stream_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::size_t size() const { return count_; }

    const Arrival& at(std::size_t i) {
        for (;;) {
            while (!window_.empty() && first_ < i) {
                window_.pop_front();
                ++first_;
            }
            if (!window_.empty() && first_ == i) return window_.front();
            if (first_ > i || ended_) break;
            readMore();
        }
        if (error_.empty())
            error_ = first_ > i ? path_ + ": arrival " + std::to_string(i) + " asked for after a later one"
                                : path_ +
                                      ": the file holds fewer messages than its check found: it changed while "
                                      "it was replayed";
        missing_ = Arrival{endMs_, {}};
        return missing_;
    }

    std::string error() const {
        if (!error_.empty()) return error_;
        if (!(FileMark::of(stream_) == mark_)) return path_ + ": the file changed while it was replayed";
        return "";
    }

private:
    void readMore() {
        if (reader_.next(list_)) {
            collector_.take(list_, false);
            return;
        }
        collector_.take(list_, true);
        ended_ = true;
        if (reader_.failed() && error_.empty()) error_ = cannotRead(path_, errno);
    }

    std::FILE* stream_;
    std::string path_;
    std::size_t count_;
    uint32_t endMs_;
    FileMark mark_;
    HexTextReader reader_;
    MevAnch list_;
    std::deque<Arrival> window_;  // arrivals first_, first_ + 1, ...
    std::size_t first_ = 0;
    ArrivalCollector collector_;
    bool ended_ = false;
    std::string error_;
    Arrival missing_;  // what stands for an arrival the file no longer gives
};

Arrivals::Arrivals() = default;
Arrivals::Arrivals(std::initializer_list<Arrival> arrivals) : held_(arrivals) {}
Arrivals::Arrivals(std::unique_ptr<Source> source) : source_(std::move(source)) {}
Arrivals::~Arrivals() = default;
Arrivals::Arrivals(Arrivals&&) noexcept = default;
Arrivals& Arrivals::operator=(Arrivals&&) noexcept = default;

Arrivals::Arrivals(const Arrivals& other) : held_(other.held_) {
    if (other.source_) std::abort();
}

Arrivals& Arrivals::operator=(const Arrivals& other) {
    if (this == &other) return *this;
    if (other.source_) std::abort();
    held_ = other.held_;
    source_.reset();
    return *this;
}

void Arrivals::push_back(Arrival arrival) { held_.push_back(std::move(arrival)); }

std::size_t Arrivals::size() const { return source_ ? source_->size() : held_.size(); }

const Arrival& Arrivals::operator[](std::size_t i) const { return source_ ? source_->at(i) : held_[i]; }

std::string Arrivals::streamError() const { return source_ ? source_->error() : ""; }

int readRecording(const std::string& path, MevAnch& list, std::string& error) {
    list.clear();
    InputStream in;
    bool midiFile = false;
    if (openRecording(path, in, midiFile, error) != 0) return -1;
    if (midiFile) {
        SmfFileSource source(in.file);
        SmfError smfError;
        if (readSmfFrom(source, list, smfError) == 0) return 0;
        error = path + ": " + describeSmfError(smfError);
        return -1;
    }
    HexSummary summary;
    if (checkHexStream(path, in.file, summary, error) != 0) return -1;
    if (HexEventFile(path.c_str(), &list).readFrom(in.file) != 0) {
        error = path + ": cannot read as hex event text";
        return -1;
    }
    return 0;
}

int readPerformance(const std::string& path, Performance& performance, std::string& error,
                    std::optional<SmfFrame>* frame) {
    performance = Performance{};
    if (frame != nullptr) frame->reset();
    InputStream in;
    bool midiFile = false;
    if (openRecording(path, in, midiFile, error) != 0) return -1;
    if (midiFile) {
        if (readMidiPerformance(in.file, performance, frame, error) == 0) return 0;
        error = path + ": " + error;
        performance = Performance{};
        if (frame != nullptr) frame->reset();
        return -1;
    }
    HexSummary summary;
    if (checkHexStream(path, in.file, summary, error) != 0) return -1;
    if (summary.endMs > kMaxPerformanceMs) {
        error = path + ": " + tooLongText();
        return -1;
    }
    const auto endMs = static_cast<uint32_t>(summary.endMs);
    performance.messages = Arrivals(
        std::make_unique<Arrivals::Source>(in.release(), path, static_cast<std::size_t>(summary.messages), endMs));
    performance.endMs = endMs;
    return 0;
}

uint32_t recordingStartMs(const Performance& performance, bool eatChannelPressure, bool pitchWheel) {
    const InputFilter filter{eatChannelPressure, pitchWheel};
    for (const Arrival& a : performance.messages) {
        const uint8_t* bytes = a.bytes.data();
        const std::size_t n = a.bytes.size();
        if (n == 0) continue;
        if (bytes[0] == 0xF0) return a.atMs;
        // As the input takes it: the same rules, without the log line of a malformed message.
        if (midisys::isWellFormedShort(bytes, n) && startInputEvent(bytes[0], filter)) return a.atMs;
    }
    return 0;
}

int performanceOf(const MevAnch& list, Performance& performance, std::string& error) {
    performance = Performance{};
    int64_t t = 0;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        if (e->delta > 0) t += e->delta;
        if (t > kMaxPerformanceMs) {
            error = tooLongText();
            return -1;
        }
        if (!isMessage(*e)) continue;
        performance.messages.push_back({static_cast<uint32_t>(t), wireBytes(*e)});
    }
    performance.endMs = static_cast<uint32_t>(t);
    return 0;
}

std::unique_ptr<MevAnch> listOfPerformance(const Performance& performance) {
    auto list = std::make_unique<MevAnch>();
    uint32_t t = 0;
    RunningStatus running;
    for (const Arrival& a : performance.messages) {
        auto gap = std::make_unique<MevDT>();
        gap->delta = static_cast<int32_t>(a.atMs - t);
        list->linkAtEnd(std::move(gap));
        appendEventsFromBytes(*list, a.bytes.data(), a.bytes.size(), running);
        t = a.atMs;
    }
    if (performance.endMs > t) {
        auto gap = std::make_unique<MevDT>();
        gap->delta = static_cast<int32_t>(performance.endMs - t);
        list->linkAtEnd(std::move(gap));
    }
    return list;
}

}  // namespace tembrix
