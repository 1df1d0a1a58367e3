#pragma once

#include "mev_chan.h"

namespace tembrix {

#define TEMBRIX_SYS_CLASS(Name, Base, code, index)                                 \
    class Name : public Base {                                                     \
    public:                                                                        \
        using Base::Base;                                                          \
        std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); } \
        const char* className() const override { return #Name; }                   \
        int typeCode() const override { return code; }                             \
        int textIndex() const override { return index; }

TEMBRIX_SYS_CLASS(MevSys, MidiEvent, 0x4200, 15)
};

// System exclusive: open-ended (expected -1) in a buffer of at least 67000 bytes until 0xF7
// arrives; then shrunk to its bytes.
class MevSysExcl : public MevSys {
public:
    MevSysExcl(int status, int capacity);
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    const char* className() const override { return "MevSysExcl"; }
    int typeCode() const override { return 0x4210; }
    int textIndex() const override { return 16; }
    bool wantsMore() const override { return count != expected; }
    int doFeed(int b) override;
    int writeMe(std::FILE* stream, int* column) override;  // wrapped at column 75

    static constexpr int kOpenCapacity = 67000;
};

TEMBRIX_SYS_CLASS(MevSysCom, MevSys, 0x4220, 17)
};
TEMBRIX_SYS_CLASS(MevSysUdef, MevSysCom, 0x4221, 18)
};
TEMBRIX_SYS_CLASS(MevSysSpos, MevSysCom, 0x4222, 19)
};
TEMBRIX_SYS_CLASS(MevSysSsel, MevSysCom, 0x4223, 20)
};
TEMBRIX_SYS_CLASS(MevSysTune, MevSysCom, 0x4224, 21)
};
TEMBRIX_SYS_CLASS(MevSysRT, MevSys, 0x4230, 22)
};
TEMBRIX_SYS_CLASS(MevRTUdef, MevSysRT, 0x4231, 23)
};
TEMBRIX_SYS_CLASS(MevRTClock, MevSysRT, 0x4232, 24)
};
TEMBRIX_SYS_CLASS(MevRTStart, MevSysRT, 0x4233, 25)
};
TEMBRIX_SYS_CLASS(MevRTCont, MevSysRT, 0x4234, 26)
};
TEMBRIX_SYS_CLASS(MevRTStop, MevSysRT, 0x4235, 27)
};
TEMBRIX_SYS_CLASS(MevRTSens, MevSysRT, 0x4236, 28)
};

#undef TEMBRIX_SYS_CLASS

}  // namespace tembrix
