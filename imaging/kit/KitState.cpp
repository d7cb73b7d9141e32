/*
 * Keeps the imaging kit's settings and last error in one record per thread and checks header sizes
 * before pixels are allocated. Setters and getters go through State(), so a setting made on one
 * thread is not seen by another. Fail() records an error and hands it back, which lets
 * CheckPictureSize report and return in one step.
 */
#include "imaging/kit/KitState.h"

#include "imaging/kit/KitPicture.h"

#include <utility>

namespace kit {
namespace {

struct ThreadState {
    int lastError = kKitOk;
    int jpegScaleNum = 1;
    int jpegScaleDen = 1;
    bool textTransparent = true;
    std::uint32_t textBackground = 0xFFFFFF;
    std::function<bool()> cancelCheck;
    CDecodeProgress* decodeProgress = nullptr;
};

ThreadState& State()
{
    thread_local ThreadState state;
    return state;
}

} // namespace

int GetLastError() { return State().lastError; }
void SetLastError(int error) { State().lastError = error; }

int Fail(int error)
{
    State().lastError = error;
    return error;
}

void SetJpegDctScale(int numerator, int denominator)
{
    // Each part is replaced by itself: 0 / 8 is stored as 1 / 8, so a reader can divide by the
    // denominator.
    ThreadState& s = State();
    s.jpegScaleNum = numerator > 0 ? numerator : 1;
    s.jpegScaleDen = denominator > 0 ? denominator : 1;
}

void GetJpegDctScale(int& numerator, int& denominator)
{
    numerator = State().jpegScaleNum;
    denominator = State().jpegScaleDen;
}

void SetCancelCheck(std::function<bool()> check) { State().cancelCheck = std::move(check); }

bool CancelRequested()
{
    // The check runs in place through this reference, so it must not call SetCancelCheck, which
    // would replace the function while it executes.
    const std::function<bool()>& check = State().cancelCheck;
    return check && check();
}

void SetDecodeProgress(CDecodeProgress* progress) { State().decodeProgress = progress; }

CDecodeProgress* GetDecodeProgress() { return State().decodeProgress; }

void SetTextTransparency(bool transparent, std::uint32_t backgroundColor)
{
    State().textTransparent = transparent;
    State().textBackground = backgroundColor;
}

bool GetTextTransparency(std::uint32_t* backgroundColor)
{
    if (backgroundColor)
        *backgroundColor = State().textBackground;
    return State().textTransparent;
}

int CheckPictureSize(std::int64_t width, std::int64_t height, std::uint64_t dataSize,
                     std::uint64_t pixelsPerByte)
{
    if (width <= 0 || height <= 0)
        return Fail(kKitErrFormat);
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > kKitMaxPixels)
        return Fail(kKitErrTooLarge);
    // A generous floor keeps tiny but valid files (a few dozen bytes) readable. Data too short for
    // its picture is a file cut short or damaged, whatever the picture's size.
    const std::uint64_t budget = (dataSize + 64) * pixelsPerByte;
    // With 36 bytes and 8 pixels per byte the budget is (36 + 64) * 8 = 800 pixels: 20 x 40
    // passes, 30 x 30 fails.
    if (pixels > budget)
        return Fail(kKitErrRead);
    return kKitOk;
}

} // namespace kit
