// tembrix-tune: makes tuning files from ratios, cents or a Scala scale, writes one as a Scala
// scale, and shows what one does.
#include <cstdio>
#include <string>

#include "log/debug_log.h"
#include "tools/tune/tune_commands.h"
#include "tools/tune/tune_options.h"

int main(int argc, char** argv) {
    using namespace tembrix;
    constexpr int kUsageError = 2;
    TuneOptions options;
    std::string error;
    if (parseTuneOptions(argc - 1, argv + 1, options, error) != 0) {
        errPrintf("tembrix-tune: %s\n%s", error.c_str(), kTuneUsage);
        return kUsageError;
    }
    if (options.help) {
        std::fputs(kTuneUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tembrix-tune %s\n", TEMBRIX_VERSION);
        return 0;
    }
    switch (options.command) {
    case TuneOptions::Command::kMake: return runMake(options);
    case TuneOptions::Command::kFromScl: return runFromScl(options);
    case TuneOptions::Command::kToScl: return runToScl(options);
    case TuneOptions::Command::kShow: return runShow(options);
    case TuneOptions::Command::kNone: break;
    }
    return kUsageError;
}
