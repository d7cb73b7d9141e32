/*
 * Loads a table of keys and command ids from a JSON resource and lists the keys of a command.
 */
#include "frame/AcceleratorTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool CAcceleratorTable::Load(unsigned id, CAcceleratorTable& out)
{
    QFile f(QStringLiteral(":/accelerators/%1.json").arg(id));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out.entries.clear();
    const QJsonArray keys = QJsonDocument::fromJson(f.readAll()).object().value("keys").toArray();
    for (const QJsonValue& v : keys) {
        const QJsonArray a = v.toArray();
        // A missing a[0] reads as an empty key, so a short entry is refused below.
        const QKeySequence key = QKeySequence::fromString(a[0].toString(), QKeySequence::PortableText);
        if (a.size() != 2 || key.isEmpty() || a[1].toInt() <= 0)
            return false;
        // One bad entry fails the whole load, and the entries read before it stay in out.
        out.entries.push_back({key, static_cast<unsigned>(a[1].toInt())});
    }
    return !out.entries.empty();
}

QList<QKeySequence> CAcceleratorTable::KeysOf(unsigned id) const
{
    QList<QKeySequence> keys;
    for (const Entry& e : entries)
        if (e.id == id)
            keys.push_back(e.key);
    return keys;
}
