/*
 * Lets document and view tests run with no one at the keyboard. SetUp empties the stored settings
 * and installs two handlers: message boxes are logged and get `answer`, file dialogs are logged
 * and get `dialogAnswer`, where an empty optional is the default reply. A test sets those fields
 * before the action and reads the logs after it.
 */
#pragma once

#include "composition/CompObject.h"
#include "docview/CorvalaDoc.h"
#include "docview/FileDialog.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

// The bytes of a file (none when it cannot be read).
inline std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

// Empty settings in a folder of this process, a recorded message box and scripted file dialogs.
struct DocviewFixture : ::testing::Test {
    std::vector<std::string> messages;
    std::vector<UINT> messageTypes;
    int answer = IDOK;
    std::vector<filedialog::Request> dialogs;
    std::optional<std::string> dialogAnswer;
    QTemporaryDir dir;

    void SetUp() override
    {
        // Static, because the path given to QSettings holds for the whole process and must outlive
        // the single test.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings("Veltrane", "Corvala").clear();
        SetMessageBoxHandler([this](const std::string& text, UINT type) {
            messages.push_back(text);
            messageTypes.push_back(type);
            return answer;
        });
        filedialog::SetHandler([this](const filedialog::Request& request) {
            dialogs.push_back(request);
            return dialogAnswer;
        });
    }
    void TearDown() override
    {
        // Both handlers capture this fixture's `this`, so they have to go before it is destroyed.
        SetMessageBoxHandler({});
        filedialog::SetHandler({});
        QSettings("Veltrane", "Corvala").clear();
    }
    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
};
