// Bringing pictures into the project: new sources, the backdrop, 32-bit PNG and .hpi files with
// their masks, a mask alone, and a source read again from its linked file. Every picture is kept
// at its draft size (DraftSize.h).
#include "docview/CorvalaDoc.h"
#include "platform/base/CommandIds.h"

#include "composition/CompObject.h"
#include "composition/FrameServices.h"
#include "composition/WaitCursor.h"
#include "docview/BatchWeight.h"
#include "docview/CorvalaApp.h"
#include "docview/DraftSize.h"
#include "docview/FileDialog.h"
#include "docview/HpiFile.h"
#include "docview/IDocumentView.h"
#include "docview/WorkBesideTheWindows.h"
#include "dialogs/ProgressDlg.h"
#include "imaging/GrayBuffer.h"
#include "imaging/ImageFile.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/GuideOverlayResult.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The message for a damaged file.
const char* const kUnexpectedFormat = "Unexpected file format.";

// The last four characters of the path, lower-cased (".png", ".hpi").
std::string LastFourLower(const std::string& path)
{
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

// Memory a PNG takes on its way to becoming a source, per pixel: the decoded block and the
// source's own copy (4 bytes each at 32 bits), before it is brought to its draft size.
constexpr std::uint64_t kPngBytesPerPixel = 8;
// Every other picture is loaded at 24 bits and brought to its draft in place: nothing is kept at
// its full size beside what its load takes (CImageFile::LoadBytes).
constexpr std::uint64_t kNothingKept = 0;
// ... and an .hpi picture, kept at its full size: the source's picture and the copies its first
// display makes (4 bytes each), with the decoded block or the mask beside them while they last.
constexpr std::uint64_t kHpiBytesPerPixel = 16;

// What bringing a picture of width x height to its draft size needs beside the picture: the
// resampler's tables and passes (which grow with the picture's long side, however small the
// draft) and the draft itself. 32-bit pictures go through the two-pass rescale, 24-bit ones
// through the kit's resize.
std::uint64_t DraftBytes(int width, int height, int bytesPerPixel)
{
    const DraftSize draft = ComputeDraftSize(width, height);
    const std::uint64_t tables = bytesPerPixel == 4
                                     ? resample::TwoPassRescaleWorkingBytes(width, height, draft.width, draft.height, 4)
                                     : kit::ResizeWorkingBytes(width, height, draft.width, draft.height, bytesPerPixel);
    return tables + static_cast<std::uint64_t>(draft.width) * static_cast<std::uint64_t>(draft.height) *
                        static_cast<std::uint64_t>(bytesPerPixel);
}

// Whether a picture of width x height fits in the memory free at `bytesPerPixel` and `extra`.
bool FitsPicture(int width, int height, std::uint64_t bytesPerPixel, std::uint64_t extra)
{
    const std::uint64_t available = kit::AvailableMemory();
    return extra <= available &&
           kit::FitsInMemory(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height), bytesPerPixel,
                             available - extra);
}

// Whether a read failed for memory: a picture too large for the memory free (refused before it
// was decoded) or a read that ran out of it.
bool IsMemoryFailure(int code)
{
    return code == CImageFile::kTooLarge || code == CImageFile::kNoMemory || code == kKitErrMemory;
}

// A picture that could not be read adds nothing and says nothing, unless memory was what failed:
// that is the memory exception, which the program reports.
void ThrowIfOutOfMemory(int code)
{
    if (IsMemoryFailure(code))
        throw CMemoryException();
}

enum class PngRead { Read, NotOpened, NotDecoded, TooLarge };

// Reads a PNG at 32 bits (a file without alpha comes out opaque) into the image; `code` gets the
// kit's error when it fails. With a memory check (bytes per pixel, and the draft's needs when the
// picture will be brought to its draft size), a picture that would not fit is refused before it
// is decoded (code CImageFile::kTooLarge).
enum class Then { KeepSize, MakeDraft };
PngRead ReadPng32(const std::string& path, CDib32& image, std::uint64_t bytesPerPixel, Then then, int& code)
{
    image.Free();
    kit::SetLastError(kKitOk);
    const std::unique_ptr<CKitSource> source = CKitSource::OpenFile(path, CKitSource::Content::Picture);
    if (!source) {
        code = kit::GetLastError();
        return PngRead::NotOpened;
    }
    KitPicture picture;
    if (bytesPerPixel > 0 && kit::ProbePng(source->Data(), source->Size(), picture) == kKitOk &&
        !FitsPicture(picture.width, picture.height, bytesPerPixel,
                     then == Then::MakeDraft ? DraftBytes(picture.width, picture.height, 4) : 0)) {
        code = CImageFile::kTooLarge;
        return PngRead::TooLarge;
    }
    code = kit::ReadPng(source->Data(), source->Size(), picture, 32);
    if (code != kKitOk || !picture.pixels || picture.bitsPerPixel != 32)
        return PngRead::NotDecoded;
    image.SetFromRgbaTopDown(picture.pixels.get(), picture.width, picture.height);
    return image.IsValid() ? PngRead::Read : PngRead::NotDecoded;
}

