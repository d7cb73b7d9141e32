#pragma once

// Makes the faces the program names ("Tahoma", "MS Sans Serif", "Marlett") available to Qt from
// the free copies installed under /usr/share/wine/fonts, and maps missing faces to a sans face.
// Safe to call more than once; returns how many font files were registered by this call.
int RegisterProgramFonts();
