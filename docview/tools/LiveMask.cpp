/*
 * Writes the saved selection mask back into the current source's alpha.
 */
#include "docview/tools/LiveMask.h"

#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "masking/SourceWorkspace.h"

void CLiveMask::Restore(CSourceWorkspace* ws)
{
    CDib32* source = ws ? ws->GetCurrentSourceImage() : nullptr;
    if (!source || !source->IsValid())
        return;
    const CGrayBuffer& saved = ws->GetLiveSelectionMask();
    // A mask of another size would not fit the image's pixels, so nothing is restored.
    if (saved.IsValid() && saved.GetWidth() == source->GetWidth() && saved.GetHeight() == source->GetHeight())
        saved.ToAlpha(source->GetBits(), source->GetWidth(), source->GetHeight());
}