// Loads a picture of any supported format at 24 bits and brings it to its draft size; `code`
// gets the reason when it fails. A picture too large for the memory free (what its load takes,
// `bytesPerPixel` kept beside it and what the draft needs) is refused before it is decoded (code
// CImageFile::kTooLarge).
bool LoadDraft(const std::string& path, bool autoRotate, std::uint64_t bytesPerPixel, CImageFile& image,
               DraftSize& draft, int& code)
{
    image.m_autoRotate = autoRotate;
    image.SetMemoryPerPixel(bytesPerPixel);
    image.SetMemoryExtra([](int width, int height) { return DraftBytes(width, height, 3); });
    code = image.Load(path, CImageFile::kUnknown);
    if (code != CImageFile::kOk || !image.GetBits() || image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        if (code == CImageFile::kOk)
            code = kKitErrFormat;
        return false;
    }
    draft = ComputeDraftSize(image.GetWidth(), image.GetHeight());
    // A resize that fails leaves the picture whole: it must not become a draft.
    code = image.Resize(CSize(draft.width, draft.height));
    return code == CImageFile::kOk && image.GetBits() && image.GetBitsPerPixel() == 24 &&
           image.GetWidth() == draft.width && image.GetHeight() == draft.height;
}

// A picture of a batch of new sources, read on a worker: its draft, ready to become a source.
struct BatchPicture {
    bool read = false;
    bool rgba = false; // a PNG, read at 32 bits
    CDib32 bgra;
    CImageFile rgb;
    double coefficient = 1.0;
};

// Reads one picture of a batch as a new source does, without adding it. Returns 0, or why the
// picture could not be read.
int ReadBatchPicture(const std::string& path, bool autoRotate, BatchPicture& out)
{
    int code = 0;
    if (LastFourLower(path) == ".png") {
        if (ReadPng32(path, out.bgra, kPngBytesPerPixel, Then::MakeDraft, code) != PngRead::Read)
            return code != kKitOk ? code : kKitErrFormat;
        const DraftSize draft = ComputeDraftSize(out.bgra.GetWidth(), out.bgra.GetHeight());
        out.bgra.Resize(draft.width, draft.height);
        out.rgba = true;
        out.coefficient = draft.coefficient;
        out.read = true;
        return kKitOk;
    }
    DraftSize draft;
    if (!LoadDraft(path, autoRotate, kNothingKept, out.rgb, draft, code))
        return code != kKitOk ? code : kKitErrFormat;
    out.coefficient = draft.coefficient;
    out.read = true;
    return kKitOk;
}

// The size of each picture of a batch as its file tells it, before anything is decoded (0 x 0
// when it cannot be told: such a file is told as unreadable when it is read), and what reading it
// as a new source takes: its file, its load (weighed as for a single new source) and its draft.
struct PictureSize {
    int width = 0;
    int height = 0;
    std::uint64_t passing = 0;
};

std::vector<PictureSize> ReadPictureSizes(const std::vector<std::string>& files, bool autoRotate)
{
    constexpr std::uint64_t kCannotFit = UINT64_MAX / 4;
    std::vector<PictureSize> sizes(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        PictureSize& size = sizes[i];
        std::uint64_t loadBytes = 0;
        if (CImageFile::ReadPictureNeeds(files[i], autoRotate, size.width, size.height, loadBytes) !=
                CImageFile::kOk ||
            size.width <= 0 || size.height <= 0) {
            size = {};
            continue;
        }
        const bool png = LastFourLower(files[i]) == ".png";
        const std::uint64_t whole = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
        const std::uint64_t load = png ? (kit::FitsInMemory(whole, kPngBytesPerPixel, kCannotFit) ? whole * kPngBytesPerPixel
                                                                                                   : kCannotFit)
                                       : std::min(loadBytes, kCannotFit);
        std::error_code error;
        const std::uintmax_t fileBytes = std::filesystem::file_size(files[i], error);
        size.passing = load < kCannotFit ? load + DraftBytes(size.width, size.height, png ? 4 : 3) +
                                               (error ? 0 : std::min<std::uint64_t>(fileBytes, kCannotFit))
                                         : kCannotFit;
    }
    return sizes;
}

