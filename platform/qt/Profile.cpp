/*
 * Reads and writes settings under "section/entry" keys, opening a short-lived QSettings object for
 * each call. Every write runs the shared test hook first, then stores the value, syncs and reports
 * the resulting status. Reads bypass the hook.
 */
#include "platform/qt/Profile.h"

#include "platform/qt/ProfileWriteHook.h"

#include <QSettings>

namespace {
std::function<void(const std::string&, const std::string&)>& WriteHook()
{
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

void BeforeWrite(const std::string& section, const std::string& entry)
{
    // An empty std::function tests false; calling it would throw.
    if (const auto& hook = WriteHook())
        hook(section, entry);
}

QString Key(const std::string& section, const std::string& entry)
{
    return QString::fromStdString(section) + u'/' + QString::fromStdString(entry);
}
} // namespace

void SetProfileWriteHookForTesting(std::function<void(const std::string&, const std::string&)> hook)
{
    WriteHook() = std::move(hook);
}

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue)
{
    QSettings s("Veltrane", "Corvala");
    bool ok = false;
    const int v = s.value(Key(section, entry)).toInt(&ok);
    // toInt clears ok for a missing value as well as for text that is no number, so both give the
    // default.
    return ok ? v : defaultValue;
}

std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue)
{
    QSettings s("Veltrane", "Corvala");
    const QVariant v = s.value(Key(section, entry));
    // Only a missing entry gives the default; a stored empty string comes back as it is.
    return v.isValid() ? v.toString().toStdString() : defaultValue;
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    // Runs before the store is touched, so a hook that throws leaves the old value in place.
    BeforeWrite(section, entry);
    QSettings s("Veltrane", "Corvala");
    s.setValue(Key(section, entry), value);
    // setValue may only cache the value; syncing first lets status() reflect the actual write.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    BeforeWrite(section, entry);
    QSettings s("Veltrane", "Corvala");
    s.setValue(Key(section, entry), QString::fromStdString(value));
    s.sync();
    return s.status() == QSettings::NoError;
}

std::vector<unsigned char> GetProfileBinary(const std::string& section, const std::string& entry)
{
    QSettings s("Veltrane", "Corvala");
    // A missing entry converts to an empty array, so callers cannot tell it from stored empty
    // data.
    const QByteArray v = s.value(Key(section, entry)).toByteArray();
    return std::vector<unsigned char>(v.begin(), v.end());
}

bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<unsigned char>& data)
{
    BeforeWrite(section, entry);
    QSettings s("Veltrane", "Corvala");
    s.setValue(Key(section, entry), QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    s.sync();
    return s.status() == QSettings::NoError;
}
