// Loading each shipped tuning file into a fresh tuning list (file open, 19 data lines parsed,
// 12 or 1 tunings made and deleted). Run by hand: tuning_files_bench [tunings folder].
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "log/debug_log.h"
#include "tuning/tuning_list.h"

namespace {

namespace fs = std::filesystem;

void addTunFileBench(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        // A new list for each pass, so that tunings do not pile up from one to the next. It is
        // destroyed inside the loop, which puts the deletion in the measured time.
        tembrix::TuningList list;
        int result = list.addTunFile(path.c_str());
        benchmark::DoNotOptimize(result);
        // SkipWithError does not leave the loop by itself, hence the break.
        if (result != 0) {
            state.SkipWithError(("cannot load " + path).c_str());
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before Initialize, which prints the library's own help and exits.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            std::printf(
                "usage: tuning_files_bench [tunings folder] [benchmark options]\n"
                "Times addTunFile on every *.tux file of the folder (default: the "
                "shipped tunings).\n\n");
    }
    benchmark::Initialize(&argc, argv);  // answers --help and takes the options it knows
    // Initialize has taken its own options out of argv, so one folder at most may remain. If "a b"
    // is left over, argc is 3 and the message names b.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        tembrix::errPrintf("tuning_files_bench: unknown argument %s (try --help)\n", argv[argc - 1]);
        return 1;
    }
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(TEMBRIX_SOURCE_DIR) / "tunings";
    std::vector<std::string> paths;
    // A folder that cannot be read raises no exception; paths stays empty and the message below
    // reports it.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".tux") paths.push_back(entry.path().string());
    // Directory order is unspecified; sorting gives the same sequence of benchmarks on every run.
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        tembrix::errPrintf("tuning_files_bench: no *.tux files in %s\n", dir.c_str());
        return 1;
    }
    // Registered at run time because the names come from the folder: just5.tux becomes
    // addTunFile/just5.tux, which a benchmark filter can select.
    for (const std::string& path : paths)
        benchmark::RegisterBenchmark(("addTunFile/" + fs::path(path).filename().string()).c_str(), addTunFileBench,
                                     path);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
