#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tembrix {

// A member (or the anchor) of a circular doubly linked tuning list; a lone object links to
// itself. Destroying an object unlinks it, joining its neighbours.
class TunBase {
public:
    virtual ~TunBase();
    TunBase& operator=(const TunBase&) = delete;

    // A new object of the same class with copies of all fields but the links (it stands alone).
    virtual std::unique_ptr<TunBase> clone() const = 0;
    virtual int isAnchor() const { return 0; }
    virtual int isEntry() const { return 0; }

    // none: frees the name. Otherwise the name becomes a copy of text.
    void setName(const char* text);
    const char* name() const { return nameText.get(); }  // none when unset

    int32_t key() const { return keyPc; }
    void setKey(int32_t k) { keyPc = k; }

    TunBase* prev() const { return prevNode; }
    TunBase* next() const { return nextNode; }

protected:
    friend class TuningList;  // links its members

    TunBase();
    TunBase(const TunBase& other);  // copies name and key; the copy stands alone

    void unlink();                   // joins the neighbours; this then stands alone
    void linkBefore(TunBase* node);  // unlinks this, then links it right before node

    // Told when a member of the list this object anchors leaves it or changes its weights (the
    // list itself knows when one joins). Nothing by default.
    virtual void membersChanged() {}
    // Tells the anchor of the list this object is in, if any, that its members changed.
    void tellAnchor();

private:
    TunBase* prevNode;
    TunBase* nextNode;
    std::unique_ptr<char[]> nameText;  // zero-terminated, or none
    std::size_t nameLength = 0;        // strlen of nameText when held
    int32_t keyPc = -1;                // pitch class 0-11 of the key; -1: no key
};

}  // namespace tembrix
