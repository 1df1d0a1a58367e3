#pragma once

// Helpers of the hex event text tests: lists built from bytes, lists described as text, files
// in a private temporary folder.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/byte_feed.h"
#include "events/event_from_byte.h"
#include "events/mev_anch.h"
#include "events/mev_dt.h"
#include "events/text_settings.h"
#include "testing/case_name.h"
#include "testing/text_files.h"

namespace tembrix::testing {

// One message of a list under construction: its bytes and its delta (ms).
struct Timed {
    int deltaMs;
    std::vector<unsigned char> bytes;
};

// Appends each message through the byte factory; a message without bytes is a trailing
// delta-time event of deltaMs.
inline void appendTimed(MevAnch& list, const std::vector<Timed>& messages) {
    for (const Timed& m : messages) {
        if (m.bytes.empty()) {
            auto dt = std::make_unique<MevDT>(-1, -1);
            dt->delta = m.deltaMs;
            list.linkAtEnd(dt.release());
            continue;
        }
        RunningStatus running;
        appendEventsFromBytes(list, m.bytes.data(), m.bytes.size(), running);
        list.last()->delta = m.deltaMs;
    }
}

// "ClassName @delta: XX XX ..." per event, one line each; a delta-time event by its time alone
// (its bytes are only its last record).
inline std::string describe(const MevAnch& list) {
    std::string text;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        char head[64];
        std::snprintf(head, sizeof head, "%s @%d:", e->className(), e->delta);
        text += head;
        for (int i = 0; !e->isDT() && i < e->byteCount(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", e->byteAt(i));
            text += hex;
        }
        text += '\n';
    }
    return text;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tembrix-hex-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

using test::readFile;
using test::writeFile;

}  // namespace tembrix::testing
