/*
 * Checks that the UI tests run Qt on the display-less offscreen platform.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

TEST(UiHarness, RunsOnTheOffscreenPlatform)
{
    // platformName() reports the platform plugin the running application was started with.
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}
