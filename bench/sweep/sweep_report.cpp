/*
 * Prints and flushes each line as it comes, so that a sweep which hangs or is killed still leaves
 * its log up to that point. Faults and figures are also kept in order of arrival, for summary() to
 * print again.
 */
#include "bench/sweep/sweep_report.h"

#include <algorithm>

namespace tembrix::sweep {

void Report::fault(const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    std::fflush(stdout);
    faults_.push_back(what);
}

void Report::note(const std::string& what) {
    std::printf("%s\n", what.c_str());
    std::fflush(stdout);
}

namespace {

std::string ms(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

void Report::figure(const std::string& name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::string line = name + ": n=" + std::to_string(values.size());
    // Without values the line ends at "n=0"; front() and back() need at least one.
    if (!values.empty()) {
        const std::size_t n = values.size();
        // An even count takes the mean of the middle two: 1, 2, 4, 10 gives 3.0, while 1, 2, 4
        // gives 2.0.
        const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        line += "  min " + ms(values.front()) + "  median " + ms(median) + "  max " + ms(values.back()) + " ms";
        line += "\n    all:";
        for (double v : values) line += " " + ms(v);
    }
    note(line);
    figures_.push_back(line);
}

std::size_t Report::summary() {
    std::printf("\n=== figures ===\n");
    for (const std::string& line : figures_) std::printf("%s\n", line.c_str());
    std::printf("\n=== faults: %zu ===\n", faults_.size());
    for (const std::string& what : faults_) std::printf("- %s\n", what.c_str());
    std::fflush(stdout);
    return faults_.size();
}

}  // namespace tembrix::sweep
