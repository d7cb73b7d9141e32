#include "browser/ImageBrowserDlg.h"

#include "browser/BrowserPaths.h"
#include "browser/ImageBrowserHost.h"
#include "controls/SkinButton.h"
#include "platform/qt/FileDialogLook.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/Profile.h"
#include "platform/qt/SystemPath.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

CImageBrowserDlg::CImageBrowserDlg(QWidget* parent) : CSkinDialog(IDD, parent) {}

CImageBrowserDlg::~CImageBrowserDlg()
{
    // The loader ends before anything of the dialog goes.
    m_browser.DestroyWindow();
    DestroyWindow();
}

bool CImageBrowserDlg::CreateInPlace(QWidget* parent, QWidget* placeholder)
{
    QRect r;
    if (placeholder == parent || !placeholder)
        r = parent ? parent->rect() : QRect();
    else
        r = QRect(placeholder->mapTo(parent, QPoint(0, 0)), placeholder->size());
    if (!Create(IDD, parent))
        return false;
    MoveWindow(CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()), true);
    ShowWindow(SW_SHOW);
    return true;
}

BOOL CImageBrowserDlg::OnInitDialog()
{
    // Nothing stored gives the list of drives; a folder that has gone is opened all the same (its
    // up entry leads back to what is left of it).
    m_startFolder = GetProfileString("browser", "init", "");
    CSkinDialog::OnInitDialog();

    if (auto* close = qobject_cast<CSkinButton*>(GetControl(IDC_CLOSE))) {
        close->m_active = TRUE;
        close->m_toggleLook = TRUE;
        close->SetImageList(217, 16, 0xFF00FF);
        close->SetImageIndex(0);
    }
    CWnd* browserPlace = GetDlgItem(IDC_BROWSER_PLACE);
    CWnd* treePlace = GetDlgItem(IDC_TREE_PLACE);
    m_browser.CreateInPlace(this, browserPlace, 0);
    m_tree.CreateInPlace(this, treePlace, 0);
    if (browserPlace)
        browserPlace->ShowWindow(SW_HIDE);
    if (treePlace)
        treePlace->ShowWindow(SW_HIDE);

    m_browser.SetFolderTree(&m_tree);
    m_tree.SetBrowser(&m_browser);
    m_browser.LoadBrowserIcons();
    m_browser.OpenFolder(m_startFolder, false);
    m_tree.LoadStarIcons();
    m_tree.SelectFolder(m_startFolder);
    // An offset out of range for the folder glides back on the browser's timer; a damaged one is
    // first brought within reach so the browser's arithmetic on it cannot overflow.
    m_browser.SetScrollOffset(
        std::clamp(GetProfileInt("browser", "offset", 0), -kMaxStoredScrollOffset, kMaxStoredScrollOffset));
    return TRUE;
}

void CImageBrowserDlg::OnDestroy()
{
    m_browser.DestroyWindow();
    CSkinDialog::OnDestroy();
}

void CImageBrowserDlg::CloseLater()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    deleteLater();
}

int CImageBrowserDlg::TreePlaceWidth() const
{
    const CWnd* place = GetDlgItem(IDC_TREE_PLACE);
    return place ? place->width() : 0;
}

void CImageBrowserDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    if (!m_browser.parentWidget())
        return;
    const int cx = std::max(100, event->size().width()), cy = std::max(100, event->size().height());
    int a = TreePlaceWidth();
    if (a > width() / 2)
        a = 0; // narrow views give the whole width to the thumbnails
    m_browser.MoveWindow(CRect(a, 26, cx, cy), true);
    m_tree.MoveWindow(CRect(0, 26, a, cy), true);
    m_tree.setVisible(a > 0);
    if (CWnd* close = GetControl(IDC_CLOSE)) {
        const int w = close->width(), h = close->height();
        // At the right edge, but never left of 440: in a narrow view it lies beyond the edge.
        const int x = std::max(cx - w - 4, kCloseMinLeft);
        close->MoveWindow(CRect(x, 0, x + w, h), true);
    }
}

BOOL CImageBrowserDlg::ForwardMouseWheel(UINT flags, int delta, CPoint screenPoint)
{
    const CPoint p = ScreenToClient(screenPoint);
    if (p.x <= 0)
        return TRUE;
    if (p.x > TreePlaceWidth())
        m_browser.ForwardWheel(flags, delta, screenPoint.x, screenPoint.y);
    else
        m_tree.ForwardWheel(flags, delta, screenPoint.x, screenPoint.y);
    return TRUE;
}

