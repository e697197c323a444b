// What the Windows build relies on from the system it runs on.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(WindowsSystem, AnsiCodePageIs932) { EXPECT_EQ(GetACP(), 932u); }

}  // namespace
