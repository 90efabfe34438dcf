#pragma once

#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

// Runs `f` while the process can open no more files: every open fails, as a read
// of a failing disk would, and works again afterwards.
inline void withoutFileHandles(const std::function<void()>& f)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    f();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}
