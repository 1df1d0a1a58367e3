#include "tools/replay/performance.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

// Events into arrivals, each at the sum of the deltas up to it, taken off the front of a list as
// its reader goes.
class ArrivalCollector {
public:
    explicit ArrivalCollector(Performance& performance) : performance_(performance) { performance_ = Performance{}; }

    // Every event of list before its trailing delta times, which the reader's next event takes
    // in (all of them when last).
    void take(MevAnch& list, bool last) {
        const MevBase* end = &list;
        if (!last)
            while (end->prev != &list && end->prev->isDT()) end = end->prev;
        while (list.first() != end) {
            MevBase* e = list.first();
            if (e->delta > 0) t_ += e->delta;
            if (t_ > kMaxPerformanceMs) tooLong_ = true;
            if (!tooLong_ && isMessage(*e)) performance_.messages.push_back({static_cast<uint32_t>(t_), wireBytes(*e)});
            delete e;
        }
    }
    int finish(std::string& error) {
        if (tooLong_) {
            error = "the performance lasts longer than " + std::to_string(kMaxPerformanceMs) + " ms";
            performance_ = Performance{};
            return -1;
        }
        performance_.endMs = static_cast<uint32_t>(t_);
        return 0;
    }

private:
    Performance& performance_;
    int64_t t_ = 0;
    bool tooLong_ = false;
};

// Hex event text into list, checked first and read as a fresh process reads it (no running
// status, the tokenizer at the start of a line); taken, when given, is called after every
// message read, so that the caller may take the list's events as they come.
int readHexEvents(const std::string& path, const std::string& text, MevAnch& list,
                  const std::function<void(MevAnch&)>& taken, std::string& error) {
    HexFault fault;
    if (!checkHexText(text, fault)) {
        error = describeHexFault(path, fault);
        return -1;
    }
    tokenizerLinePosition() = 0;
    runningStatus() = -1;
    if (text.empty()) return 0;
    std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    HexEventFile file(path.c_str(), &list);
    const int result = stream != nullptr ? file.readFrom(stream, taken) : -1;
    if (stream != nullptr) std::fclose(stream);
    if (result != 0) {
        error = path + ": cannot read as hex event text";
        return -1;
    }
    return 0;
}

// Hex event text into arrivals as it is read: its events are turned into arrivals and freed
// message by message, so the event list of a long performance never stands in memory whole.
int readHexPerformance(const std::string& path, const std::string& text, Performance& performance, std::string& error) {
    ArrivalCollector arrivals(performance);
    MevAnch list;
    if (readHexEvents(
            path, text, list, [&](MevAnch& l) { arrivals.take(l, false); }, error) != 0)
        return -1;
    arrivals.take(list, true);
    if (arrivals.finish(error) != 0) {
        error = path + ": " + error;
        return -1;
    }
    return 0;
}

int readHexText(const std::string& path, const std::string& text, MevAnch& list, std::string& error) {
    return readHexEvents(path, text, list, nullptr, error);
}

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
int readMidiPerformance(std::FILE& file, Performance& performance, std::optional<SmfFrame>* frame, std::string& error) {
    SmfFileSource source(&file);
    SmfReader reader(source);
    SmfError smfError;
    if (frame != nullptr) frame->emplace();
    if (reader.open(smfError) != 0 || (frame != nullptr && (*frame)->begin(reader.header(), smfError) != 0)) {
        error = describeSmfError(smfError);
        return -1;
    }
    const int savedStatus = runningStatus();
    int64_t endMs = 0;
    bool tooLong = false;
    SmfEvent event;
    MevAnch made;
    int got;
    while ((got = reader.next(event, smfError)) == 1) {
        if (frame != nullptr) (*frame)->take(event);
        if (event.kind == SmfEvent::Kind::kEndOfTrack) endMs = std::max(endMs, event.ms);
        if (event.kind != SmfEvent::Kind::kMessage && event.kind != SmfEvent::Kind::kRawBytes) continue;
        if (event.ms > kMaxPerformanceMs) tooLong = true;
        if (tooLong) continue;
        appendSmfEvent(made, event);
        for (const MevBase* e = made.first(); e != &made; e = e->next)
            if (isMessage(*e)) performance.messages.push_back({static_cast<uint32_t>(event.ms), wireBytes(*e)});
        made.clear();
    }
    runningStatus() = savedStatus;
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

}  // namespace

int readRecording(const std::string& path, MevAnch& list, std::string& error) {
    list.clear();
    std::string data;
    if (readInputFile(path, InputKind::kRegularFile, kMaxRecordingBytes, data, error) != 0) return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (!looksLikeSmf(bytes, data.size()) && !namedAsMidiFile(path)) return readHexText(path, data, list, error);
    SmfError smfError;
    if (readSmf(bytes, data.size(), list, smfError) != 0) {
        error = path + ": " + describeSmfError(smfError);
        return -1;
    }
    return 0;
}

int readPerformance(const std::string& path, Performance& performance, std::string& error,
                    std::optional<SmfFrame>* frame) {
    performance = Performance{};
    if (frame != nullptr) frame->reset();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
        openInputFile(path, InputKind::kRegularFile, std::numeric_limits<std::size_t>::max(), error), std::fclose);
    if (!stream) return -1;
    unsigned char head[4] = {};
    const std::size_t headBytes = std::fread(head, 1, sizeof head, stream.get());
    if (looksLikeSmf(head, headBytes) || namedAsMidiFile(path)) {
        if (readMidiPerformance(*stream, performance, frame, error) == 0) return 0;
        error = path + ": " + error;
        performance = Performance{};
        if (frame != nullptr) frame->reset();
        return -1;
    }
    stream.reset();
    std::string data;
    if (readInputFile(path, InputKind::kRegularFile, kMaxRecordingBytes, data, error) != 0) return -1;
    return readHexPerformance(path, data, performance, error);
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
            error = "the performance lasts longer than " + std::to_string(kMaxPerformanceMs) + " ms";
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
    for (const Arrival& a : performance.messages) {
        auto gap = std::make_unique<MevDT>();
        gap->delta = static_cast<int32_t>(a.atMs - t);
        list->linkAtEnd(std::move(gap));
        appendEventsFromBytes(*list, a.bytes.data(), a.bytes.size());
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
