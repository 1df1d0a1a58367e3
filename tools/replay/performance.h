#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "events/smf_frame.h"
#include "tools/replay/message_bytes.h"

namespace tembrix {

// One complete MIDI message and when it arrives, in ms after the relay started.
struct Arrival {
    uint32_t atMs = 0;
    MessageBytes bytes;
};

// The messages of a performance in arrival order: held in memory (made, or read from a MIDI
// file), or streamed from hex event text as the replay asks for them. Streamed, they are asked
// for in order: asking for arrival i lets every one before it go (a reference stays good until
// a later one is asked for), so that memory holds a few at a time however long the performance
// is; the count is known from the check that read the text first. One thread.
class Arrivals {
public:
    class Source;  // the stream of a hex event text file (performance.cpp)

    Arrivals();
    Arrivals(std::initializer_list<Arrival> arrivals);
    explicit Arrivals(std::unique_ptr<Source> source);
    ~Arrivals();
    Arrivals(Arrivals&&) noexcept;
    Arrivals& operator=(Arrivals&&) noexcept;
    // Held arrivals copy; streamed ones never do (the copy would read the file again): copying
    // them ends the program.
    Arrivals(const Arrivals& other);
    Arrivals& operator=(const Arrivals& other);

    void push_back(Arrival arrival);  // held ones only
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const Arrival& operator[](std::size_t i) const;
    bool streamed() const { return source_ != nullptr; }
    // Empty, or why a stream did not give what its check found: the file changed while it was
    // replayed, or could not be read any more. Ask once the replay is over.
    std::string streamError() const;

    // From the first arrival to the last, by index (so streamed ones too, in order).
    class Iterator {
    public:
        Iterator(const Arrivals& arrivals, std::size_t at) : arrivals_(&arrivals), at_(at) {}
        const Arrival& operator*() const { return (*arrivals_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const Arrivals* arrivals_;
        std::size_t at_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

private:
    std::deque<Arrival> held_;  // a deque: an hour's messages grow it without a copy to a larger block
    std::unique_ptr<Source> source_;
};

// What a replay plays into the input device: the messages in arrival order, and the time of
// the last event of the input (trailing time included), at which the run ends.
struct Performance {
    Arrivals messages;
    uint32_t endMs = 0;
};

// The performance as an event list: each message with the time since the one before, the time
// after the last one as a trailing delta-time event (what readPerformance reads back).
std::unique_ptr<MevAnch> listOfPerformance(const Performance& performance);

// The longest performance a replay runs, in ms: the 32-bit clock must not wrap during the run,
// retune steps due after its end included.
inline constexpr int64_t kMaxPerformanceMs = 2000000000;

// Reads path (a regular file) as a Standard MIDI File when it begins like one or is named ".mid"
// or ".midi", else as hex event text, of any length, into list (emptied first; the list holds it
// whole). Hex text is checked first
// (hexStreamFaults) and refused at its first fault. 0, or -1 with error as "path: place: what"
// (line and column for hex text, track and byte offset for MIDI files) or "path: cannot open:
// why".
int readRecording(const std::string& path, MevAnch& list, std::string& error);

// readRecording and performanceOf in one, holding little: hex event text is checked in one
// reading (which finds the count and the end), then streamed (Arrivals::Source), its events
// turned into arrivals as the replay asks for them; a MIDI file is read a piece at a time
// (SmfReader), of any size, into held arrivals. Errors as both give them. For a MIDI file, frame
// (when given) is filled with what the file holds besides its messages (its timing, tracks and
// meta events), for a MIDI file written from the replay to keep; for hex event text it is left
// empty.
int readPerformance(const std::string& path, Performance& performance, std::string& error,
                    std::optional<SmfFrame>* frame = nullptr);

// The time, in ms of the performance, at which a replay's recording starts: the arrival of the
// first message that the input keeps (midi/input_message.h: it drops active sensing and time
// code, and, with eatChannelPressure, channel pressure and pitch bends unless pitchWheel keeps
// them), since the recording counts from its first input. 0 when none is kept.
uint32_t recordingStartMs(const Performance& performance, bool eatChannelPressure, bool pitchWheel);

// The complete MIDI messages of list, each at the sum of the deltas up to it; comments, empty meta
// events and delta times only pass time. 0, or -1 with error when it lasts too long.
int performanceOf(const MevAnch& list, Performance& performance, std::string& error);

}  // namespace tembrix
