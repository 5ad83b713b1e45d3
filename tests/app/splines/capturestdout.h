// Runs a body with standard output captured, for the spline routines'
// printed diagnostics.
#pragma once

#include <string>

#include <gtest/gtest.h>

template <class Body>
std::string captureOutput(Body body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}
