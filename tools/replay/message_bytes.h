#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tembrix {

// The bytes of one MIDI message, kept in the object itself when they are few (every channel
// message), else on the heap: a long performance holds millions of them, so each costs 16 bytes
// rather than a vector and its allocation.
class MessageBytes {
public:
    MessageBytes() = default;
    MessageBytes(const uint8_t* data, std::size_t n) { assign(data, n); }
    MessageBytes(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
    MessageBytes(const std::vector<uint8_t>& bytes) { assign(bytes.data(), bytes.size()); }  // NOLINT: as a vector
    MessageBytes(const MessageBytes& other) { assign(other.data(), other.size()); }
    MessageBytes(MessageBytes&& other) noexcept {
        std::memcpy(storage_, other.storage_, sizeof storage_);
        size_ = other.size_;
        other.size_ = 0;
    }
    MessageBytes& operator=(const MessageBytes& other) {
        if (this != &other) {
            release();
            assign(other.data(), other.size());
        }
        return *this;
    }
    MessageBytes& operator=(MessageBytes&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(storage_, other.storage_, sizeof storage_);
            size_ = other.size_;
            other.size_ = 0;
        }
        return *this;
    }
    ~MessageBytes() { release(); }

    const uint8_t* data() const { return size_ <= kInline ? storage_ : heap(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t operator[](std::size_t i) const { return data()[i]; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    std::vector<uint8_t> vector() const { return {begin(), end()}; }
    bool operator==(const MessageBytes& other) const {
        return size_ == other.size_ && std::memcmp(data(), other.data(), size_) == 0;
    }

private:
    static constexpr std::size_t kInline = 12;

    uint8_t* heap() const {
        uint8_t* p;
        std::memcpy(&p, storage_, sizeof p);
        return p;
    }
    void assign(const uint8_t* data, std::size_t n) {
        size_ = static_cast<uint32_t>(n);
        if (n <= kInline) {
            if (n > 0) std::memcpy(storage_, data, n);
            return;
        }
        auto* p = new uint8_t[n];
        std::memcpy(p, data, n);
        std::memcpy(storage_, &p, sizeof p);
    }
    void release() {
        if (size_ > kInline) delete[] heap();
        size_ = 0;
    }

    uint8_t storage_[kInline];  // the bytes, or the heap pointer's bytes
    uint32_t size_ = 0;
};

static_assert(sizeof(MessageBytes) == 16);

}  // namespace tembrix
