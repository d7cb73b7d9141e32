// The document's mask and curve commands, which its first view carries out, the pointer arrow a
// pane asks for, the live tolerance of the source pane, and the manual and home-page commands.
#include "docview/CorvalaDoc.h"

#include "docview/CorvalaApp.h"
#include "docview/IDocumentView.h"
#include "masking/MaskOperations.h"
#include "panes/QuickHelpPane.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Profile.h"

#include <QUrl>

using maskops::MaskOperation;

const char* const CCorvalaDoc::kDefaultHomePage = "https://www.corvala.example/";

void CCorvalaDoc::RegisterMaskCommands()
{
    const std::pair<unsigned, MaskOperation> commands[] = {
        {ID_MASK_CLEAR, MaskOperation::Clear},   {ID_MASK_FEATHER, MaskOperation::Feather},
        {ID_MASK_BLUR, MaskOperation::Blur},     {ID_MASK_SHRINK, MaskOperation::Shrink},
        {ID_MASK_EXPAND, MaskOperation::Expand}, {ID_MASK_INVERT, MaskOperation::Invert},
        {ID_MASK_SHARPEN, MaskOperation::Sharpen}};
    for (const auto& [id, op] : commands) {
        OnCommand(id, [this, op](unsigned) { ApplyMaskOperation(op); });
        OnUpdateCommand(id, [this](CCmdUI& ui) { ui.Enable(m_nEditMode == EditSource); });
    }
    OnCommand(ID_OPEN_MANUAL, [this](unsigned) { OnOpenManual(); });
    OnCommand(ID_HOME_PAGE, [this](unsigned) { OnHomePage(); });
}

void CCorvalaDoc::ApplyMaskOperation(MaskOperation op)
{
    if (m_nEditMode != EditSource)
        return;
    // The view carries it out as an edit, which marks the project.
    if (IDocumentView* view = GetFirstView())
        view->ApplyMaskOperation(op);
}

int CCorvalaDoc::CurveCommand(CurveAction action)
{
    if (m_nEditMode != EditSource)
        return 0;
    IDocumentView* view = GetFirstView();
    return view ? view->CurveCommand(action) : 0;
}

void CCorvalaDoc::ShowPointerArrow(int x, int y)
{
    if (x == m_nArrowX && y == m_nArrowY)
        return;
    m_nArrowX = x;
    m_nArrowY = y;
    m_bArrowPending = 1;
    UpdateAllViews();
}

void CCorvalaDoc::ApplyLiveTolerance(int tolerance)
{
    // Only a pending selection runs again; without one the tolerance is merely stored.
    TryEdit([&] { return m_colourTools.ApplyLiveTolerance(tolerance, 1); });
    ResetLiveEffect();
    UpdateAllViews();
}

void CCorvalaDoc::OnOpenManual()
{
    if (CCorvalaApp* app = m_pApp ? m_pApp : CCorvalaApp::Get())
        app->OpenManual();
}

// The address is a setting; only a web address is taken, so the setting cannot start a program
// or open a local file.
std::string CCorvalaDoc::HomePageAddress()
{
    const std::string address = GetProfileString("Settings", "HomePage", kDefaultHomePage);
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "https" || scheme == "http") ? address
                                                                                             : std::string();
}

void CCorvalaDoc::OnHomePage()
{
    const std::string address = HomePageAddress();
    if (!address.empty())
        CQuickHelpPane::OpenUrl(address);
}
