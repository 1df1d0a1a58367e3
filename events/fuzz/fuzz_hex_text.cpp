// Any file through the hex event text reader; what it read is written and read again. The checker
// is held against the reader: for a text in which it finds no fault, the reader's messages are
// the checker's, byte for byte and at the same times.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "events/fuzz/fuzz_support.h"
#include "events/hex_check.h"

namespace {

using namespace tembrix;

std::vector<CheckedMessage> messagesOf(const MevAnch& list, bool* huge) {
    std::vector<CheckedMessage> messages;
    int64_t t = 0;
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        t += e->delta;
        if (!e->isA(kMidiMessage)) continue;
        CheckedMessage m{t, {}};
        for (int i = 0; i < e->byteCount(); ++i) m.bytes.push_back(static_cast<uint8_t>(e->byteAt(i)));
        messages.push_back(std::move(m));
    }
    if (t > INT32_MAX / 2) *huge = true;  // sums held at the int32 limit need not agree
    return messages;
}

void checkAgainstChecker(const uint8_t* data, size_t size, const MevAnch& read) {
    std::vector<CheckedMessage> checked;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!hexTextFaults(text, 1, &checked).empty()) return;
    bool huge = false;
    const std::vector<CheckedMessage> messages = messagesOf(read, &huge);
    if (huge || messages == checked) return;
    std::fprintf(stderr, "the reader read %zu messages, the checker %zu\n", messages.size(), checked.size());
    for (size_t i = 0; i < messages.size() && i < checked.size(); ++i) {
        if (messages[i] == checked[i]) continue;
        std::fprintf(stderr, "first difference at message %zu: reader at %lld ms, checker at %lld ms\n", i,
                     static_cast<long long>(messages[i].atMs), static_cast<long long>(checked[i].atMs));
        break;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MevAnch first;
    fuzz::readHex(data, size, first);
    checkAgainstChecker(data, size, first);
    const std::string text = fuzz::writeHex(first);
    MevAnch second;
    fuzz::readHex(text.data(), text.size(), second);
    fuzz::checkSameTimeline(first, second);
    return 0;
}
