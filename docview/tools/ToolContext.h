#pragma once

#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"

// The view as its tools see it: the document access, the surface and the pointer, each of which
// a tool or a command set takes on its own. The view implements it; a tool holds nothing else of
// the view.
class IToolContext : public IToolDocument, public IToolCanvas, public IToolPointer {};
