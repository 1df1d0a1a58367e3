#pragma once

#include <cstdio>

#include "events/text_settings.h"

namespace tembrix {

class MevBase;

// Hex event text written one event at a time. The writer's layout depends on the column the
// previous event left the line at; this carries it from call to call, so that writing a list
// event by event, in any number of calls, gives the same bytes as writing it whole. The layout
// (its text settings) and the column are the stream's own: streams on several threads write at
// once without touching each other. One thread at a time per stream.
class HexTextStream {
public:
    explicit HexTextStream(std::FILE* out, const TextSettings& settings = TextSettings::writer())
        : out_(out), settings_(settings) {}

    // The events from first up to, not including, end (events of one list, in order), as hex
    // event text in the stream's layout. A delta time is written through a copy, since writing
    // one consumes it.
    void write(MevBase* first, const MevBase* end);
    // Flushes the stream: 0, or -1 when any write so far or the flush failed.
    int flush();
    std::FILE* stream() const { return out_; }

private:
    std::FILE* out_;
    TextSettings settings_;
    int column_ = 0;
};

}  // namespace tembrix
