/*
 * Writes a run of events as hex text in the writer's layout. That layout lives in process-wide
 * settings, so write saves them, switches to its own, and puts them back when the run is done.
 */
#include "events/hex_text_stream.h"

#include "events/mev_base.h"
#include "events/mev_chan.h"
#include "events/mev_dt.h"
#include "events/text_settings.h"

namespace tembrix {

void useHexReaderTextSettings() {
    resetTextSettings();
    setAllColumns(0);
    setAllFlags(kTextHex);
    TextSettings& s = textSettings();
    s.flags[MevNoteOff::kTextIndex] = kTextHex | kTextOctave;
    s.flags[MevNoteOn::kTextIndex] = kTextHex | kTextOctave;
    s.useF1 = true;
}

void useWriterTextSettings() {
    useHexReaderTextSettings();
    TextSettings& s = textSettings();
    s.column[MevNoteOff::kTextIndex] = 30;
    s.column[MevNoteOn::kTextIndex] = 0;
    s.column[MevDT::kTextIndex] = 15;
    for (int i : {MevAftTch::kTextIndex, MevControl::kTextIndex, MevChnPres::kTextIndex, MevPchBend::kTextIndex})
        s.column[i] = 45;
}

void HexTextStream::write(MevBase* first, const MevBase* end) {
    const TextSettings saved = textSettings();
    useWriterTextSettings();
    // With the anchor as end, an empty list writes nothing, since first is then the anchor itself.
    for (MevBase* e = first; e != end; e = e->next) {
        if (e->isDT()) {
            e->clone()->writeMe(out_, &column_);
        } else {
            e->writeMe(out_, &column_);
        }
    }
    textSettings() = saved;
}

int HexTextStream::flush() {
    const bool flushed = std::fflush(out_) == 0;
    // The stream's error flag stays set, so this also catches a write that failed in an earlier
    // call.
    return (flushed && !std::ferror(out_)) ? 0 : -1;
}

}  // namespace tembrix
