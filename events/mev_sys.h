/*
 * Gives each kind of system message its own class, told apart by a type code and a text index. The
 * codes form a tree in bits: a class carries its base's bits and adds its own, which a
 * static_assert checks at compile time, so one mask test finds a whole family. Most classes add
 * nothing to the shared body; system exclusive differs, since its length is unknown until its end
 * arrives.
 */
#pragma once

#include "mev_chan.h"

namespace tembrix {

// The members every system class declares alike, after its class head; its own follow. A system
// class's code carries every bit of its base's code, so isA(Base::kType) holds for it.
#define TEMBRIX_SYS_CLASS_BODY(Name, Base, code, index)                        \
public:                                                                        \
    static constexpr int kType = code;                                         \
    static constexpr int kTextIndex = index;                                   \
    static_assert((kType & Base::kType) == Base::kType);                       \
    using Base::Base;                                                          \
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); } \
    const char* className() const override { return #Name; }                   \
    int typeCode() const override { return kType; }                            \
    int textIndex() const override { return kTextIndex; }

class MevSys : public MidiEvent {
    TEMBRIX_SYS_CLASS_BODY(MevSys, MidiEvent, kSystem, 15)
};

// System exclusive: open-ended (expected -1) in a buffer of at least 67000 bytes until 0xF7
// arrives; then shrunk to its bytes.
class MevSysExcl : public MevSys {
public:
    // The shared members are spelled out here because this class declares its own constructor
    // instead of inheriting the base's. A change to the macro's members has to be made here too.
    static constexpr int kType = 0x4210;
    static constexpr int kTextIndex = 16;
    static_assert((kType & MevSys::kType) == MevSys::kType);
    MevSysExcl(int status, int capacity);
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    const char* className() const override { return "MevSysExcl"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
    // No byte count equals an expected of -1, so an open message goes on asking for bytes; the
    // answer turns false only once expected equals the count.
    bool wantsMore() const override { return count != expected; }
    int doFeed(int b) override;
    int writeMe(std::FILE* stream, int* column, const TextSettings& settings) override;  // wrapped at column 75

    static constexpr int kOpenCapacity = 67000;
};

class MevSysCom : public MevSys {
    TEMBRIX_SYS_CLASS_BODY(MevSysCom, MevSys, kSystemCommon, 17)
};
class MevSysUdef : public MevSysCom {
    TEMBRIX_SYS_CLASS_BODY(MevSysUdef, MevSysCom, 0x4221, 18)
};
class MevSysSpos : public MevSysCom {
    TEMBRIX_SYS_CLASS_BODY(MevSysSpos, MevSysCom, 0x4222, 19)
};
// 0x4223 holds all the bits of 0x4221 and 0x4222, so a mask test for either of those matches this
// class too. Compare typeCode() for equality to single out one class.
class MevSysSsel : public MevSysCom {
    TEMBRIX_SYS_CLASS_BODY(MevSysSsel, MevSysCom, 0x4223, 20)
};
class MevSysTune : public MevSysCom {
    TEMBRIX_SYS_CLASS_BODY(MevSysTune, MevSysCom, 0x4224, 21)
};
class MevSysRT : public MevSys {
    TEMBRIX_SYS_CLASS_BODY(MevSysRT, MevSys, kSystemRealTime, 22)
};
class MevRTUdef : public MevSysRT {
    TEMBRIX_SYS_CLASS_BODY(MevRTUdef, MevSysRT, 0x4231, 23)
};
class MevRTClock : public MevSysRT {
    TEMBRIX_SYS_CLASS_BODY(MevRTClock, MevSysRT, 0x4232, 24)
};
// As 0x4233 is 0x4231 | 0x4232, the bits of the two classes above are contained here as well.
class MevRTStart : public MevSysRT {
    TEMBRIX_SYS_CLASS_BODY(MevRTStart, MevSysRT, 0x4233, 25)
};
class MevRTCont : public MevSysRT {
    TEMBRIX_SYS_CLASS_BODY(MevRTCont, MevSysRT, 0x4234, 26)
};
class MevRTStop : public MevSysRT {
    TEMBRIX_SYS_CLASS_BODY(MevRTStop, MevSysRT, 0x4235, 27)
};
class MevRTSens : public MevSysRT {
    TEMBRIX_SYS_CLASS_BODY(MevRTSens, MevSysRT, 0x4236, 28)
};

#undef TEMBRIX_SYS_CLASS_BODY

}  // namespace tembrix
