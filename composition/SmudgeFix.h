#pragma once

// A blend-depth fix of an object: how the blend's spill outside its mask is pulled back toward
// the picture under it (kept in the object and the project file by its value).
enum class SmudgeFix : int { Off = 0, HardSmudge = 1, SofterSmudge = 2, SoftSmudge = 3, HardMask = 4, Halo = 5 };
