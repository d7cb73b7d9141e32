/*
 * Static helpers that write a view's drag, adjustment and progress fields directly and read back
 * its notice, caption and prompt flag. They only touch the fields, so a test must repaint the view
 * itself to see the effect.
 */
#pragma once

#include "docview/CorvalaView.h"

// Sets the view's drag, dialog and progress state directly, as the mouse and the colour dialogs do.
struct CViewStateAccess {
    // Leaves the move arrow as it was; a test that depends on it calls SetMoveArrow as well.
    static void Press(CCorvalaView& v, int moved, int handle = -1, CRect drag = CRect())
    {
        v.m_bButtonHeld = true;
        v.m_nMoved = moved;
        v.m_nDragHandle = handle;
        v.m_rcDrag = drag;
    }
    static void SetMoveArrow(CCorvalaView& v, int on) { v.m_nMoveArrow = on; }
    static void SetAdjustTargets(CCorvalaView& v, int object, int backdrop, int source)
    {
        v.m_nAdjustObject = object;
        v.m_nAdjustBackdrop = backdrop;
        v.m_nAdjustSource = source;
    }
    static void SetProgressShown(CCorvalaView& v, int shown) { v.m_progress.m_nShown = shown; }
    static const std::string& LongNotice(const CCorvalaView& v) { return v.m_strLongNotice; }
    static const std::string& ProgressCaption(const CCorvalaView& v) { return v.m_strProgressCaption; }
    static int AutoMaskNoPrompt(const CCorvalaView& v) { return v.m_nAutoMaskNoPrompt; }
};
