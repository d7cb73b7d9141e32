#pragma once

#include <QKeySequence>

#include <vector>

// An accelerator table (":/accelerators/<id>.json"): keys and the commands they give.
class CAcceleratorTable {
public:
    struct Entry {
        QKeySequence key;
        unsigned id = 0;
    };
    std::vector<Entry> entries;

    static bool Load(unsigned id, CAcceleratorTable& out);
    // The keys of one command, in table order.
    QList<QKeySequence> KeysOf(unsigned id) const;
};
