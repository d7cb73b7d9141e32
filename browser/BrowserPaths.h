#pragma once

#include <string>
#include <utility>
#include <vector>

// Path rules shared by the image browser, its folder tree and its favourites. Folders are held
// with a trailing "/"; the volumes (the root folder and the mounted file systems) stand where
// another system lists drives.
namespace browserpaths {

// ASCII lower case (the browser's sort and search keys).
std::string Lower(std::string text);
// The path with a "/" appended unless it ends in one.
std::string WithSlash(const std::string& path);
// What a cell, a tree row or a favourite tab shows: the last name of the path ("pictures" for
// "/home/ann/pictures/", "a.jpg" for a file); the root shows "/".
std::string Caption(const std::string& path);
// True for the picture files the browser lists: the last 4 characters, in any case, are ".jpg",
// ".png", ".bmp", ".psd" or ".tif".
bool IsImageFile(const std::string& name);
// The folder an up entry ("<folder>/..") leads to: the parent folder with its trailing "/", or an
// empty path (the volume list) for the root. Paths not ending in "/.." come back unchanged.
std::string ResolveUp(const std::string& path);
// The root folder first, then the other mounted volumes (real devices, removable media and
// network shares) in path order, each with a trailing "/".
std::vector<std::string> ListVolumes();
// The name of a volume ("" when it has none).
std::string VolumeLabel(const std::string& root);
// Tests: the volumes ListVolumes gives, each a root (with its trailing "/") and its label, in place
// of the system's; an empty list brings the system's back.
void SetVolumesForTesting(std::vector<std::pair<std::string, std::string>> volumes);

// One 15-ms step of a list gliding back into its range after overscrolling: below the minimum
// it closes a fifth of the distance (the last 4 pixels at once), above 0 it keeps 5/7 of the
// offset (values 1 to 4 become 0).
int SettleScroll(int offset, int minimum);

} // namespace browserpaths
