// HOOK9: stays resident with an INT 9 handler that only passes the interrupt
// on, as another resident program installed later would.
#include "resident.h"

extern "C" helper::Far hook9Previous;
helper::Far hook9Previous;

asm(R"(
    .pushsection .text.hook9,"ax",@progbits
    .code16
    .globl hook9_handler
    hook9_handler:
        ljmpw *%cs:hook9Previous
    .code16gcc
    .popsection
)");
extern "C" char hook9_handler[];

void helper::HelperMain() {
    hook9Previous = GetVector(9);
    SetVector(9, Offset(hook9_handler));
    StayResident();
}
