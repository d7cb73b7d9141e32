// The project file: its top level, the open and save workers and the save-as dialog.
#include "composition/WaitCursor.h"
#include "docview/CorvalaDoc.h"
#include "docview/FileDialog.h"
#include "docview/IDocumentView.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cctype>
#include <new>

namespace {

const char* const kNotAProject = "Error opening file\nThis isn't Corvala Project file";
const char* const kUnexpectedFormat = "Unexpected file format.";
const char* const kFailedToOpen = "Failed to open document.";
const char* const kInvalidFilename = "Invalid filename.";
const char* const kFailedToSave = "Failed to save document.";

// Reads the body of a project (everything after the magic number) into a scratch list and
// composition, raising CArchiveException where the project is damaged.
void CheckProjectBody(const std::vector<std::uint8_t>& body)
{
    CArchive ar(body);
    CObjectList objects;
    CComposition composition;
    composition.m_pObjects = &objects;
    objects.Serialize(ar);
    composition.Serialize(ar);
}

} // namespace

bool CCorvalaDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kProjectMagic;
        m_workspace.Serialize(ar);
        m_composition.Serialize(ar);
        return true;
    }

    m_workspace.ResetTempAdjustment();
    CWaitCursor wait;
    std::int32_t magic = 0;
    if (ar.BytesLeft() >= sizeof magic)
        ar >> magic;
    if (magic != kProjectMagic) {
        AfxMessageBox(kNotAProject, MB_OK);
        return false;
    }
    // The whole project is read once aside: a damaged file raises here and the project on screen
    // stays as it was.
    const std::vector<std::uint8_t> body(ar.Data().begin() + static_cast<std::ptrdiff_t>(ar.Position()),
                                         ar.Data().end());
    CheckProjectBody(body);

    m_composition.EndStereoMode();
    Notify({CDocumentChange::StereoEnded});
    Notify({CDocumentChange::AutoMaskEnded});
    ForgetObjectIds();
    try {
        m_workspace.EndKnockOutEdit();
        m_workspace.Serialize(ar);
        m_composition.Serialize(ar);
    } catch (...) {
        // Only memory can fail now; what was replaced already is gone, so start afresh.
        OnNewDocument();
        throw;
    }
    m_composition.m_pObjects = &m_workspace.GetObjectList();
    m_composition.RenderDraft();
    SetEditMode(EditComposition);
    SetViewTool(-1);
    return true;
}

BOOL CCorvalaDoc::OpenProject(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return FALSE;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        AfxMessageBox(kFailedToOpen, MB_OK);
        return FALSE;
    }
    file.close();
    try {
        CArchive ar(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        if (!Serialize(ar))
            return FALSE;
    } catch (const CArchiveException&) {
        AfxMessageBox(kUnexpectedFormat, MB_OK);
        return FALSE;
    } catch (const CMemoryException&) {
        AfxMessageBox(kFailedToOpen, MB_OK);
        return FALSE;
    } catch (const std::bad_alloc&) {
        AfxMessageBox(kFailedToOpen, MB_OK);
        return FALSE;
    }
    // A freshly opened project counts as modified.
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CCorvalaDoc::SaveProject(const std::string& path)
{
    // A temporary colour adjustment of the current source is never saved.
    if (m_workspace.GetCurrentObject()) {
        m_workspace.ResetTempAdjustment();
        m_workspace.UpdateDisplayImage(0, 0, 0, 0);
    }
    QSaveFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::WriteOnly)) {
        AfxMessageBox(kInvalidFilename, MB_OK);
        return FALSE;
    }
    try {
        CWaitCursor wait;
        CArchive ar;
        Serialize(ar);
        const auto& data = ar.Data();
        // QSaveFile writes beside the target and renames over it only on commit: a failed save
        // leaves the previous project untouched.
        if (file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) !=
                static_cast<qint64>(data.size()) ||
            !file.commit()) {
            file.cancelWriting();
            AfxMessageBox(kFailedToSave, MB_OK);
            return FALSE;
        }
    } catch (...) {
        file.cancelWriting();
        AfxMessageBox(kFailedToSave, MB_OK);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    if (IDocumentView* view = GetFirstView()) {
        std::string name = filedialog::StemOf(path);
        if (!name.empty())
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        view->ShowTransientMessage("Saved: " + name, 2000);
        view->OnDocumentUpdate();
    }
    return TRUE;
}

BOOL CCorvalaDoc::DoSave(const std::string& path, bool replace)
{
    std::string target = path;
    if (target.empty()) {
        std::string proposed = m_strPathName;
        if (proposed.empty() && replace) {
            proposed = m_strTitle.substr(0, m_strTitle.find_first_of(" #%;/\\"));
            proposed += ".cvl";
        }
        filedialog::Request request;
        request.save = true;
        request.overwritePrompt = true;
        request.title = "Save Project";
        request.filter = "Corvala Project (*.cvl)|*.cvl||";
        request.defaultExt = "*.cvl";
        request.fileName = filedialog::StemOf(proposed);
        request.folder = GetProfileString("Document", "outPath", "");
        const std::optional<std::string> chosen = filedialog::Run(request);
        if (!chosen)
            return FALSE;
        target = *chosen;
        WriteProfileString("Document", "outPath", filedialog::FolderOf(target));
    }
    CWaitCursor wait;
    if (!OnSaveDocument(target))
        return FALSE;
    SetPathName(target, true);
    return TRUE;
}

void CCorvalaDoc::OnFileSave()
{
    const QFileInfo info(QString::fromStdString(m_strPathName));
    if (m_strPathName.empty() || !info.isFile() || !info.isWritable())
        DoSave(std::string(), true);
    else
        DoSave(m_strPathName, true);
}
