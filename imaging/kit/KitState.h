#pragma once

#include <cstdint>
#include <functional>

class CDecodeProgress;

// Per-thread settings and the last error of the imaging kit. The thumbnail loader reads files on
// its own thread, so none of these are shared between threads.
namespace kit {

// The last error of a kit call on this thread (a KitError; 0 = none).
int GetLastError();
void SetLastError(int error);
// Sets the last error and returns it: `return Fail(kKitErrFormat);`.
int Fail(int error);

// JPEG reads decode at numerator / denominator of the full size (1/1, 1/2, 1/4 or 1/8).
void SetJpegDctScale(int numerator, int denominator);
void GetJpegDctScale(int& numerator, int& denominator);

// Long decodes ask this thread's cancel check between their steps and give up with
// kKitErrCancelled when it says so (the thumbnail loader passes its stop flag). An empty check,
// the default, never cancels.
void SetCancelCheck(std::function<bool()> check);
bool CancelRequested();

// Decodes on this thread count the rows they have done on this counter (none by default). The
// caller keeps it alive while it is set.
void SetDecodeProgress(CDecodeProgress* progress);
CDecodeProgress* GetDecodeProgress();

// Text drawing: when transparent (the default) only the glyphs are drawn, otherwise the text's
// line box is first filled with the background colour.
void SetTextTransparency(bool transparent, std::uint32_t backgroundColor = 0xFFFFFF);
bool GetTextTransparency(std::uint32_t* backgroundColor = nullptr);

// Checks a picture size from a file header before anything is allocated: positive sides, at most
// kKitMaxPixels (else kKitErrTooLarge), and no more pixels than `pixelsPerByte` times the data's
// length, the most a codec can compress (else kKitErrRead: the data ends long before the picture
// would). Returns kKitOk or the error, also set as last error; kKitErrFormat for a side below 1.
int CheckPictureSize(std::int64_t width, std::int64_t height, std::uint64_t dataSize,
                     std::uint64_t pixelsPerByte);

} // namespace kit
