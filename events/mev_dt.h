#pragma once

#include "mev_base.h"

namespace tembrix {

// A delta time: its value is its delta. Made with (-1, -1) as a free-standing carrier of a time,
// or with (0xF1, 3) by the factory, which reads 0xF1 lo hi as a delta-time record.
class MevDT : public MevBase {
public:
    static constexpr int kType = kDeltaTime;
    static constexpr int kTextIndex = 2;

    MevDT(int status = -1, int capacityBytes = -1) : MevBase(status, capacityBytes) {}

    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    int isDT() const override { return 1; }
    const char* className() const override { return "MevDT"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
    int doFeed(int b) override;
    int writeMe(std::FILE* stream, int* column,
                const TextSettings& settings) override;  // F1 records, consuming the delta
};

}  // namespace tembrix
