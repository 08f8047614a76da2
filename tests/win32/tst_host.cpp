// The host window with the in-process test engine.
#include "host_window.h"
#include "test_engine.h"
#include "win_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Host : public testing::Test {
protected:
    // The shared test-engine state is cleared before each test, so counters such as frames and
    // fontReloads start at zero.
    void SetUp() override { resetTestEngine(); }
};

TEST_F(Host, isShownOnlyOnceTheFirstFrameIsThere)
{
    HostWindow window(*testEngineApi(), {L"data", {"one"}});
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    // Create leaves the window hidden; it appears only after the engine drew a frame, and the
    // engine's root was still hidden at that first frame.
    EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
    ASSERT_TRUE(pumpUntil([] { return testEngine().frames > 0; }));
    EXPECT_FALSE(testEngine().rootVisibleAtFirstFrame);
    EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
    EXPECT_EQ(GetParent(testEngine().view), window.GetHandle());
    // A client rectangle starts at 0,0, so its right and bottom are the width and height the
    // engine was given.
    const RECT client = window.ClientArea();
    EXPECT_EQ(testEngine().width, client.right);
    EXPECT_EQ(testEngine().height, client.bottom);
    EXPECT_EQ(testEngine().folder, L"data");
    EXPECT_EQ(testEngine().arguments, std::vector<std::string>{"one"});
}

TEST_F(Host, registersTheServicesInTheirOrder)
{
    HostWindow window(*testEngineApi(), {L"data", {}});
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    // The host must register exactly these services, one table each, in this order.
    const std::vector<std::string> expected = {"file_selector", "firebase_core", "secure_storage", "local_auth", "url_launcher"};
    ASSERT_EQ(testEngine().services, expected);
    for (size_t i = 0; i < expected.size(); ++i)  // each table carries its own name
        EXPECT_EQ(*static_cast<const char* const*>(testEngine().serviceTables[i]), expected[i]);
}

TEST_F(Host, theEngineHookWinsOverTheWindow)
{
    // Messages the engine claims are answered with claimedResult before the window's own handling,
    // so even WM_CLOSE leaves the window alive.
    testEngine().claimedMessages = {WM_APP + 7, WM_CLOSE};
    testEngine().claimedResult = 1234;
    HostWindow window(*testEngineApi(), {L"data", {}});
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_APP + 7, 0, 0), 1234);
    SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window.GetHandle()));  // the engine kept the window open
}

TEST_F(Host, fontChangesReloadTheEngineFonts)
{
    HostWindow window(*testEngineApi(), {L"data", {}});
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(testEngine().fontReloads, 1);
}

struct FailureCase {
    const char* name;
    // A pointer to one bool member of TestEngineState, so each case turns on a different failure
    // flag in the shared state.
    bool TestEngineState::*failure;
};

class HostFailure : public testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override { resetTestEngine(); }
};

TEST_P(HostFailure, endsWithOneShowingNothing)
{
    testEngine().*(GetParam().failure) = true;
    // When the engine cannot start, RunHost returns 1: no frame is drawn, no controller is left
    // alive, and no window of the host's class remains.
    EXPECT_EQ(RunHost(*testEngineApi(), {}), 1);
    EXPECT_EQ(testEngine().frames, 0);
    EXPECT_FALSE(testEngine().controllerAlive);
    EXPECT_EQ(FindWindowW(hostWindowClassName, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engine, HostFailure, testing::Values(
    FailureCase{"noController", &TestEngineState::failController},
    FailureCase{"noEngine", &TestEngineState::failEngine},
    FailureCase{"noView", &TestEngineState::failView}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Host, closingStopsTheEngineAndEndsWithZero)
{
    // The engine closes the window after its first frame, and the run then ends with 0.
    testEngine().closeAfterFirstFrame = true;
    EXPECT_EQ(RunHost(*testEngineApi(), {"a", "b"}), 0);
    EXPECT_EQ(testEngine().frames, 1);
    EXPECT_FALSE(testEngine().controllerAlive);
    EXPECT_EQ(testEngine().controllersDestroyed, 1);
    // The arguments given to RunHost reach the engine unchanged and in order.
    EXPECT_EQ((testEngine().arguments), (std::vector<std::string>{"a", "b"}));
    // The window class is unregistered at the end, so a later run can register it again.
    EXPECT_FALSE(Win32Window::ClassRegistered());
}

}
