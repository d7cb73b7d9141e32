#pragma once

#include <functional>
#include <string>

class CImageFile;

// The image browser's thumbnails, made on its loader thread: no window, no Qt.
namespace thumbnails {

// The text from the path's last "." on (".jpg"), empty without one.
std::string Extension(const std::string& path);

// Fits the picture file into boxWidth x boxHeight (both at least 1), keeping its aspect; JPEG
// files decode at a reduced scale. A file that does not load, loads empty or makes the decoder
// give up gets the grey "File Corrupted" tile of the box's size instead. `scratch` holds the
// decoded picture in between (reused from call to call); `result` receives the thumbnail. A decode
// given up through the thread's cancel check (kit::SetCancelCheck) leaves `result` empty and
// returns false: the thumbnail was abandoned, not found corrupt.
bool MakeThumbnail(const std::string& path, int boxWidth, int boxHeight, CImageFile& scratch, CImageFile& result);

// Tests: a call made on the loader thread as each thumbnail starts (none when empty).
void SetStartHook(std::function<void()> hook);

// The grey tile crossed by two lines with "File Corrupted" at its top left, or centred.
void MakeErrorTile(int width, int height, bool centredText, CImageFile& tile);

} // namespace thumbnails
