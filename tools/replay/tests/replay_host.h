#pragma once

#include <string>
#include <utility>
#include <vector>

#include "relay/core/headless_host.h"

namespace tembrix {

// The headless dialog host of a replay: the tuning file list keeps the order the files were added
// in (the replay chooses it), and waiting never blocks, since the replay's clock stands still
// until the replay moves it.
class ReplayHost : public HeadlessHost {
public:
    void addTuningFile(const std::string& name) override { tunings_.emplace_back(name, false); }
    int tuningFileCount() override { return static_cast<int>(tunings_.size()); }
    std::string tuningFileText(int index) override { return valid(index) ? tunings_[at(index)].first : ""; }
    bool tuningFileChecked(int index) override { return valid(index) && tunings_[at(index)].second; }
    void setTuningFileChecked(int index, bool checked) override {
        if (valid(index)) tunings_[at(index)].second = checked;
    }
    void waitForWork(int /*timeoutMs*/) override {}

private:
    bool valid(int index) const { return index >= 0 && at(index) < tunings_.size(); }
    static std::size_t at(int index) { return static_cast<std::size_t>(index); }

    std::vector<std::pair<std::string, bool>> tunings_;
};

}  // namespace tembrix
