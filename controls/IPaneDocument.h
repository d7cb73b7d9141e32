#pragma once

#include "platform/base/DocumentChange.h"

// What a docked pane needs of the document it works on: its change notices. Panes act on the
// document through commands (the frame's router) and learn of its changes here.
class IPaneDocument {
public:
    virtual ~IPaneDocument() = default;
    virtual CDocumentNotifier& Changes() = 0;
};
