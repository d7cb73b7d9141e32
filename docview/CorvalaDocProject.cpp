// The project file: its top level, the open and save workers and the save-as dialog.
#include "composition/CompObject.h"
#include "composition/ProjectFile.h"
#include "composition/WaitCursor.h"
#include "docview/CorvalaDoc.h"
#include "docview/IDocumentView.h"
#include "docview/FileDialog.h"
#include "docview/SaveLeftovers.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"
#include "platform/base/ReplaceFile.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"
#include "platform/qt/SystemPath.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char* const kNotAProject = "Error opening file\nThis isn't Corvala Project file";
const char* const kUnexpectedFormat = "Unexpected file format.";
const char* const kFailedToOpen = "Failed to open document.";

constexpr qint64 kMagicBytes = sizeof(CProjectFile::kMagic);
const char* const kInvalidFilename = "Invalid filename.";
const char* const kFailedToSave = "Failed to save document.";
// Where the name is what is wrong (no such folder, a name too long, something that is not a
// file) the heading says so; the other failures (permission, a read-only or full disk) are of the
// save itself.
const char* SaveFailureHeading(const replacefile::Result& result)
{
    if (result.step == replacefile::Result::NotAFile)
        return kInvalidFilename;
    if (result.step == replacefile::Result::Target || result.step == replacefile::Result::Folder)
        switch (result.error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL: return kInvalidFilename;
        default: break;
        }
    return kFailedToSave;
}

} // namespace

bool CCorvalaDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CProjectFile::Write(ar, m_workspace.GetObjectList(), m_composition);
        return true;
    }
    CWaitCursor wait;
    // The whole project is read and rendered aside; only a complete one replaces the project on
    // screen, which nothing of a failed read reaches.
    CProjectFile project;
    if (!project.Read(ar)) {
        AfxMessageBox(kNotAProject, MB_OK);
        return false;
    }
    AdoptProject(project);
    return true;
}

void CCorvalaDoc::AdoptProject(CProjectFile& project)
{
    // Source editing of the old project ends before its objects go.
    if (m_nEditMode != EditComposition)
        SetEditMode(EditComposition);
    m_composition.EndStereoMode();
    EndMode(ViewMode::Stereo);
    EndMode(ViewMode::AutoMask);
    ForgetObjectIds();
    m_workspace.EndKnockOutEdit();
    m_workspace.ResetTempAdjustment();
    m_workspace.AdoptObjects(project.GetObjects());
    m_composition.TakeProjectFrom(project.GetComposition());
    m_composition.m_pObjects = &m_workspace.GetObjectList();
    SetLastObjectId(m_workspace.GetObjectList().GetHighestId());
    Notify(CDocumentChange::CompositionPreview{});
    SetEditMode(EditComposition);
    SetViewTool(Arrow);
}

BOOL CCorvalaDoc::OpenProject(const std::string& path)
{
    QFile file;
    if (!systempath::IsFile(path) || !systempath::OpenForReading(file, path))
        return FALSE;
    // From here the open counts as begun: a file that is then refused leaves the document marked,
    // and the caller replaces the project with a new one.
    SetModifiedFlag(TRUE);
    const qint64 size = file.size();
    // An empty file is not read at all: the project shown stays, under the file's name.
    if (size == 0)
        return TRUE;
    // The magic number first: a file of another kind is refused before the rest is read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<qint64>(size, kMagicBytes)));
    if (file.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        AfxMessageBox(kFailedToOpen, MB_OK);
        return FALSE;
    }
    if (!CProjectFile::BeginsWithMagic(bytes.data(), bytes.size())) {
        AfxMessageBox(kNotAProject, MB_OK);
        return FALSE;
    }
    // The file is read as its blocks ask for it, each against the sizes its records declare: a
    // file that only begins like a project is refused at the first block that cannot be right,
    // and one whose pictures would not fit in the memory left before any is decoded.
    if (!file.seek(0)) {
        AfxMessageBox(kFailedToOpen, MB_OK);
        return FALSE;
    }
    CArchive ar(static_cast<std::uint64_t>(size), [&file](void* data, std::size_t count) {
        return file.read(static_cast<char*>(data), qint64(count)) == qint64(count);
    });
    try {
        if (!Serialize(ar))
            return FALSE;
    } catch (const CArchiveException&) {
        AfxMessageBox(ar.SourceFailed() ? kFailedToOpen : kUnexpectedFormat, MB_OK);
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
    // A temporary colour adjustment of the current source is never saved: the colours kept from
    // before it come back (the mask drawn since stays) and the adjustment ends.
    if (m_workspace.GetCurrentObject()) {
        m_workspace.RestoreTempOriginal();
        m_workspace.ResetTempAdjustment();
        m_workspace.UpdateWholeDisplay();
    }
    replacefile::Result written;
    try {
        CWaitCursor wait;
        CArchive ar;
        Serialize(ar);
        const auto& data = ar.Data();
        // Written beside the target and renamed over it only once complete: a failed save leaves
        // the previous project untouched. Leftovers of killed saves of this project go first.
        written = replacefile::Write(path, data.data(), data.size(), &saveleftovers::HoldsProject);
    } catch (...) {
        AfxMessageBox(kFailedToSave, MB_OK);
        return FALSE;
    }
    if (!written) {
        AfxMessageBox(std::string(SaveFailureHeading(written)) + "\n" + replacefile::Describe(written, path) +
                          "\n\nFile: " + path,
                      MB_OK);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    std::string name = filedialog::StemOf(path);
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    ShowNotice("Saved: " + name, NoticeLength::Long);
    UpdateAllViews();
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
    if (m_strPathName.empty() || !systempath::IsFile(m_strPathName) || ::access(m_strPathName.c_str(), W_OK) != 0)
        DoSave(std::string(), true);
    else
        DoSave(m_strPathName, true);
}
