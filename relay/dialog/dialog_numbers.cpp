// The numbers the dialog logic repeats from the dialog framework, for a core that knows no
// window system: they must stay the framework's.
#include "platform/ui/message_queue.h"
#include "platform/ui/resources.h"
#include "relay/core/dialog_ids.h"

namespace tembrix {

static_assert(dlg::kClicked == Notify::Clicked && dlg::kSelChange == Notify::SelChange &&
                  dlg::kDblClk == Notify::DblClk && dlg::kSelCancel == Notify::SelCancel &&
                  dlg::kSetFocus == Notify::SetFocus && dlg::kKillFocus == Notify::KillFocus &&
                  dlg::kErrSpace == Notify::ErrSpace && dlg::kCheckChange == Notify::CheckChange,
              "the notification codes are the framework's");
static_assert(dlg::kOk == kIdOk && dlg::kCancel == kIdCancel && dlg::kSysAbout == kIdmAboutBox,
              "the button and menu ids are the framework's");

}  // namespace tembrix
