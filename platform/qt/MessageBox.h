#pragma once

#include "platform/base/WinDefs.h"

#include <functional>
#include <string>

// Shows a message to the user and returns the answer (IDOK, IDCANCEL, IDYES, IDNO...). The text is
// a heading line, a line break and the body. type holds the buttons (MB_OK, MB_YESNO...) and the
// icon. Every message of the program goes through here.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// Replaces what AfxMessageBox shows: the program installs its own message dialog; tests record
// the texts and answer. An empty handler brings back the plain Qt message box.
using MessageBoxHandler = std::function<int(const std::string& text, UINT type)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
