#pragma once

#include "mev_chan.h"

namespace tembrix {

// A system class's code carries every bit of its base's code, so isA(Base::kType) holds for it.
#define TEMBRIX_SYS_CLASS(Name, Base, code, index)                                 \
    class Name : public Base {                                                     \
    public:                                                                        \
        static constexpr int kType = code;                                         \
        static constexpr int kTextIndex = index;                                   \
        static_assert((kType & Base::kType) == Base::kType);                       \
        using Base::Base;                                                          \
        std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); } \
        const char* className() const override { return #Name; }                   \
        int typeCode() const override { return kType; }                            \
        int textIndex() const override { return kTextIndex; }

TEMBRIX_SYS_CLASS(MevSys, MidiEvent, kSystem, 15)
};

// System exclusive: open-ended (expected -1) in a buffer of at least 67000 bytes until 0xF7
// arrives; then shrunk to its bytes.
class MevSysExcl : public MevSys {
public:
    static constexpr int kType = 0x4210;
    static constexpr int kTextIndex = 16;
    static_assert((kType & MevSys::kType) == MevSys::kType);
    MevSysExcl(int status, int capacity);
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    const char* className() const override { return "MevSysExcl"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
    bool wantsMore() const override { return count != expected; }
    int doFeed(int b) override;
    int writeMe(std::FILE* stream, int* column, const TextSettings& settings) override;  // wrapped at column 75

    static constexpr int kOpenCapacity = 67000;
};

TEMBRIX_SYS_CLASS(MevSysCom, MevSys, kSystemCommon, 17)
}
;
TEMBRIX_SYS_CLASS(MevSysUdef, MevSysCom, 0x4221, 18)
}
;
TEMBRIX_SYS_CLASS(MevSysSpos, MevSysCom, 0x4222, 19)
}
;
TEMBRIX_SYS_CLASS(MevSysSsel, MevSysCom, 0x4223, 20)
}
;
TEMBRIX_SYS_CLASS(MevSysTune, MevSysCom, 0x4224, 21)
}
;
TEMBRIX_SYS_CLASS(MevSysRT, MevSys, kSystemRealTime, 22)
}
;
TEMBRIX_SYS_CLASS(MevRTUdef, MevSysRT, 0x4231, 23)
}
;
TEMBRIX_SYS_CLASS(MevRTClock, MevSysRT, 0x4232, 24)
}
;
TEMBRIX_SYS_CLASS(MevRTStart, MevSysRT, 0x4233, 25)
}
;
TEMBRIX_SYS_CLASS(MevRTCont, MevSysRT, 0x4234, 26)
}
;
TEMBRIX_SYS_CLASS(MevRTStop, MevSysRT, 0x4235, 27)
}
;
TEMBRIX_SYS_CLASS(MevRTSens, MevSysRT, 0x4236, 28)
}
;

#undef TEMBRIX_SYS_CLASS

}  // namespace tembrix
