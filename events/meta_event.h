#pragma once

#include "mev_base.h"

namespace tembrix {

// Content that is not a MIDI message. The factory makes one without buffer for 0xFF and for a
// data byte with no running status; it writes only its delta time.
class MetaEvent : public MevBase {
public:
    static constexpr int kType = kMeta;
    static constexpr int kTextIndex = 3;
    using MevBase::MevBase;
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    int isMeta() const override { return 1; }
    const char* className() const override { return "MetaEvent"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
};

// A comment of hex event text, kept so that a file read and written again keeps its comments.
class MetaKip : public MetaEvent {
public:
    static constexpr int kType = 0x3200;
    static constexpr int kTextIndex = 5;  // its flags only: a comment keeps its own column
    static_assert((kType & MetaEvent::kType) == MetaEvent::kType);
    using MetaEvent::MetaEvent;
    std::unique_ptr<MevBase> clone() const override;  // keeps column
    const char* className() const override { return "MetaKip"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
    int textColumn(const TextSettings&) const override { return column; }
    int writeMe(std::FILE* stream, int* column, const TextSettings& settings) override;  // its text, raw, at its column

    int32_t column = -1;  // where its opening bracket stood in the text it was read from
};

}  // namespace tembrix
