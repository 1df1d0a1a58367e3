#pragma once

// A parameterised test's case name from its case's description (the param's `what`): letters
// and digits, the rest as underscores. Header-only, below every layer.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tembrix::test {

struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    }
};

}  // namespace tembrix::test
