#pragma once

#include <cstdio>

namespace tembrix {

class MevBase;

// Hex event text written one event at a time. The writer's layout depends on the column the
// previous event left the line at; this carries it from call to call, so that writing a list
// event by event, in any number of calls, gives the same bytes as writing it whole.
class HexTextStream {
public:
    explicit HexTextStream(std::FILE* out) : out_(out) {}

    // The events from first up to, not including, end (events of one list, in order), as hex
    // event text in the writer's layout, whatever the process-wide text settings (they are left
    // as they were). A delta time is written through a copy, since writing one consumes it.
    void write(MevBase* first, const MevBase* end);
    // Flushes the stream: 0, or -1 when any write so far or the flush failed.
    int flush();
    std::FILE* stream() const { return out_; }

private:
    std::FILE* out_;
    int column_ = 0;
};

// Makes the process-wide text settings those of the hex event text reader, or of the writer.
void useHexReaderTextSettings();
void useWriterTextSettings();

}  // namespace tembrix
