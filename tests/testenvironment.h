#pragma once

#include "shell/applicationidentity.h"

#include <QApplication>
#include <QTest>

// Runs before the application object exists: a private configuration, runtime and temporary
// folder for this test process, so no test ever reads or writes the user's own settings.
void prepareTestEnvironment();

// Removes the settings file of the private folder, for a test that needs a first run.
void removeSettingsFile();
QString settingsFilePath();

// Lets the event loop run until the condition holds or the time is up.
template<typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

#define TARNVALE_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        prepareTestEnvironment();                                                                  \
        QApplication app(argc, argv);                                                              \
        applyApplicationIdentity();                                                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
