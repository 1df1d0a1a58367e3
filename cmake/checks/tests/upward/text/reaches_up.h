#pragma once
// A lower layer that reaches up: the layer check must refuse it.
#include "relay/core/tembrix_dlg_core.h"
