#pragma once

#include <locale.h>
#include <clocale>

namespace tembrix::test {

// A C locale for the calling thread only (newlocale and uselocale), from construction to
// destruction: the C library's number and character functions called on this thread read it,
// while every other thread keeps the process's locale. Unlike setlocale, safe while other
// threads run. categoryMask is LC_ALL_MASK, LC_NUMERIC_MASK and the like; the categories left
// out are the "C" locale's.
class ThreadLocale {
public:
    ThreadLocale(int categoryMask, const char* name) : locale_(newlocale(categoryMask, name, nullptr)) {
        if (locale_ != nullptr) old_ = uselocale(locale_);
    }
    ~ThreadLocale() {
        if (locale_ == nullptr) return;
        uselocale(old_);
        freelocale(locale_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

    // False when the locale is not installed here (the thread's locale is unchanged).
    bool installed() const { return locale_ != nullptr; }

private:
    locale_t locale_;
    locale_t old_ = nullptr;
};

}  // namespace tembrix::test
