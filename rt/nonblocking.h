#pragma once

// TEMBRIX_NONBLOCKING marks a function that runs on the real-time thread as clang's
// [[clang::nonblocking]]: written after the parameter list, like noexcept, on the declaration
// and the definition. The RealtimeSanitizer (the rtsan preset, clang 22) then checks the whole
// dynamic extent of every call: a heap call, a lock, a system call that may block or a file
// write anywhere below it, in our code or a library's, stops the program with its stack. So the
// entry points of the process thread carry it (our JACK client's process callback, the synth's
// render), and what they call is covered without a mark of its own.
//
// The compilers without the attribute (g++ 12, clang 14) get nothing; clang's static check of
// the attribute (-Wfunction-effects) stays off, since the functions called are not marked.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define TEMBRIX_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef TEMBRIX_NONBLOCKING
#define TEMBRIX_NONBLOCKING
#endif
