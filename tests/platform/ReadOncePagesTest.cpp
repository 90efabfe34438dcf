#include "platform/ReadOncePages.h"

#include <execinfo.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Pointers the loader relocated at start: they live in pages it wrote, which must stay.
const char* const relocatedNames[] = {"first", "second", "third"};

[[gnu::noinline]] int throwFrom(int depth)
{
    if (depth == 0)
        throw std::runtime_error("deep");
    return throwFrom(depth - 1) + 1;
}

} // namespace

// Once the tables are given back, everything that reads them later still works:
// the relocated data, a thrown exception unwinding through frames, a backtrace.
TEST(ReadOncePagesTest, WhatReadsTheTablesLaterStillWorks)
{
    EXPECT_GT(ReadOncePages::release(), 0u);

    EXPECT_EQ(std::string(relocatedNames[0]), "first");
    EXPECT_EQ(std::string(relocatedNames[2]), "third");

    std::string caught;
    try {
        throwFrom(5);
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "deep");

    void* frames[16];
    EXPECT_GT(backtrace(frames, 16), 1);

    // A second call finds nothing left to give but still succeeds.
    ReadOncePages::release();
    EXPECT_EQ(std::string(relocatedNames[1]), "second");
}
