#include "docview/CorvalaView.h"

void CCorvalaView::SourceLButtonDown(UINT, CPoint) {}
void CCorvalaView::SourceMouseMove(UINT, CPoint) {}
void CCorvalaView::SourceLButtonUp(UINT, CPoint) {}
void CCorvalaView::SourceRButtonDown(UINT, CPoint) {}
void CCorvalaView::SourceMouseLeave() {}
void CCorvalaView::SourceMouseWheel(UINT, int) {}
void CCorvalaView::SourceBracketKey(UINT) {}
int CCorvalaView::SourceHandleKey(UINT) { return 0; }
void CCorvalaView::PaintMaskAtViewPoint(int, int, int, int, int) {}
