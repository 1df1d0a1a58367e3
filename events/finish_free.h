#pragma once

#include <memory>

#include "events/mev_base.h"

namespace tembrix {

// finish() for an event that is in no list: the event to go on with (e itself, or the note-off
// that replaced a velocity-0 note-on), or none when e was incomplete; e is then destroyed.
// Never hand the result of finish() on unchecked: none means "nothing usable arrived".
std::unique_ptr<MevBase> finishFree(std::unique_ptr<MevBase> e);

}  // namespace tembrix