// How many pictures of a batch are read at once (0: the batch cannot fit): every draft is held
// once read and again as its source, and the pictures read at once are weighed by the largest.
int ReadAtOnce(const std::vector<PictureSize>& sizes, int threads)
{
    std::uint64_t kept = 0;
    std::vector<std::uint64_t> passing;
    passing.reserve(sizes.size());
    for (const PictureSize& size : sizes) {
        if (size.width <= 0 || size.height <= 0)
            continue;
        const DraftSize draft = ComputeDraftSize(size.width, size.height);
        kept += static_cast<std::uint64_t>(draft.width) * static_cast<std::uint64_t>(draft.height) * 8;
        passing.push_back(size.passing);
    }
    return CBatchWeight::PicturesAtOnce(std::move(passing), kept, threads, kit::AvailableMemory());
}

std::function<void(const std::string&)>& PictureReadHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Runs `read` (the read of one picture, which may take seconds) beside the windows
// (CWorkBesideTheWindows): input waits until the read is done, as it would while the read held
// this thread. The read keeps this thread's JPEG scale.
template <class Read>
auto ReadBesideTheWindows(const std::string& path, Read read) -> decltype(read())
{
    int numerator = 1, denominator = 1;
    kit::GetJpegDctScale(numerator, denominator);
    std::optional<decltype(read())> result;
    CWorkBesideTheWindows::Run([&] {
        kit::SetJpegDctScale(numerator, denominator);
        if (const auto& hook = PictureReadHook())
            hook(path);
        result.emplace(read());
    });
    return *result;
}

// The "Loading Images..." dialog of a batch, up from the first picture read to the last source
// added. The bar counts the pictures read, and the three lines tell the one picture that count has
// reached: "Picture 36 of 60", its file and its size over a bar at 35 of 60, as a render names the
// object it comes to. The bar reaches its end as the sources are made from the read pictures, which
// takes little (they are drafts already).
class CBatchProgress {
public:
    CBatchProgress(const std::vector<std::string>& files, const std::vector<PictureSize>& sizes, QWidget* owner)
        : m_files(files), m_sizes(sizes), m_dialog("Loading Images...")
    {
        m_dialog.Open(owner);
        m_dialog.SetRange(0, Count());
    }
    int Count() const { return static_cast<int>(m_files.size()); }
    // Moves the bar to `read` pictures and tells the picture that follows them (the last once all
    // are read), letting events through; false when Cancel was pressed.
    bool Step(int read)
    {
        Show(std::min(read, Count() - 1));
        m_dialog.SetPos(read);
        return !m_dialog.CheckCancel();
    }

private:
    const std::vector<std::string>& m_files;
    const std::vector<PictureSize>& m_sizes;
    CProgressDlg m_dialog;
    int m_shown = -1;

    // The three lines tell the picture at `index` of the batch.
    void Show(int index)
    {
        if (index == m_shown || index < 0 || index >= Count())
            return;
        m_shown = index;
        const std::size_t i = static_cast<std::size_t>(index);
        m_dialog.SetObjectText("Picture " + std::to_string(index + 1) + " of " + std::to_string(Count()));
        m_dialog.SetFileText(m_files[i]);
        const PictureSize& size = m_sizes[i];
        m_dialog.SetSizeText(size.width > 0 ? std::to_string(size.width) + " x " + std::to_string(size.height)
                                            : std::string());
    }
};

