#pragma once

// For the tests that fork and exec a program: what the child is given is made before the fork.
// Between fork and exec the child may call only what is safe there (open, dup2, chdir, exec and
// the like): another thread of the test may hold the allocator's or the environment's lock at
// the fork, and the child would wait for it for ever. Header-only.
#include <unistd.h>

#include <string>
#include <vector>

namespace tembrix::test {

// This process's environment with each of added ("NAME=value") put in, in order: each replaces
// the variable of its name, as putenv does.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> variables;
    for (char** v = environ; v != nullptr && *v != nullptr; ++v) variables.emplace_back(*v);
    for (const std::string& variable : added) {
        const std::string name = variable.substr(0, variable.find('=') + 1);  // "NAME="
        std::erase_if(variables, [&name](const std::string& v) { return v.compare(0, name.size(), name) == 0; });
        variables.push_back(variable);
    }
    return variables;
}

// The null-ended array of words that exec takes; good while words lives unchanged.
inline std::vector<char*> execArray(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace tembrix::test
