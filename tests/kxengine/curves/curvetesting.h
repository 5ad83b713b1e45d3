// Helpers shared by the curve tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace curvetesting {

// Runs f and returns what it printed to standard output.
template <typename F>
std::string printedBy(F&& f)
{
    testing::internal::CaptureStdout();
    std::forward<F>(f)();
    return testing::internal::GetCapturedStdout();
}

} // namespace curvetesting
