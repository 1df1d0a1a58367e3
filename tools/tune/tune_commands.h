#pragma once

#include "tools/tune/tune_options.h"

namespace tembrix {

// The commands of tembrix-tune. Each writes its errors to standard error ("tembrix-tune:
// FILE:LINE: what is wrong") and what it did to standard output, writes its file whole or not at
// all, and answers the exit code: 0, or 1 when it failed.
int runMake(const TuneOptions& options);
int runFromScl(const TuneOptions& options);
int runToScl(const TuneOptions& options);
int runShow(const TuneOptions& options);

}  // namespace tembrix
