/*
 * Looks up string resources by number in a table read from an embedded JSON file. The first lookup
 * loads the table and later ones reuse it; the prompt and tooltip functions split the string that
 * LoadResString returns.
 */
#include "platform/qt/StringTable.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

const std::map<unsigned, std::string>& Table()
{
    static const std::map<unsigned, std::string> table = [] {
        std::map<unsigned, std::string> t;
        QFile f(QStringLiteral(":/strings/strings.json"));
        // A failed open leaves the table empty for the rest of the run, since the static is
        // initialised once.
        if (!f.open(QIODevice::ReadOnly))
            return t;
        const QJsonObject strings = QJsonDocument::fromJson(f.readAll()).object().value("strings").toObject();
        for (auto it = strings.begin(); it != strings.end(); ++it) {
            bool ok = false;
            const unsigned id = it.key().toUInt(&ok);
            // Keys that are not plain unsigned numbers are skipped.
            if (ok)
                t[id] = it.value().toString().toStdString();
        }
        return t;
    }();
    return table;
}

} // namespace

std::string LoadResString(unsigned id)
{
    const auto& t = Table();
    const auto it = t.find(id);
    return it == t.end() ? std::string() : it->second;
}

std::string ResStringPrompt(unsigned id)
{
    const std::string s = LoadResString(id);
    // Without a line break find gives npos, and substr then returns the whole string.
    return s.substr(0, s.find('\n'));
}

std::string ResStringTooltip(unsigned id)
{
    const std::string s = LoadResString(id);
    const std::size_t nl = s.find('\n');
    // npos + 1 would wrap to 0 and return the whole prompt as tooltip, hence the test.
    return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}
