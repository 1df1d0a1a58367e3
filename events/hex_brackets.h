#pragma once

#include <climits>

namespace tembrix {

// The comment brackets of hex event text: each kind has its own nesting depth; an opening
// bracket raises it (held at INT_MAX), a closing one lowers it, never below 0.
struct BracketDepths {
    int round = 0;   // ( )
    int square = 0;  // [ ]
    int curly = 0;   // { }

    bool any() const { return round > 0 || square > 0 || curly > 0; }

    // Adjusts the depth of c's kind; true when c is a bracket.
    bool take(int c) {
        switch (c) {
        case '(': deepen(round); return true;
        case ')': lower(round); return true;
        case '[': deepen(square); return true;
        case ']': lower(square); return true;
        case '{': deepen(curly); return true;
        case '}': lower(curly); return true;
        default: return false;
        }
    }

private:
    static void deepen(int& depth) {
        if (depth < INT_MAX) ++depth;
    }
    static void lower(int& depth) {
        if (depth > 0) --depth;
    }
};

}  // namespace tembrix