// Reads the pictures of a batch of new sources side by side, at most `atOnce` at a time; false
// when Cancel was pressed. A picture that runs out of memory stops the reading and fails the whole
// batch with the memory exception.
bool ReadSourceBatch(const std::vector<std::string>& files, const std::vector<PictureSize>& sizes, bool autoRotate,
                     int atOnce, CBatchProgress& progress, std::vector<BatchPicture>& pictures)
{
    // The pictures are read on the worker pool, from a thread of the batch's own, while this
    // thread keeps the progress dialog (and the windows under it) answering; Cancel stops the
    // reading between pictures and inside a picture's decode.
    const int count = static_cast<int>(files.size());
    std::atomic<int> done{0}, next{0};
    std::atomic<bool> cancelled{false}, outOfMemory{false};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::exception_ptr failure;

    const auto stopped = [&] { return cancelled.load() || outOfMemory.load(); };
    const auto read = [&] {
        try {
            // One reader per picture read at once, each taking the next picture when its own is done.
            CWorkerPool::Instance().ParallelFor(std::clamp(atOnce, 1, count), 1, [&](int, int) {
                kit::SetCancelCheck(stopped);
                try {
                    for (int i = next.fetch_add(1); i < count && !stopped(); i = next.fetch_add(1)) {
                        const auto at = static_cast<std::size_t>(i);
                        if (const auto& hook = PictureReadHook())
                            hook(files[at]);
                        // The picture's checks weigh it against the share the batch set aside for
                        // it, not against what the pictures read beside it leave from moment to
                        // moment (unweighed pictures, whose size could not be told, against the
                        // memory free).
                        kit::SetThreadMemoryShare(sizes[at].passing);
                        const int code = ReadBatchPicture(files[at], autoRotate, pictures[at]);
                        kit::SetThreadMemoryShare(0);
                        if (IsMemoryFailure(code))
                            outOfMemory = true;
                        done.fetch_add(1);
                    }
                } catch (const std::bad_alloc&) {
                    kit::SetThreadMemoryShare(0);
                    outOfMemory = true;
                } catch (...) {
                    kit::SetThreadMemoryShare(0);
                    cancelled = true;
                    kit::SetCancelCheck({});
                    throw;
                }
                kit::SetCancelCheck({});
            });
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finishedChanged.notify_all();
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        // No thread can be created: the memory has run out.
        throw CMemoryException();
    }
    for (;;) {
        // The bar's end is for the sources made after the reading.
        const int read = std::min(done.load(), count - 1);
        if (!progress.Step(read))
            cancelled = true;
        std::unique_lock<std::mutex> lock(mutex);
        if (finishedChanged.wait_for(lock, std::chrono::milliseconds(40), [&finished] { return finished; }))
            break;
    }
    reader.join();
    // What the reading asked of the windows from its threads is done here, now that it has ended.
    CFrameServices::RunDeferred();
    if (failure)
        std::rethrow_exception(failure);
    if (outOfMemory.load())
        throw CMemoryException();
    return !cancelled.load();
}

filedialog::Request OpenRequest(const char* title, const char* filter, const char* extension)
{
    filedialog::Request request;
    request.title = title;
    request.filter = filter;
    request.defaultExt = extension;
    request.fileName = extension;
    request.folder = GetProfileString("Document", "PathImg", "");
    request.mustExist = true;
    return request;
}

} // namespace

void CCorvalaDoc::SetPictureReadHookForTesting(std::function<void(const std::string&)> hook)
{
    PictureReadHook() = std::move(hook);
}

void CCorvalaDoc::RegisterImportCommands()
{
    OnCommand(ID_LOAD_PNG32, [this](unsigned) { OnLoadPng32(); });
    OnCommand(ID_LOAD_MASK_ONLY, [this](unsigned) { OnLoadMaskOnly(); });
    OnCommand(ID_RELOAD_FROM_ORIGINAL, [this](unsigned) { OnReloadFromOriginal(); });
    OnCommand(ID_AUTO_ROTATE_JPEG, [this](unsigned) { OnAutoRotateJpeg(); });
    OnUpdateCommand(ID_AUTO_ROTATE_JPEG, [this](CCmdUI& ui) { OnUpdateAutoRotateJpeg(ui); });
    auto sourceOnly = [this](CCmdUI& ui) { ui.Enable(m_nEditMode == EditSource); };
    OnUpdateCommand(ID_LOAD_MASK_ONLY, sourceOnly);
    OnUpdateCommand(ID_RELOAD_FROM_ORIGINAL, sourceOnly);
}

int& CCorvalaDoc::AutoRotateJpeg()
{
    CCorvalaApp* app = m_pApp ? m_pApp : CCorvalaApp::Get();
    return app ? app->m_bAutoRotateJpeg : m_bAutoRotateJpeg;
}

