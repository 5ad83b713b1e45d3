/*
 * Checks that a false KX_ASSERT aborts quoting its expression, and a true one evaluates it once.
 */
#include "kxengine/core/assertion.h"

#include <gtest/gtest.h>

TEST(Assertion, FailingAssertionAbortsWithItsText)
{
    EXPECT_DEATH(KX_ASSERT(1 + 1 == 3), "Assertion `1 \\+ 1 == 3' failed");
}

TEST(Assertion, HoldingAssertionDoesNothing)
{
    int calls = 0;
    KX_ASSERT(++calls == 1);
    EXPECT_EQ(calls, 1);
}
