#include "docview/CorvalaView.h"

void CCorvalaView::OnAddSource() {}
void CCorvalaView::OnAddBackdrop() {}
void CCorvalaView::UseBrowserSelection(const std::string&) {}
void CCorvalaView::CloseImageBrowser() {}
