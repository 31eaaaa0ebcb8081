// The copy's interrupt entry points: small 16-bit stubs that keep every
// register of the code they interrupt, run the core's decisions on a stack of
// our own with DS = ES = SS = CS, a clear direction flag and ESP's upper half
// zero, and chain to the previous handler with the jump or call each vector
// needs.
#include <cstddef>

#include "platform/dos/dos.h"
#include "resident/state.h"

namespace platform::dos {

namespace {

// The interrupted code's stack while a stub moves to ours. Only written with
// interrupts disabled, between a stub's entry and its stack switch.
struct Scratch {
    std::uint32_t esp;
    std::uint16_t ss;
    std::uint16_t ax;
} scratch;

// Activate's caller's ESP (its SS and SP go to the core's slots).
std::uint32_t activationCallerEsp;

using resident::Hook;

// The stubs. Kept in a function so that the assembler sees the addresses of
// the copy's slots and the core's entry points as operands.
[[gnu::used, gnu::noinline]] void DefineEntries() {
    asm volatile(
        R"(
        .pushsection .text.velkar_entries,"ax",@progbits
        .code16

        # Enters the core from an interrupt: saves the flags on the caller's
        # stack, switches to the handler stack unless already on one of the
        # copy's own (SS = CS: the activation's, or a nested stub's), and
        # saves the caller's SS:ESP and every register there.
        .macro ENTER_CORE
            pushfw
            cli
            movl %%esp, %%cs:%c[scratchEsp]
            movw %%ss, %%cs:%c[scratchSs]
            movw %%ax, %%cs:%c[scratchAx]
            movw %%cs, %%ax
            cmpw %%ax, %%cs:%c[scratchSs]
            je 8f
            movw %%ax, %%ss
            movl $%c[handlerTop], %%esp
            jmp 9f
        8:  movzwl %%sp, %%esp
        9:  movw %%cs:%c[scratchAx], %%ax
            pushw %%cs:%c[scratchSs]
            pushl %%cs:%c[scratchEsp]
            pushal
            pushw %%ds
            pushw %%es
            pushw %%fs
            pushw %%gs
            movw %%cs, %%ax
            movw %%ax, %%ds
            movw %%ax, %%es
            cld
        .endm

        # Back to the caller's stack and registers. Interrupts taken here
        # land below our stack pointer, so nothing still needed is hit.
        .macro LEAVE_CORE
            popw %%gs
            popw %%fs
            popw %%es
            popw %%ds
            popal
            lssl (%%esp), %%esp
            popfw
        .endm

        # Hands the interrupt flag the core left on to the caller's saved
        # flags (the keyboard handler enables interrupts once it has looked).
        .macro PASS_INTERRUPT_FLAG
            pushfw
            popw %%cx
            andw $0x0200, %%cx
            movw 44(%%esp), %%fs
            movw 40(%%esp), %%bx
            andw $0xFDFF, %%fs:(%%bx)
            orw %%cx, %%fs:(%%bx)
        .endm

        # ScheduleActivation: the previous handler's IRET enters Activate.
        .macro SCHEDULE_ACTIVATION
            pushfw
            pushw %%cs
            pushw $velkar_activate
        .endm

        .globl velkar_timer_handler
        velkar_timer_handler:
            ENTER_CORE
            calll %c[timerTick]
            testb %%al, %%al
            jnz 1f
            LEAVE_CORE
            sti
            ljmpw *%%cs:%c[previousTimer]
        1:  LEAVE_CORE
            SCHEDULE_ACTIVATION
            sti
            ljmpw *%%cs:%c[previousTimer]

        .globl velkar_keyboard_handler
        velkar_keyboard_handler:
            ENTER_CORE
            calll %c[keyboardInterrupt]
            PASS_INTERRUPT_FLAG
            testb %%al, %%al
            jnz 1f
            LEAVE_CORE
            ljmpw *%%cs:%c[previousKeyboard]
        1:  LEAVE_CORE
            SCHEDULE_ACTIVATION
            ljmpw *%%cs:%c[previousKeyboard]

        # INT 13h: the previous handler is called as an interrupt; its flags
        # go back to the caller, whose own flags word is dropped.
        .globl velkar_disk_handler
        velkar_disk_handler:
            ENTER_CORE
            calll %c[diskBegins]
            LEAVE_CORE
            pushfw
            lcallw *%%cs:%c[previousDisk]
            ENTER_CORE
            calll %c[diskEnds]
            LEAVE_CORE
            lret $2

        # INT 25h and 26h: a far call without flags, so the previous handler's
        # RETF comes back here and the word it leaves is the caller's flags
        # word, which our RETF leaves too.
        .globl velkar_absolute_read_handler
        velkar_absolute_read_handler:
            ENTER_CORE
            calll %c[diskBegins]
            LEAVE_CORE
            lcallw *%%cs:%c[previousAbsoluteRead]
            ENTER_CORE
            calll %c[diskEnds]
            LEAVE_CORE
            lret

        .globl velkar_absolute_write_handler
        velkar_absolute_write_handler:
            ENTER_CORE
            calll %c[diskBegins]
            LEAVE_CORE
            lcallw *%%cs:%c[previousAbsoluteWrite]
            ENTER_CORE
            calll %c[diskEnds]
            LEAVE_CORE
            lret

        .globl velkar_idle_handler
        velkar_idle_handler:
            ENTER_CORE
            calll %c[idleCall]
            testb %%al, %%al
            jnz 1f
            LEAVE_CORE
            ljmpw *%%cs:%c[previousIdle]
        1:  LEAVE_CORE
            SCHEDULE_ACTIVATION
            ljmpw *%%cs:%c[previousIdle]

        # INT 2Fh: the core gets the saved AX and BX to answer in.
        .globl velkar_multiplex_handler
        velkar_multiplex_handler:
            ENTER_CORE
            leal 36(%%esp), %%eax
            leal 24(%%esp), %%edx
            calll %c[multiplexCall]
            testb %%al, %%al
            jnz 1f
            LEAVE_CORE
            ljmpw *%%cs:%c[previousMultiplex]
        1:  LEAVE_CORE
            iret

        # Activate, entered as an interrupt: runs the activation on the
        # ActivationStack and returns with IRET. The state goes back to idle
        # with interrupts disabled until that IRET.
        .globl velkar_activate
        velkar_activate:
            cli
            movw %%ss, %%cs:%c[callerSs]
            movw %%sp, %%cs:%c[callerSp]
            movl %%esp, %%cs:%c[callerEsp]
            pushw %%cs
            popw %%ss
            movl $%c[activationTop], %%esp
            sti
            pushal
            pushw %%ds
            pushw %%es
            pushw %%fs
            pushw %%gs
            movw %%cs, %%ax
            movw %%ax, %%ds
            movw %%ax, %%es
            cld
            calll %c[activateBody]
            cli
            calll %c[activationEnded]
            popw %%gs
            popw %%fs
            popw %%es
            popw %%ds
            popal
            movw %%cs:%c[callerSs], %%ss
            movl %%cs:%c[callerEsp], %%esp
            iret

        # INT 23h during an activation: Ctrl-Break is ignored.
        .globl velkar_ignore_break
        velkar_ignore_break:
            iret

        # INT 24h during an activation: fail the DOS call.
        .globl velkar_fail_critical_error
        velkar_fail_critical_error:
            movb $3, %%al
            iret

        # In the order of platform::Entry.
        .globl velkar_entry_table
        velkar_entry_table:
            .word velkar_timer_handler, velkar_keyboard_handler, velkar_disk_handler
            .word velkar_absolute_read_handler, velkar_absolute_write_handler
            .word velkar_idle_handler, velkar_multiplex_handler, velkar_activate
            .word velkar_ignore_break, velkar_fail_critical_error

        .purgem ENTER_CORE
        .purgem LEAVE_CORE
        .purgem PASS_INTERRUPT_FLAG
        .purgem SCHEDULE_ACTIVATION
        .code16gcc
        .popsection
        )"
        :
        : [scratchEsp] "i"(&scratch.esp), [scratchSs] "i"(&scratch.ss), [scratchAx] "i"(&scratch.ax),
          [handlerTop] "i"(handlerStack + HandlerStackSize),
          [callerSs] "i"(&theCopy.resident.callerStackSegment),
          [callerSp] "i"(&theCopy.resident.callerStackPointer), [callerEsp] "i"(&activationCallerEsp),
          [activationTop] "i"(theCopy.activationStack + sizeof theCopy.activationStack),
          [previousTimer] "i"(&theCopy.resident.previousHandler[resident::HookTimer]),
          [previousKeyboard] "i"(&theCopy.resident.previousHandler[resident::HookKeyboard]),
          [previousDisk] "i"(&theCopy.resident.previousHandler[resident::HookDisk]),
          [previousAbsoluteRead] "i"(&theCopy.resident.previousHandler[resident::HookAbsoluteRead]),
          [previousAbsoluteWrite] "i"(&theCopy.resident.previousHandler[resident::HookAbsoluteWrite]),
          [previousIdle] "i"(&theCopy.resident.previousHandler[resident::HookIdle]),
          [previousMultiplex] "i"(&theCopy.resident.previousHandler[resident::HookMultiplex]),
          [timerTick] "i"(&core::TimerTick), [keyboardInterrupt] "i"(&core::KeyboardInterrupt),
          [idleCall] "i"(&core::IdleCall), [diskBegins] "i"(&core::DiskCallBegins),
          [diskEnds] "i"(&core::DiskCallEnds), [multiplexCall] "i"(&core::MultiplexCall),
          [activateBody] "i"(&core::ActivateBody), [activationEnded] "i"(&core::ActivationEnded));
}

}  // namespace

}  // namespace platform::dos

extern "C" const std::uint16_t velkar_entry_table[];

namespace platform {

std::uint16_t EntryOffset(Entry entry) { return velkar_entry_table[static_cast<std::uint8_t>(entry)]; }

}  // namespace platform