void CCorvalaDoc::EnterSourceEditingAfterImport()
{
    SourcesChanged();
    m_nEditMode = EditSource;
    Notify(CDocumentChange::EditModeSet{EditSource});
    SetViewTool(PaintMask);
    SetModifiedFlag(TRUE);
}

// ---- New sources and the backdrop ----

int CCorvalaDoc::AddSource(const std::string& path)
{
    Notify(CDocumentChange::Attached{});
    CloseBrowserInView();
    if (m_workspace.IsOverlayMode()) {
        m_workspace.EndOverlay();
        EndMode(ViewMode::AutoMask);
    }
    CWaitCursor wait;

    if (LastFourLower(path) == ".png") {
        CDib32 image;
        int code = kKitOk;
        const PngRead read =
            ReadBesideTheWindows(path, [&] { return ReadPng32(path, image, kPngBytesPerPixel, Then::MakeDraft, code); });
        if (read != PngRead::Read) {
            ThrowIfOutOfMemory(code);
            // A file that opened was handled, also when its picture could not be read.
            return read == PngRead::NotOpened ? 0 : 1;
        }
        const DraftSize draft = ComputeDraftSize(image.GetWidth(), image.GetHeight());
        image.Resize(draft.width, draft.height);
        m_workspace.AddObjectFromRgba(image.GetBits(), image.GetWidth(), image.GetHeight(), path, draft.coefficient);
        EnterSourceEditingAfterImport();
        return 1;
    }

    const int autoRotate = AutoRotateJpeg();
    CImageFile image;
    DraftSize draft;
    int code = 0;
    const auto load = [&] { return LoadDraft(path, autoRotate != 0, kNothingKept, image, draft, code); };
    if (!ReadBesideTheWindows(path, load)) {
        ThrowIfOutOfMemory(code);
        return 0;
    }
    m_workspace.AddObjectFromRgb(image.GetBits(), image.GetWidth(), image.GetHeight(), path, draft.coefficient,
                                 autoRotate);
    EnterSourceEditingAfterImport();
    UpdateAllViews();
    return 1;
}

BOOL CCorvalaDoc::SetBackdrop(const std::string& path)
{
    Notify(CDocumentChange::Attached{});
    CloseBrowserInView();
    CWaitCursor wait;

    CImageFile image;
    DraftSize draft;
    int code = 0;
    const auto load = [&] { return LoadDraft(path, false, kNothingKept, image, draft, code); };
    if (!ReadBesideTheWindows(path, load)) {
        ThrowIfOutOfMemory(code);
        return FALSE;
    }
    m_strBackdropPath = path;
    m_composition.SetBackdrop(image.GetBits(), image.GetWidth(), image.GetHeight());
    m_composition.m_strBackdropFile = m_strBackdropPath;
    m_composition.m_dExportScale = draft.coefficient;

    m_nEditMode = EditComposition;
    Notify(CDocumentChange::EditModeSet{EditComposition});
    SetViewTool(Arrow);
    SetModifiedFlag(TRUE);
    UpdateAllViews();
    return TRUE;
}