void CImageBrowserDlg::wheelEvent(QWheelEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    ForwardMouseWheel(0, event->angleDelta().y(), CPoint(global.x(), global.y()));
    event->accept();
}

bool CImageBrowserDlg::HandleNavigationKey(UINT vk)
{
    switch (vk) {
    case VK_PRIOR: m_browser.ScrollPageUp(); break;
    case VK_NEXT: m_browser.ScrollPageDown(); break;
    case VK_END: m_browser.ScrollEnd(); break;
    case VK_HOME: m_browser.ScrollHome(); break;
    case VK_F5: m_browser.Refresh(); break;
    default: return false;
    }
    m_browser.Invalidate();
    Invalidate();
    return true;
}

void CImageBrowserDlg::keyPressEvent(QKeyEvent* event)
{
    // A key handled here ends here: passed on, it would reach the view, which hands it back.
    if (HandleNavigationKey(VirtualKeyFromQt(event->key()))) {
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

BOOL CImageBrowserDlg::PreTranslateMessage(UINT message, UINT vk)
{
    if (message == WM_KEYDOWN) {
        // Esc stops a preview still being decoded.
        if (vk == VK_ESCAPE && m_browser.DropPendingPreview())
            return TRUE;
        // Typing over the browser goes to its search text first.
        if (m_browser.hasFocus() && m_browser.TakeSearchKey(vk))
            return TRUE;
        // Enter and Escape never end the browser.
        if (vk == VK_ESCAPE || vk == VK_RETURN)
            return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(message, vk);
}

void CImageBrowserDlg::SavePlace()
{
    WriteProfileString("browser", "init", m_browser.GetCurrentFolder());
    WriteProfileInt("browser", "offset", m_browser.GetScrollOffset());
}

void CImageBrowserDlg::OnHScroll(int code, int value, CWnd* sender)
{
    CSkinDialog::OnHScroll(code, value, sender);
    // A second double-click before the host's close has taken effect does nothing.
    if (m_closing || sender != &m_browser || !m_browser.WasDoubleClicked())
        return;
    SavePlace();
    if (m_browser.GetPressedIndex() >= 0 && m_pView)
        m_pView->UseBrowserSelection(std::string()); // last step: the host closes the dialog
}

bool CImageBrowserDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (notifyCode == BN_CLICKED && !m_closing) {
        switch (id) {
        case IDC_FOLDER_UP: m_browser.GoUp(); return true;
        case IDC_CLOSE:
            if (m_pView)
                m_pView->CloseImageBrowser();
            return true;
        case IDC_LOAD_MANUALLY: LoadManually(); return true;
        case IDC_PREVIEW: m_browser.ShowPreview(m_browser.GetPressedIndex()); return true;
        default: break;
        }
    }
    return CSkinDialog::OnCommand(id, notifyCode, sender);
}

QString CImageBrowserDlg::LoadFilter()
{
    // The dialog matches the patterns whatever the case of the file names.
    return filedialoglook::QtFilter("All Supported Image Files|*.BMP;*.JPG;*.PCX;*.PNG;*.TGA;*.TIF;*.PSD;*.PCD|"
                                    "PNG Files (*.PNG)|*.PNG|JPEG Files (*.JPG)|*.JPG|Windows BMP Files (*.BMP)|*.BMP|"
                                    "ZSoft PCX Files (*.PCX)|*.PCX|Targa TGA Files (*.TGA)|*.TGA|TIFF Files (*.TIF)|*.TIF|"
                                    "Adobe Photoshop (*.PSD)|*.PSD|Kodak PhotoCD (*.PCD)|*.PCD|All files (*)|*||");
}

void CImageBrowserDlg::LoadManually()
{
    const QString folder = filedialoglook::StartFolder(QString::fromStdString(GetProfileString("Document", "Path2", "")),
                                                       filedialoglook::StartKind::Pictures);
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Load image file"), folder, LoadFilter());
    filedialoglook::Prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (filedialoglook::Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = systempath::FromQString(dialog.selectedFiles().front());
    const std::size_t slash = path.rfind('/');
    WriteProfileString("Document", "Path2", slash == std::string::npos ? std::string() : path.substr(0, slash));
    SavePlace();
    if (m_pView)
        m_pView->UseBrowserSelection(path); // last step
}
