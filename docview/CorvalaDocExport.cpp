// Exports: the draft and full-resolution composites, the stereo composites of the 3D export and
// the current source with its mask as a 32-bit PNG.
#include "composition/CompObject.h"
#include "composition/RenderProgress.h"
#include "composition/WaitCursor.h"
#include "dialogs/ProgressDlg.h"
#include "docview/CorvalaDoc.h"
#include "docview/FileDialog.h"
#include "docview/IDocumentView.h"
#include "docview/RenderReport.h"
#include "docview/ViewTools.h"
#include "docview/WorkBesideTheWindows.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/KitDest.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/FullResolutionCutout.h"
#include "platform/base/MemoryException.h"
#include "platform/base/ReplaceFile.h"
#include "platform/qt/EventLoopWait.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"


#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

const char* const kNoBackdrop = "No Backdrop yet.\nYou didn't add a Backdrop Image to the composition yet.\n"
                                "(See left pane in Corvala)\nThe Backdrop Image will determine the Full "
                                "Resolution Size";
const char* const kRenderStopped = "Operation was Stopped\nThe rendering was interrupted by user.";
const char* const kMissingOriginal = "Error: Missing Original file\nCorvala can't find one or more original files. "
                                     "The original files are not saved with the project.\n\nMissing File: ";
const char* const kCannotWrite = "Error Saving Image\nCorvala can't write the image file. An existing file of "
                                 "that name was left as it was.";
const char* const kOriginalUnreadable = "Error Loading original File\nThe original file cannot be loaded "
                                        "(locked?) or found. (deleted? moved?)\nImages in Corvala are linked by "
                                        "reference.";

const char* const kExportFilter = "JPG File (*.jpg)|*.jpg|Portable Graphics (*.png)|*.png|Windows Bitmap "
                                  "(*.bmp)|*.bmp|Tif File (*.tif)|*.tif|Targa File (*.tga)|*.tga||";
constexpr int kJpegQuality = 92;