void CCorvalaDoc::AddSourceFiles(const std::vector<std::string>& files)
{
    if (files.size() < 2) {
        for (const std::string& file : files)
            AddSource(file);
        return;
    }
    // A batch is weighed before anything is read: as many pictures are read at once as the memory
    // free holds, down to one; one whose largest picture cannot fit even alone adds nothing.
    const std::vector<PictureSize> sizes = ReadPictureSizes(files, AutoRotateJpeg() != 0);
    const int atOnce = ReadAtOnce(sizes, CWorkerPool::Instance().GetThreadCount());
    if (atOnce == 0)
        throw CMemoryException();
    std::vector<BatchPicture> pictures(files.size());
    const int count = static_cast<int>(files.size());
    {
        CWaitCursor wait;
        // Once the dialog is gone, however the batch ends: disabling the window took the keyboard
        // focus from the view, and the keys act on it again.
        struct FocusAfter {
            CCorvalaDoc& doc;
            ~FocusAfter() { doc.FocusView(); }
        } focusAfter{*this};
        IDocumentView* view = GetFirstView();
        CBatchProgress progress(files, sizes, view ? view->GetDialogOwner() : nullptr);
        if (!ReadSourceBatch(files, sizes, AutoRotateJpeg() != 0, atOnce, progress, pictures))
            return; // cancelled: the project stays as it was

        // Every source is made aside before the first joins the project: a batch that runs out of
        // memory part way, or is cancelled, leaves the project as it was.
        const int autoRotate = AutoRotateJpeg();
        std::vector<std::unique_ptr<CCompObject>> objects;
        objects.reserve(files.size());
        for (int i = 0; i < count; ++i) {
            BatchPicture& p = pictures[static_cast<std::size_t>(i)];
            if (!p.read)
                continue;
            const std::string& file = files[static_cast<std::size_t>(i)];
            objects.push_back(
                p.rgba ? CSourceWorkspace::MakeObjectFromRgba(p.bgra.GetBits(), p.bgra.GetWidth(), p.bgra.GetHeight(),
                                                              file, p.coefficient)
                       : CSourceWorkspace::MakeObjectFromRgb(p.rgb.GetBits(), p.rgb.GetWidth(), p.rgb.GetHeight(),
                                                             file, p.coefficient, autoRotate));
            // Its pixels now live in the source.
            p.bgra.Free();
            p.rgb.FreePixels();
            if (!progress.Step(count))
                return;
        }

        if (!objects.empty()) {
            Notify(CDocumentChange::Attached{});
            CloseBrowserInView();
            if (m_workspace.IsOverlayMode()) {
                m_workspace.EndOverlay();
                EndMode(ViewMode::AutoMask);
            }
            // The source pane's thumbnails are rebuilt once, after the last source.
            ++m_sourcesDeferred;
            try {
                m_workspace.AddObjects(objects);
                EnterSourceEditingAfterImport();
                UpdateAllViews();
            } catch (...) {
                EndDeferredSources();
                throw;
            }
            EndDeferredSources();
        }
        progress.Step(count);
    }
}

void CCorvalaDoc::EndDeferredSources()
{
    if (m_sourcesDeferred > 0)
        --m_sourcesDeferred;
    if (m_sourcesDeferred == 0 && std::exchange(m_sourcesPending, false))
        SourcesChanged();
}

void CCorvalaDoc::SetBackdropFromFiles(const std::vector<std::string>& files)
{
    if (!files.empty())
        SetBackdrop(files.front());
}

void CCorvalaDoc::LoadSample(const std::string& keyword)
{
    const std::string folder = CCorvalaApp::GetProgramFolder() + "/Samples/";
    if (keyword == "backdrop")
        SetBackdrop(folder + "backdrop.jpg");
    else if (keyword == "source1")
        AddSource(folder + "source1.jpg");
    else if (keyword == "source2")
        AddSource(folder + "source2.jpg");
}

// ---- .hpi files ----

int CCorvalaDoc::ReadHpiFile(const std::string& path, CDib32& destination)
{
    destination.Free();
    kit::SetLastError(kKitOk);
    const std::unique_ptr<CKitSource> file = CKitSource::OpenFile(path);
    if (!file)
        return kit::GetLastError();
    // The same check as every picture, before anything is decoded.
    int width = 0, height = 0;
    if (hpi::ProbeHpi(file->Data(), file->Size(), width, height) == kKitOk &&
        !FitsPicture(width, height, kHpiBytesPerPixel, 0))
        return CImageFile::kTooLarge;
    return hpi::ReadHpi(file->Data(), file->Size(), destination);
}

// ---- Commands ----

void CCorvalaDoc::OnLoadPng32()
{
    const std::optional<std::string> chosen = filedialog::Run(
        OpenRequest("Load 32-bit PNG file", "32-bit PNG File (*.png)|*.png|Hemera Image (*.HPI)|*.hpi||",
                    "*.png;*.hpi"));
    if (!chosen)
        return;
    WriteProfileString("Document", "PathImg", filedialog::FolderOf(*chosen));

    const bool hpi = LastFourLower(*chosen) == ".hpi";
    CDib32 image;
    int code = kKitOk;
    if (hpi)
        code = ReadHpiFile(*chosen, image);
    else
        ReadPng32(*chosen, image, kPngBytesPerPixel, Then::MakeDraft, code);
    if (!image.IsValid()) {
        ThrowIfOutOfMemory(code);
        if (hpi && code == hpi::kErrStreamBeforeStart)
            AfxMessageBox(kUnexpectedFormat, MB_OK);
        return;
    }
    if (hpi) {
        // The .hpi picture has no file of its own to go back to: kept at its full size.
        m_workspace.AddObjectFromRgba(image.GetBits(), image.GetWidth(), image.GetHeight(), std::string(), 1.0);
    } else {
        const DraftSize draft = ComputeDraftSize(image.GetWidth(), image.GetHeight());
        image.Resize(draft.width, draft.height);
        m_workspace.AddObjectFromRgba(image.GetBits(), image.GetWidth(), image.GetHeight(), *chosen,
                                      draft.coefficient);
    }
    image.Free();
    EnterSourceEditingAfterImport();
}

