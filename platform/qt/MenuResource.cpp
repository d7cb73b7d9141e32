/*
 * Builds a menu tree from a JSON resource. Load reads the resource's text and Parse checks the
 * outer object, then ParseItems and ParseItem call each other, one level deeper for each popup.
 * The first bad item stops the whole parse, and false is passed up through every level.
 */
#include "platform/qt/MenuResource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool ParseItems(const QJsonArray& items, std::vector<CMenuResource::Item>& out, std::string* error);

bool ParseItem(const QJsonValue& v, CMenuResource::Item& item, std::string* error)
{
    if (v.isString() && v.toString() == QLatin1String("|")) {
        item.separator = true;
        return true;
    }
    const QJsonArray a = v.toArray();
    if (a.size() < 2 || !a[0].isString()) {
        if (error)
            *error = "bad menu item";
        return false;
    }
    item.text = a[0].toString().toStdString();
    // An array in second place makes a popup, a number makes a command: ["File", [["Open", 5]]] is
    // a popup with one command of id 5. A popup must have at least one child.
    if (a[1].isArray()) {
        if (!ParseItems(a[1].toArray(), item.children, error))
            return false;
        if (item.children.empty() && error)
            *error = "empty popup " + item.text;
        return !item.children.empty();
    }
    // toInt gives 0 for anything that is not a whole number, so such an entry is rejected along
    // with an id of 0.
    item.id = static_cast<unsigned>(a[1].toInt());
    item.grayed = a.size() > 2 && a[2].toString() == QLatin1String("grayed");
    return item.id != 0;
}

bool ParseItems(const QJsonArray& items, std::vector<CMenuResource::Item>& out, std::string* error)
{
    for (const QJsonValue& v : items) {
        CMenuResource::Item item;
        if (!ParseItem(v, item, error))
            return false;
        out.push_back(std::move(item));
    }
    return true;
}

} // namespace

bool CMenuResource::Parse(const std::string& json, CMenuResource& out, std::string* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &pe);
    if (!doc.isObject()) {
        if (error)
            *error = pe.errorString().toStdString();
        return false;
    }
    // Text that is not a JSON object has returned by now and leaves out untouched; a bad item
    // further on leaves it partly filled.
    out = CMenuResource();
    out.id = static_cast<unsigned>(doc.object().value("id").toInt());
    return ParseItems(doc.object().value("popups").toArray(), out.popups, error);
}

bool CMenuResource::Load(unsigned id, CMenuResource& out)
{
    QFile f(QStringLiteral(":/menus/%1.json").arg(id));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return Parse(f.readAll().toStdString(), out);
}
