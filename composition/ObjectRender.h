#pragma once

#include "imaging/Dib32.h"
#include "imaging/kit/KitPicture.h"

#include <cstdint>
#include <functional>
#include <memory>

// The geometric steps of an object's render: turning, filtered rescale, crop to the mask, flips.
namespace objrender {

// Running single-precision sums of the four bytes of a pixel.
struct PixelAccumulator {
    float sum[4];

    void Clear() { sum[0] = sum[1] = sum[2] = sum[3] = 0.0f; }
    void Add(float weight, const std::uint8_t* pixel)
    {
        for (int k = 0; k < 4; ++k)
            sum[k] = sum[k] + weight * static_cast<float>(pixel[k]);
    }
    // Each sum truncated toward zero, without clamping.
    void Store(std::uint8_t* pixel) const
    {
        for (int k = 0; k < 4; ++k)
            pixel[k] = static_cast<std::uint8_t>(static_cast<int>(sum[k]));
    }
};

// While one lives, the steps below that pass over rows (the mask brought to the original's size,
// the merge with the original, both rescale passes, the turn and rescale, the crop) call `done` on its thread after each run of kReportRows
// rows with the share of the object's render done so far (0 to 1, never going back), within the
// span last set by ReportSpan; so the bar moves while a small original is enlarged to a large
// picture. The rows come out the same whichever run takes them.
class ReportRows {
public:
    explicit ReportRows(std::function<void(double)> done);
    ~ReportRows();
    ReportRows(const ReportRows&) = delete;
    ReportRows& operator=(const ReportRows&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_state;
    State* m_previous;
};
constexpr int kReportRows = 256;

// The share of the render that the next steps on this thread cover (nothing without a ReportRows);
// the end of the span before is reported first.
void ReportSpan(double from, double to);

// The steps of an object's full-resolution render once its original is read, in their order:
// the mask brought to the original's size, the merge (with the rescale when the two go together),
// the rescale (with the turn), the crop. Tests: the hook is called on the render's thread as each
// begins; set it only while no render runs.
enum class Step { Mask, Merge, Rescale, Crop };
void SetStepHookForTesting(std::function<void(Step)> hook);
void BeginStep(Step step);

// How a rescale pass sums: through the resampler's double sums, or inline with a PixelAccumulator.
enum class Pass { Resampler, Accumulator };

// trunc(length × factor), but never below 1 (also for factors that are not finite numbers).
// Raises CMemoryException for a length beyond what a picture can have.
int ScaledLength(int length, double factor);

// Turns the input about its centre into `out` (created at the turned size, corners 0).
void Rotate(const CDib32& input, double degrees, CDib32& out);

// Two-pass tent-filter rescale of a width × height block into `out` (newWidth × newHeight):
// rows first, then columns, each pass truncating and copying when its dimension is unchanged.
void Rescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight, Pass horizontal,
             Pass vertical, CDib32& out);

// Rescales the image by (sx, sy) to (ScaledLength(width, sx), ScaledLength(height, sy)); nothing
// when that is its size already.
void RescaleInPlace(CDib32& image, double sx, double sy, Pass horizontal, Pass vertical);

// The image's alpha brought to width × height as CDib32::Resize brings it: width × height bytes in
// the image's row order. The tent resize computes each channel alone, so the alpha plane by itself
// gives the same bytes for a quarter of the work. Reports its rows within the current span.
KitBlock ResizeAlpha(const CDib32& image, int width, int height);

// The original's colours under the mask, into `image` (created width × height, every byte written):
// `pixels` holds height rows of width pixels, top-down, `step` (3 or more) bytes a pixel whose
// first three are red, green, blue; `alpha` holds width × height bytes in the image's row order.
void MergeOriginal(const std::uint8_t* pixels, int width, int height, int step, const std::uint8_t* alpha,
                   CDib32& image);

// MergeOriginal, then Rescale of the merged picture to newWidth × newHeight, with the same bytes;
// the merged picture is never made whole when the width changes (each merged row goes through the
// horizontal pass as it is made).
void MergeAndRescale(const std::uint8_t* pixels, int width, int height, int step, const std::uint8_t* alpha,
                     int newWidth, int newHeight, Pass horizontal, Pass vertical, CDib32& out);

// Rotate, then RescaleInPlace by (sx, sy), then CropToAlpha, with the same bytes and result, made
// in bands of rows: the turned picture and the half-rescaled one are never made whole (unless the
// threads' bands would take more memory than the turned picture).
bool TurnRescaleAndCrop(const CDib32& input, double degrees, double sx, double sy, Pass horizontal, Pass vertical,
                        CDib32& out);

// Crops the image to the pixels with alpha > 0 (minX .. maxX - 1, minY .. maxY - 1: the last
// column and row holding alpha are cut off). Nothing to cut when the alpha spans a single column
// or row. Frees the image and returns false when no pixel has alpha.
bool CropToAlpha(CDib32& image);

// Mirrors left to right, then top to bottom.
void Flip(CDib32& image, int horizontal, int vertical);

} // namespace objrender
