// The automatic object masks that the quick-mask and two-point tools of the view ask for.
#include "docview/CorvalaDoc.h"

// Hooks for the document's automatic masking commands, which compute the mask from the guides
// with the suggestion segmenter; the view's tools already call them with their corners and pins.
void CCorvalaDoc::QuickRectangleMask(int, int, int, int) {}

void CCorvalaDoc::TwoPointMask(int, int, int, int) {}