// The lower-case extension of the file name without its dot ("" without one).
std::string ExtensionOf(const std::string& path)
{
    const std::string name = filedialog::FileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// A failed write of `path`: the heading, the system's reason when the file write itself failed
// (or, for a write whose format the extension chooses, an extension that names none), and the
// file.
void ReportCannotWrite(const std::string& path, const replacefile::Result& fileResult, bool formatByExtension = true)
{
    std::string text = kCannotWrite;
    std::string reason = replacefile::Describe(fileResult, path);
    if (reason.empty() && formatByExtension && CImageFile::FileTypeFromExtension(path) == CImageFile::kUnknown) {
        const std::string ext = ExtensionOf(path);
        reason = ext.empty() ? std::string("The file name has no extension")
                             : "Corvala does not write pictures of the type \"." + ext + "\"";
        reason += ": the extension chooses the format (.jpg, .png, .bmp, .tif, .tga).";
    }
    if (!reason.empty())
        text += "\n\n" + reason;
    AfxMessageBox(text + "\n\nFile: " + path, MB_OK);
}

// A failed write says so: a silent one would look like a file written. fileResult: how the file
// write itself ended.
void EndWrite(bool written, const std::string& path, const replacefile::Result& fileResult)
{
    if (!written)
        ReportCannotWrite(path, fileResult);
}

void EndWrite(bool written, const std::string& path) { EndWrite(written, path, CKitDest::LastFileResult()); }

// A file name typed without an extension gets the dialog's default one.
std::string WithDefaultExtension(const std::string& path, const char* ext)
{
    const std::string name = filedialog::FileNameOf(path);
    return name.find('.') == std::string::npos ? path + ext : path;
}

// Writes 24-bit pixels made by `fill` (red, green, blue rows, top-down) with JPEG quality 92, in
// the format of `type`. The image file writes beside the target and renames over it only when the
// whole file is written, so a failed export leaves an existing file as it was. With `painting`
// the pixels are made and the file is encoded and written on a thread of its own while the windows
// go on painting (`fill` only reads what painting reads); fileResult receives how the file write
// ended.
template <typename Fill>
bool SaveRgb(const std::string& path, int width, int height, int type, Fill fill, bool painting = false,
             replacefile::Result* fileResult = nullptr)
{
    bool saved = false;
    const auto save = [&] {
        CKitDest::ForgetLastFileResult();
        CImageFile image;
        if (width < 1 || height < 1 || image.Create(width, height, 24) != CImageFile::kOk)
            return;
        // Cleared on every core: touching a large picture's memory for the first time is most of
        // what making it costs.
        const std::size_t rowBytes = image.GetRowBytes();
        CWorkerPool::Instance().ParallelFor(height, 64, [&](int begin, int end) {
            std::memset(image.GetBits() + rowBytes * static_cast<std::size_t>(begin), 0,
                        rowBytes * static_cast<std::size_t>(end - begin));
        });
        fill(image.GetBits(), width, height);
        image.m_jpegQuality = kJpegQuality;
        saved = image.Save(path, type) == CImageFile::kOk;
        if (fileResult)
            *fileResult = CKitDest::LastFileResult();
    };
    if (painting)
        CWorkBesideTheWindows::Run(save);
    else
        save();
    return saved;
}

bool SaveDib(const CDib32& dib, const std::string& path, bool painting = false,
             replacefile::Result* fileResult = nullptr)
{
    return SaveRgb(
        path, dib.GetWidth(), dib.GetHeight(), CImageFile::kUnknown,
        [&](std::uint8_t* rgb, int w, int h) { dib.CopyToRgbTopDown(rgb, w, h); }, painting, fileResult);
}

// The current source as a 32-bit PNG: red, green, blue, alpha rows top-down, 300 dpi.
bool WritePng32(const CDib32& cutout, const std::string& path)
{
    CKitDest::ForgetLastFileResult();
    KitPicture picture;
    picture.width = cutout.GetWidth();
    picture.height = cutout.GetHeight();
    picture.bitsPerPixel = 32;
    if (picture.Allocate() != kKitOk)
        return false;
    cutout.CopyToRgbaTopDown(picture.pixels.get(), picture.width, picture.height);
    kit::PngWriteOptions options;
    options.resolutionX = 300.0;
    options.resolutionY = 300.0;
    options.resolutionUnit = 2;
    std::vector<std::uint8_t> bytes;
    if (kit::WritePng(picture, bytes, options) != kKitOk)
        return false;
    picture.pixels.reset();
    // The destination writes a temporary file beside the target and renames it at Close.
    const auto dest = CKitDest::OpenFile(path);
    if (!dest)
        return false;
    if (dest->Write(bytes) != kKitOk) {
        dest->Abandon();
        dest->Close();
        return false;
    }
    return dest->Close() == kKitOk;
}

} // namespace

// The message for a failed full-resolution render, chosen by the composition's result text. A
// render out of memory gets the program's memory report.
std::string RenderFailureMessage(const std::string& result)
{
    if (result == CComposition::kResultNoBackdrop)
        return kNoBackdrop;
    if (result == CComposition::kResultCancel)
        return kRenderStopped;
    if (result == CComposition::kResultNoMemory)
        return CGuardedApplication::kMemoryMessage;
    return kMissingOriginal + result;
}


// ---- Composite exports ----

void CCorvalaDoc::OnUpdateExport(CCmdUI& ui) { ui.Enable(m_composition.m_main.IsValid() != 0); }

std::optional<std::string> CCorvalaDoc::AskExportPath(const char* title, bool draft)
{
    std::string proposed;
    if (!m_strPathName.empty()) {
        proposed = filedialog::StemOf(m_strPathName);
    } else {
        proposed = m_strTitle.substr(0, m_strTitle.find_first_of(" #%;/\\"));
        if (draft)
            proposed += "_Draft";
    }
    filedialog::Request request;
    request.save = true;
    request.overwritePrompt = true;
    request.title = title;
    request.filter = kExportFilter;
    request.defaultExt = "*.jpg";
    request.fileName = proposed;
    request.folder = GetProfileString("Document", "outPath", "");
    const std::optional<std::string> chosen = filedialog::Run(request);
    if (!chosen || chosen->empty())
        return std::nullopt;
    WriteProfileString("Document", "outPath", filedialog::FolderOf(*chosen));
    return WithDefaultExtension(*chosen, ".jpg");
}

