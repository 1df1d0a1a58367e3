/*
 * Checks the error text lookups for inputs and outputs: each listed code has a text, the same from
 * both, while unknown codes and unusable buffers are answered with an error code. A text too long
 * for its buffer is cut.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

TEST(ErrorText, EveryResultCodeOfTheLayerHasAText) {
    const Result known[] = {kOk,           kError,      kBadDeviceId,  kAllocated, kInvalidHandle, kBadErrorNumber,
                            kInvalidParam, kUnprepared, kStillPlaying, kNotReady,  kNoDevice,      kNoDriver,
                            kNoSoundfont,  kNameTaken};
    for (Result code : known) {
        // Starts as one character, so a lookup that writes nothing fails the length check below.
        char in[kErrorTextSize] = "x";
        char out[kErrorTextSize] = "x";
        EXPECT_EQ(inErrorText(code, in, kErrorTextSize), kOk) << code;
        EXPECT_EQ(outErrorText(code, out, kErrorTextSize), kOk) << code;
        EXPECT_GT(std::strlen(in), 10u) << code;
        EXPECT_STREQ(in, out);
    }
}

TEST(ErrorText, UnknownCodesAndMissingBuffersAreAnswered) {
    char text[kErrorTextSize];
    EXPECT_EQ(inErrorText(static_cast<Result>(-1), text, kErrorTextSize), kBadErrorNumber);
    EXPECT_STREQ(text, "");
    // 3 lies in a gap between the result constants.
    EXPECT_EQ(outErrorText(3, text, kErrorTextSize), kBadErrorNumber);
    EXPECT_EQ(inErrorText(kOk, nullptr, kErrorTextSize), kInvalidParam);
    EXPECT_EQ(outErrorText(kOk, text, 0), kInvalidParam);
}

TEST(ErrorText, ATextLongerThanTheBufferIsCutAndTerminated) {
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(inErrorText(kNoDevice, text, sizeof text), kOk);
    // 7 characters and the terminator fill the 8 bytes.
    EXPECT_EQ(std::strlen(text), 7u);
}

}  // namespace
}  // namespace tembrix::midisys
