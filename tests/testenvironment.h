#pragma once

#include "shell/applicationidentity.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QUrl>

// Runs before the application object exists: a private configuration, runtime and temporary
// folder for this test process, so no test ever reads or writes the user's own settings.
// It also points the program at silentRepositoryUrl(), so no test ever reaches DNS or the
// real repository; tests that need answers point it at their own TestRepository.
void prepareTestEnvironment();

// A loopback repository that accepts connections and never answers: the window's start-up
// request just waits there, as if the repository were slow, and shows no box.
QUrl silentRepositoryUrl();

// Removes the settings file of the private folder, for a test that needs a first run.
void removeSettingsFile();
QString settingsFilePath();

// Put first in a fixture whose window must start as on a first run: what an earlier test
// function saved (a selected port, a proxy) would otherwise be loaded again.
struct FirstRun
{
    FirstRun() { removeSettingsFile(); }
};
// While it lives, a file stands where the settings folder belongs: no settings can be written,
// not even by root. Afterwards the folder is there again, empty.
struct SettingsFolderBlocked
{
    SettingsFolderBlocked();
    ~SettingsFolderBlocked();
    SettingsFolderBlocked(const SettingsFolderBlocked &) = delete;
    SettingsFolderBlocked &operator=(const SettingsFolderBlocked &) = delete;
};
// Replaces the settings file by these bytes, as a user or an earlier version left it.
void writeSettingsFile(const QByteArray &content);

// Makes the test's device folder hold exactly these port nodes, each a symlink to target.
void setDevicePorts(const QStringList &names, const QString &target = QStringLiteral("/dev/null"));

// True when the test runs with a gnome-keyring of its own in a private D-Bus session
// (tests/with-keyring.sh); any other run is kept away from every session bus.
bool privateSecretServiceRunning();

// Lets the event loop run until the condition holds or the time is up.
template<typename Condition> bool waitUntil(Condition condition, int timeoutMs = 5000)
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
