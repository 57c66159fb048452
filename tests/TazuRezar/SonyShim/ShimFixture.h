/*
 * Puts each test between two ends: it drives the C calls of the shim and inspects what reached the
 * simulated camera and the log. SetUp installs the camera, a short release pause and a log sink
 * before anything starts; connectCamera then brings the shim up. The sink and the query methods
 * share logLines under logMutex, so lines may arrive from other threads.
 */
#pragma once
// A fresh simulated camera behind the shim for every test, the shim's diagnostics caught,
// and a private save folder with real files.

#include "Camera/SonyShim/CrSDKBridge.h"
#include "Camera/SonyShim/SimulatedCamera.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ShimTest : public ::testing::Test {
protected:
    struct LogLine {
        std::string text;
        std::thread::id thread;
    };

    void SetUp() override
    {
        camera = SonySdk::SimulatedCamera::standard();
        CrSDKBridge::useSdk(camera);
        CrSDKBridge::setReleasePauseMilliseconds(20);
        CrSDKBridge::setLogSink([this](const std::string &line) {
            std::lock_guard lock(logMutex);
            logLines.push_back({line, std::this_thread::get_id()});
        });
        ASSERT_TRUE(folder.isValid());
        savePath = folder.path().toStdString();
    }

    // The shim stops while its sink is still in place. The sink captures this fixture, so it must
    // be gone before the fixture is destroyed.
    void TearDown() override
    {
        tazu_sony_stop();
        CrSDKBridge::setLogSink({});
        CrSDKBridge::setReleasePauseMilliseconds(250);
    }

    static std::string lastError()
    {
        char text[2048] = {};
        // The count excludes the terminator: "abc" must give 3.
        const int32_t n = tazu_sony_last_error(text, sizeof text);
        EXPECT_EQ(n, int32_t(std::strlen(text)));
        return text;
    }

    // Started, scanned and connected to camera 0, with the save folder set.
    void connectCamera(bool withFolder = true)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(tazu_sony_start(), 1);
        ASSERT_GE(tazu_sony_scan(1), 1);
        ASSERT_EQ(tazu_sony_connect(0, 2.0), 1) << lastError();
        if (withFolder) {
            ASSERT_EQ(tazu_sony_set_save_folder(savePath.c_str(), ""), 1) << lastError();
        }
        // Drops the calls made while connecting, so called() sees only later ones.
        camera->clearCalls();
    }

    bool logged(const std::string &line) const
    {
        std::lock_guard lock(logMutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](const LogLine &l) { return l.text == line; });
    }

    bool loggedStart(const std::string &prefix) const
    {
        std::lock_guard lock(logMutex);
        // rfind from position 0 can match only at the start: "ab" fits "abc", not "cab".
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const LogLine &l) { return l.text.rfind(prefix, 0) == 0; });
    }

    std::vector<LogLine> lines() const
    {
        std::lock_guard lock(logMutex);
        // Returns a copy, which the test can walk without the lock.
        return logLines;
    }

    bool called(const std::string &name) const
    {
        const auto names = camera->callNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::shared_ptr<SonySdk::SimulatedCamera> camera;
    QTemporaryDir folder;
    std::string savePath;
    mutable std::mutex logMutex;
    std::vector<LogLine> logLines;
};
