#include "tuning/tun_base.h"

#include <cstring>
#include <utility>

namespace tembrix {

TunBase::TunBase() : prevNode(this), nextNode(this) {}

TunBase::TunBase(const TunBase& other) : TunBase() {
    setName(other.name());
    keyPc = other.keyPc;
}

TunBase::~TunBase() { unlink(); }

void TunBase::unlink() {
    if (nextNode == this) return;  // alone already
    tellAnchor();
    prevNode->nextNode = nextNode;
    nextNode->prevNode = prevNode;
    prevNode = this;
    nextNode = this;
}

void TunBase::linkBefore(TunBase* node) {
    if (node == this) return;
    unlink();
    prevNode = node->prevNode;
    nextNode = node;
    node->prevNode->nextNode = this;
    node->prevNode = this;
}

void TunBase::tellAnchor() {
    // Backwards: clearing a list deletes its first member, whose previous node is the anchor.
    for (TunBase* t = prevNode; t != this; t = t->prevNode) {
        if (t->isAnchor()) {
            t->membersChanged();
            return;
        }
    }
}

void TunBase::setName(const char* text) {
    if (text == nullptr) {
        nameText.reset();
        nameLength = 0;
        return;
    }
    std::size_t length = std::strlen(text);
    if (nameText && length == nameLength) {
        std::memmove(nameText.get(), text, length + 1);  // text may be our own name
        return;
    }
    // Copy before the old buffer goes: text may point into it (a part of our own name).
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    nameText = std::move(copy);
    nameLength = length;
}

}  // namespace tembrix
