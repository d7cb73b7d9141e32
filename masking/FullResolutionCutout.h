#pragma once

class CDib32;
class CSourceWorkspace;

namespace maskops {

// The current object at the size of its linked file: the colours read again from the file, the
// mask scaled up from the working source. Without a linked file, a copy of the working source
// with its mask. Nothing (the output untouched) without a current object, when it is neither the
// knock-out object nor listed, or when the linked file cannot be read.
void GetFullResolutionCutout(CSourceWorkspace& workspace, CDib32& out);

} // namespace maskops
