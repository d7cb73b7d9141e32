#include "docview/CorvalaView.h"

#include "composition/Composition.h"

void CCorvalaView::ReblendWithProgress(CRect, const std::string&)
{
    if (CComposition* c = m_pDocument ? m_pDocument->GetComposition() : nullptr)
        c->RenderDraft(nullptr);
    InvalidateErase();
}

void CCorvalaView::Apply3DRotation() {}
