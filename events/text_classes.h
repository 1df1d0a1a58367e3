#pragma once

// The numbering of the event text settings tables (each class's kTextIndex) tied to the type
// codes: entry i of those tables belongs to the class whose type code is kTextClassTypes[i]. The
// compiler checks below that every class's index leads to its own type code, that every index
// in use has exactly one class and that no two classes share a type code; and, since this is
// the list of every event class, that each fits the block pools' event block.
#include <cstddef>
#include <iterator>

#include "events/meta_event.h"
#include "events/mev_anch.h"
#include "events/mev_dt.h"
#include "events/mev_sys.h"
#include "events/text_settings.h"

namespace tembrix {

inline constexpr int kNoTextClass = -1;  // an index that no class uses

inline constexpr int kTextClassTypes[] = {
    MevBase::kType,     // 0
    MevAnch::kType,     // 1
    MevDT::kType,       // 2
    MetaEvent::kType,   // 3
    kNoTextClass,       // 4
    MetaKip::kType,     // 5: its flags only, a comment keeps its own column
    MidiEvent::kType,   // 6
    MevChan::kType,     // 7
    MevNoteOff::kType,  // 8
    MevNoteOn::kType,   // 9
    MevAftTch::kType,   // 10
    MevControl::kType,  // 11
    MevProgChg::kType,  // 12
    MevChnPres::kType,  // 13
    MevPchBend::kType,  // 14
    MevSys::kType,      // 15
    MevSysExcl::kType,  // 16
    MevSysCom::kType,   // 17
    MevSysUdef::kType,  // 18
    MevSysSpos::kType,  // 19
    MevSysSsel::kType,  // 20
    MevSysTune::kType,  // 21
    MevSysRT::kType,    // 22
    MevRTUdef::kType,   // 23
    MevRTClock::kType,  // 24
    MevRTStart::kType,  // 25
    MevRTCont::kType,   // 26
    MevRTStop::kType,   // 27
    MevRTSens::kType,   // 28
};
static_assert(std::size(kTextClassTypes) == kTextClasses, "one entry per index of the text settings tables");

namespace text_classes_check {

template <class... Class>
struct EventClasses {
    static constexpr std::size_t kCount = sizeof...(Class);
    static constexpr int index[kCount] = {Class::kTextIndex...};
    static constexpr int type[kCount] = {Class::kType...};
    static constexpr std::size_t size[kCount] = {sizeof(Class)...};

    // The process thread makes events by the thousand in a burst: the block pools are sized
    // for them in blocks of one class.
    static constexpr bool eachFitsTheEventBlock() {
        for (std::size_t c = 0; c < kCount; ++c)
            if (size[c] > rt::blockBytes(rt::kEventClass)) return false;
        return true;
    }

    static constexpr bool eachIndexLeadsToItsType() {
        for (std::size_t c = 0; c < kCount; ++c)
            if (index[c] < 0 || index[c] >= kTextClasses || kTextClassTypes[index[c]] != type[c]) return false;
        return true;
    }
    static constexpr bool eachUsedIndexHasOneClass() {
        for (int i = 0; i < kTextClasses; ++i) {
            int classes = 0;
            for (std::size_t c = 0; c < kCount; ++c) classes += index[c] == i ? 1 : 0;
            if (classes != (kTextClassTypes[i] == kNoTextClass ? 0 : 1)) return false;
        }
        return true;
    }
};

constexpr bool typeCodesDistinct() {
    for (int i = 0; i < kTextClasses; ++i)
        for (int j = i + 1; j < kTextClasses; ++j)
            if (kTextClassTypes[i] != kNoTextClass && kTextClassTypes[i] == kTextClassTypes[j]) return false;
    return true;
}

// isChannelPressureOrPitchBend is isA(MevChnPres::kType): true for exactly those two classes.
constexpr bool pressureBitsOnlyInPressureAndBend() {
    for (int t : kTextClassTypes) {
        if (t == kNoTextClass) continue;
        const bool holds = (t & MevChnPres::kType) == MevChnPres::kType;
        if (holds != (t == MevChnPres::kType || t == MevPchBend::kType)) return false;
    }
    return true;
}

using All =
    EventClasses<MevBase, MevAnch, MevDT, MetaEvent, MetaKip, MidiEvent, MevChan, MevNoteOff, MevNoteOn, MevAftTch,
                 MevControl, MevProgChg, MevChnPres, MevPchBend, MevSys, MevSysExcl, MevSysCom, MevSysUdef, MevSysSpos,
                 MevSysSsel, MevSysTune, MevSysRT, MevRTUdef, MevRTClock, MevRTStart, MevRTCont, MevRTStop, MevRTSens>;

static_assert(All::eachIndexLeadsToItsType(), "a class's kTextIndex must lead to its own kType");
static_assert(All::eachUsedIndexHasOneClass(), "every index in use needs exactly one class");
static_assert(typeCodesDistinct(), "no two classes share a type code");
static_assert(All::eachFitsTheEventBlock(), "every event class must fit the block pools' event block");
static_assert(pressureBitsOnlyInPressureAndBend(), "isChannelPressureOrPitchBend would hold for another class");

}  // namespace text_classes_check

}  // namespace tembrix
