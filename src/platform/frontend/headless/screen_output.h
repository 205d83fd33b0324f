// What the headless front end writes: the text screen and its attributes.
// (The graphics frame as a PNG is platform/frontend/png.)
#pragma once

#include <string>

#include "platform/machine/machine.h"

namespace pc {

// 25 rows of the text screen as UTF-8 without trailing blanks, then
// "-- mode=<mode> cursor=<column>,<row>" (column and row from 1); every line
// ends with '\n'.
std::string DumpText(const Machine& machine);

// 25 rows of 80 attribute bytes, two lower-case hex digits a cell: the high
// digit is the background (and blink bit), the low one the foreground.
std::string ColoursText(const Machine& machine);

}  // namespace pc
