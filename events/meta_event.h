#pragma once

#include "mev_base.h"

namespace tembrix {

// Content that is not a MIDI message. The factory makes one without buffer for 0xFF and for a
// data byte with no running status; it writes only its delta time.
class MetaEvent : public MevBase {
public:
    using MevBase::MevBase;
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    int isMeta() const override { return 1; }
    const char* className() const override { return "MetaEvent"; }
    int typeCode() const override { return 0x3000; }
    int textIndex() const override { return 3; }
};

// A comment of hex event text, kept so that a file read and written again keeps its comments.
class MetaKip : public MetaEvent {
public:
    using MetaEvent::MetaEvent;
    std::unique_ptr<MevBase> clone() const override;  // keeps column
    const char* className() const override { return "MetaKip"; }
    int typeCode() const override { return 0x3200; }
    int textIndex() const override { return 5; }
    int textColumn() const override { return column; }
    int writeMe(std::FILE* stream, int* column) override;  // its text, raw, at its column

    int32_t column = -1;  // where its opening bracket stood in the text it was read from
};

}  // namespace tembrix