void CCorvalaDoc::OnExportDraft()
{
    if (!m_composition.m_main.IsValid())
        return;
    const std::optional<std::string> path = AskExportPath("Save Draft Image", true);
    if (!path)
        return;
    CWaitCursor wait;
    m_composition.InvalidateCache();
    m_composition.RenderDraft();
    bool written = false;
    try {
        written = SaveDib(m_composition.m_main, *path);
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    EndWrite(written, *path);
}

void CCorvalaDoc::OnExportFullResolution()
{
    if (!m_composition.m_main.IsValid())
        return;
    const std::optional<std::string> path = AskExportPath("Save Full Resolution Image", false);
    if (path)
        RenderAndExportFull(*path, FullExport::Flat);
}

bool CCorvalaDoc::ExportAnaglyphFull(const std::string& path)
{
    return RenderAndExportFull(path, FullExport::Anaglyph);
}

bool CCorvalaDoc::ExportSideBySideFull(const std::string& path)
{
    return RenderAndExportFull(path, FullExport::SideBySide);
}

bool CCorvalaDoc::RenderAndExportFull(const std::string& path, FullExport kind)
{
    IDocumentView* view = GetFirstView();
    CWaitCursor wait;
    const CDib32& main = m_composition.m_main;
    struct HeldDraft {
        CDib32& held;
        ~HeldDraft() { held.Free(); }
    } heldUntilTheEnd{m_heldDraft};
    if (m_nEditMode == EditComposition && main.GetWidth() == m_composition.m_nWorkWidth &&
        main.GetHeight() == m_composition.m_nWorkHeight) {
        // Without the copy the view shows the main buffer, as before.
        try {
            m_heldDraft.Copy(main);
        } catch (const CMemoryException&) {
        } catch (const std::bad_alloc&) {
        }
    }
    bool written = false;
    {
        CProgressDlg dialog(kind == FullExport::Flat ? "Rendering for Export..." : "Rendering for 3D Export...");
        dialog.Open(view ? view->GetDialogOwner() : nullptr);
        if (kind == FullExport::SideBySide)
            m_composition.m_bSkipAnaglyphOnce = 1;
        CProgressDlgReport report(dialog);
        const bool rendered = m_composition.RenderFullResolution(&report, nullptr);
        // A render that failed before its end leaves the flag set; the next draft must combine again.
        m_composition.m_bSkipAnaglyphOnce = 0;
        dialog.DestroyWindow();
        // Disabling the window took the keyboard focus from the view: the keys act on it again.
        FocusView();

        if (rendered) {
            const CDib32& second = m_composition.m_secondEye;
            // A large picture takes many seconds to encode: the windows paint meanwhile, under the
            // wait cursor.
            replacefile::Result fileResult;
            try {
                if (kind == FullExport::SideBySide) {
                    const int w = main.GetWidth();
                    written = SaveRgb(
                        path, 2 * w, main.GetHeight(), CImageFile::kJpeg,
                        [&](std::uint8_t* rgb, int bw, int bh) {
                            second.PasteToRgbTopDown(rgb, bw, bh, 0, 0);
                            main.PasteToRgbTopDown(rgb, bw, bh, w, 0);
                        },
                        true, &fileResult);
                } else {
                    written = SaveDib(main, path, true, &fileResult);
                }
            } catch (const CMemoryException&) {
            } catch (const std::bad_alloc&) {
            }
            EndWrite(written, path, fileResult);
        } else {
            AfxMessageBox(RenderFailureMessage(m_composition.m_strRenderResult), MB_OK);
        }
    }
    // The draft again, which takes seconds after a large render: while the view shows the held
    // draft (or the source being edited), the windows paint meanwhile; otherwise the view paints
    // the buffer the draft is rendered into, and the render holds the window.
    const auto renderDraft = [this] {
        m_composition.InvalidateCache();
        m_composition.RenderDraft();
    };
    if (m_heldDraft.IsValid() || m_nEditMode == EditSource) {
        m_renderingAside = true;
        struct Aside {
            bool& flag;
            ~Aside() { flag = false; }
        } aside{m_renderingAside};
        CWorkBesideTheWindows::Run(renderDraft);
    } else {
        renderDraft();
    }
    m_heldDraft.Free();
    // The full-size picture and what the render kept for its passes go back to the system now,
    // not when the program has next been idle for a while.
    CBufferPool::Instance().Trim();
    SetEditMode(EditComposition);
    SetViewTool(Arrow);
    return written;
}

// ---- Draft 3D exports ----

std::optional<std::string> CCorvalaDoc::AskStereoExportPath(bool sideBySide, const std::string& proposedName)
{
    filedialog::Request request;
    request.save = true;
    request.overwritePrompt = true;
    request.title = "Export 3D anaglyph";
    request.filter = sideBySide ? "Side by Side JPS (*.jps)|*.jps||" : kExportFilter;
    request.defaultExt = sideBySide ? "*.jps" : "*.jpg";
    request.fileName = proposedName;
    request.folder = GetProfileString("Document", "outPath", "");
    const std::optional<std::string> chosen = filedialog::Run(request);
    if (!chosen || chosen->empty())
        return std::nullopt;
    WriteProfileString("Document", "outPath", filedialog::FolderOf(*chosen));
    return WithDefaultExtension(*chosen, sideBySide ? ".jps" : ".jpg");
}

bool CCorvalaDoc::ExportAnaglyphDraft(const std::string& path)
{
    if (!m_composition.m_main.IsValid())
        return false;
    bool written = false;
    try {
        written = SaveDib(m_composition.m_main, path);
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    EndWrite(written, path);
    return written;
}

bool CCorvalaDoc::ExportSideBySideDraft(const std::string& path)
{
    if (!m_composition.IsStereoMode())
        return false;
    // One draft render that leaves the two views apart.
    m_composition.m_bSkipAnaglyphOnce = 1;
    m_composition.InvalidateCache();
    m_composition.RenderDraft();
    m_composition.m_bSkipAnaglyphOnce = 0;
    const CDib32& main = m_composition.m_main;
    const CDib32& second = m_composition.m_secondEye;
    bool written = false;
    try {
        if (second.GetWidth() == main.GetWidth() && second.GetHeight() == main.GetHeight()) {
            const int w = main.GetWidth();
            written = SaveRgb(path, 2 * w, main.GetHeight(), CImageFile::kJpeg, [&](std::uint8_t* rgb, int bw, int bh) {
                second.PasteToRgbTopDown(rgb, bw, bh, 0, 0);
                main.PasteToRgbTopDown(rgb, bw, bh, w, 0);
            });
        }
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    EndWrite(written, path);
    return written;
}

// ---- 32-bit PNG of the current source ----

void CCorvalaDoc::OnUpdateSavePng32(CCmdUI& ui) { ui.Enable(m_nEditMode == EditSource); }

void CCorvalaDoc::OnSavePng32()
{
    if (m_nEditMode != EditSource)
        return;
    ShowHelpPage("save32");
    const std::string linked = m_workspace.GetCurrentLinkedFile();
    filedialog::Request request;
    request.save = true;
    request.overwritePrompt = true;
    request.title = "Save PNG 32-bit File with Mask";
    request.filter = "32-bit PNG with Mask (*.png)|*.png||";
    request.defaultExt = "*.png";
    if (linked.find_last_of("/\\") != std::string::npos) {
        request.fileName = filedialog::StemOf(linked) + "32.png";
        request.folder = filedialog::FolderOf(linked);
    } else {
        request.fileName = "*.png";
    }
    const std::optional<std::string> chosen = filedialog::Run(request);
    if (!chosen || chosen->empty()) {
        ShowHelpPage("editingsource");
        return;
    }
    const std::string path = WithDefaultExtension(*chosen, ".png");

    CWaitCursor wait;
    const char* failure = nullptr;
    try {
        CDib32 cutout;
        maskops::GetFullResolutionCutout(m_workspace, cutout);
        if (!cutout.IsValid())
            failure = kOriginalUnreadable;
        else if (!WritePng32(cutout, path))
            failure = kCannotWrite;
    } catch (const CMemoryException&) {
        failure = CGuardedApplication::kMemoryMessage;
    } catch (const std::bad_alloc&) {
        failure = CGuardedApplication::kMemoryMessage;
    }
    if (failure == kCannotWrite) {
        const replacefile::Result fileResult = CKitDest::LastFileResult();
        ReportCannotWrite(path, fileResult, false);
        // A file that could not be made at all ends the command here, without the page.
        if (fileResult.step == replacefile::Result::NotAFile || fileResult.step == replacefile::Result::Target ||
            fileResult.step == replacefile::Result::Folder)
            return;
    } else if (failure) {
        AfxMessageBox(failure, MB_OK);
    }
    ShowHelpPage("editingsource");
}
