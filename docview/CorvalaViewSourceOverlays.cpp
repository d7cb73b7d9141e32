#include "docview/CorvalaView.h"

void CCorvalaView::DrawSourceOverlays(CDC&) {}
