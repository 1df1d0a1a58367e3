#include "tuning/pitch_state.h"
#include "tuning/tuning.h"

namespace tembrix {

double Tuning::goodness(const PitchState& s) const {
    const double total = s.sumVols();
    if (total < 1e-20) return 0;

    // The pitch classes with a volume, ascending: pairs with a silent member add nothing, and
    // visiting only the others keeps the order of the additions, hence the exact sum.
    int sounding[kPitchClasses];
    int n = 0;
    for (int i = 0; i < kPitchClasses; ++i) {
        if (s.vols[i] != 0) sounding[n++] = i;
    }

    double sum = 0;
    for (int a = 0; a < n; ++a) {
        const int i = sounding[a];
        for (int b = a; b < n; ++b) {
            const int j = sounding[b];
            const double p = s.vols[j] * s.vols[i];
            if (p != 0) sum += weights[j][i] * p;  // weight(i, j)
        }
    }
    return sum / total;
}

double Tuning::meanBend(const PitchState& s) const {
    double sum = 0;
    double total = 0;
    for (int i = 0; i < kPitchClasses; ++i) {
        sum += bends[static_cast<std::size_t>(i)] * s.vols[i] * kFileBendToEngine;
        total += s.vols[i];
    }
    if (total < 1e-05) return 0;
    return sum / total;
}

}  // namespace tembrix