void CCorvalaDoc::OnLoadMaskOnly()
{
    if (m_nEditMode != EditSource || !m_workspace.GetCurrentObject())
        return;
    const std::optional<std::string> chosen =
        filedialog::Run(OpenRequest("Load Mask from 32-bit PNG file", "32-bit PNG File (*.png)|*.png||", "*.png"));
    if (!chosen)
        return;
    WriteProfileString("Document", "PathImg", filedialog::FolderOf(*chosen));

    CDib32 image;
    int code = kKitOk;
    const PngRead read = ReadPng32(*chosen, image, kPngBytesPerPixel, Then::KeepSize, code);
    if (read != PngRead::Read)
        ThrowIfOutOfMemory(code);
    if (read == PngRead::NotOpened || read == PngRead::TooLarge)
        return;
    CCompObject* object = m_workspace.GetCurrentObject();
    if (image.IsValid() && object && object->m_source.IsValid()) {
        CGrayBuffer mask;
        mask.FromAlpha(image.GetBits(), image.GetWidth(), image.GetHeight());
        CDib32& source = object->m_source;
        CGuideOverlayResult(m_workspace).DropHairMaskCopy();
        mask.Resize(source.GetWidth(), source.GetHeight());
        mask.ToAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
        m_workspace.UpdateWholeDisplay();
        MarkCurrentSourceChanged();
    }
    image.Free();
    SourceThumbnailsChanged(true);
    SetViewTool(PaintMask);
}

void CCorvalaDoc::OnReloadFromOriginal()
{
    CCompObject* object = m_workspace.GetCurrentObject();
    if (m_nEditMode != EditSource || !object)
        return;
    CWaitCursor wait;
    CImageFile image;
    DraftSize draft;
    // Read the way the source was first read, so that a turned JPEG keeps its turn.
    int code = 0;
    if (!LoadDraft(object->m_strFile, object->m_bAutoRotate != 0, kNothingKept, image, draft, code)) {
        ThrowIfOutOfMemory(code);
        return;
    }

    // The new pixels are made aside: a reload that runs out of memory leaves the source as it was.
    CDib32& source = object->m_source;
    CDib32 reloaded;
    reloaded.SetFromRgbTopDown(image.GetBits(), image.GetWidth(), image.GetHeight());
    // The mask stays when the draft keeps its size; a draft of another size has an empty mask.
    if (reloaded.IsValid() && source.IsValid() && reloaded.GetWidth() == source.GetWidth() &&
        reloaded.GetHeight() == source.GetHeight()) {
        const std::size_t pixels = static_cast<std::size_t>(source.GetWidth()) * source.GetHeight();
        const std::uint8_t* from = source.GetBits();
        std::uint8_t* to = reloaded.GetBits();
        for (std::size_t i = 0; i < pixels; ++i)
            to[i * 4 + 3] = from[i * 4 + 3];
    }
    // The hair brush's copy of the mask belongs to the pixels replaced here.
    CGuideOverlayResult(m_workspace).DropHairMaskCopy();
    source = std::move(reloaded);
    object->m_dDraftCoef = draft.coefficient;
    object->MarkChanged();

    m_workspace.ResetTempAdjustment();
    m_workspace.EndLiveSelection();
    m_workspace.UpdateWholeDisplay();
    SourceThumbnailsChanged(true);
    ShowNotice("Reloaded: " + filedialog::FileNameOf(object->m_strFile), NoticeLength::Long);
    SetModifiedFlag(TRUE);
    UpdateAllViews();
}

void CCorvalaDoc::OnAutoRotateJpeg()
{
    int& setting = AutoRotateJpeg();
    setting = setting ? 0 : 1;
    WriteProfileInt("Settings", "AutoRotateJPEG", setting);
}

void CCorvalaDoc::OnUpdateAutoRotateJpeg(CCmdUI& ui) { ui.SetCheck(AutoRotateJpeg() == 1 ? 1 : 0); }
