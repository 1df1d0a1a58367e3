/*
 * Has each event of a linked run write itself, carrying the column along.
 */
#include "events/hex_text_stream.h"

#include "events/mev_base.h"

namespace tembrix {

void HexTextStream::write(MevBase* first, const MevBase* end) {
    for (MevBase* e = first; e != end; e = e->next) {
        if (e->isDT()) {
            e->clone()->writeMe(out_, &column_, settings_);
        } else {
            e->writeMe(out_, &column_, settings_);
        }
    }
}

int HexTextStream::flush() {
    const bool flushed = std::fflush(out_) == 0;
    // The stream's error flag stays set, so earlier failed writes count too.
    return (flushed && !std::ferror(out_)) ? 0 : -1;
}

}  // namespace tembrix
