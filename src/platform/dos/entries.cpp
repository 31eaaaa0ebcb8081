// The copy's interrupt entry points: small 16-bit stubs that keep every
// register of the code they interrupt, run the core's decisions on a stack of
// our own with DS = ES = SS = CS, a clear direction flag and ESP's upper half
// zero, and chain to the previous handler with the jump or call each vector
// needs.
#include <cstddef>

#include "core/hooks.h"
#include "platform/dos/dos.h"

namespace platform::dos {

namespace {

// The interrupted code's stack while a stub moves to ours. Only written with
// interrupts disabled, between a stub's entry and its stack switch.
struct Scratch {
    // Taken after the stub's near call and PUSHFW, so it points at the saved flags, with the
    // return address two bytes above. With SP at 0x0100 before the call, the return address lies
    // at 0x00FE, the flags at 0x00FC, and the low word here is 0x00FC; BX is loaded with it to
    // reach both through FS. All 32 bits are kept because the interrupted code's upper half need
    // not be zero and LSSL must put it back. The copy pushed on the new stack is the one used
    // later: once the core enables interrupts, a nested stub may overwrite this field.
    std::uint32_t esp;
    // Compared with CS to choose the stack. If they differ, foreign code was interrupted: SS
    // becomes CS and ESP the top of handlerStack. If they match, the stub already stands on one of
    // the copy's stacks and stays where it is, since starting again at the top could overwrite the
    // frame of a stub it interrupted. It is pushed before ESP, so that the two lie together as the
    // six bytes LSSL loads, offset first: with the 40 bytes of registers below them, ESP is at
    // 40(%esp) and SS at 44(%esp), 46 bytes in all.
    std::uint16_t ss;
    // AX has to carry CS into the comparison and into SS, so the interrupted code's value waits
    // here meanwhile. It is put back before PUSHAL, so the frame holds the original AX, which the
    // core can read and change through the pointer it gets. That pointer is 36(%esp): 8 bytes of
    // segment registers, then EDI, ESI, EBP and ESP up to 24, where EBX lies, then EDX at 28, ECX
    // at 32 and EAX at 36. The scratch fields are reached through CS because DS still belongs to
    // the interrupted code.
    std::uint16_t ax;
} scratch;

// Activate's caller's ESP (its SS and SP go to the core's slots).
std::uint32_t activationCallerEsp;

using core::HookSlot;

// The stubs. Kept in a function so that the assembler sees the addresses of
// the copy's slots and the core's entry points as operands.
[[gnu::used, gnu::noinline]] void DefineEntries() {
    // For a return address R, the function's word is at R and whenTrue at R + 2; the stub returns
    // to R + 4, or on true to the address stored at R + 2. Timer, keyboard and idle stubs then
    // push flags, CS and velkar_activate above the interrupted code's frame: the previous handler
    // runs first, its IRET starts the activation, and the activation's IRET resumes the
    // interrupted code. Activate keeps its caller's stack in single slots, so interrupts stay off
    // from before ActivationEnded until these are read back. The offsets 24, 36, 40 and 44 depend
    // on the push order and must change with it.
    asm volatile(
        R"(
        .pushsection .text.velkar_entries,"ax",@progbits
        .code16

        # Keeps every general and segment register (40 bytes: PUSHAL's 32,
        # then DS, ES, FS and GS) and enters the copy's segment with a clear
        # direction flag, as the C++ code expects.
        .macro SAVE_REGISTERS_ENTER_COPY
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

        # Undoes SAVE_REGISTERS_ENTER_COPY.
        .macro RESTORE_REGISTERS
            popw %%gs
            popw %%fs
            popw %%es
            popw %%ds
            popal
        .endm

        # Runs one core function for a stub. The stub calls here (near) and
        # follows the call with two words: the function, and where to go on
        # when it answers true (AL not 0); otherwise the stub goes on behind
        # the two words. The core runs on the handler stack unless already on
        # one of the copy's own (SS = CS: the activation's, or a nested
        # stub's), with EAX and EDX pointing at the saved AX and BX, in which
        # the multiplex query answers. Every register and the flags come back
        # as they were, except that an interrupt flag the core turned on
        # stays on (the keyboard and timer decisions enable interrupts).
        velkar_call_core:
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
            SAVE_REGISTERS_ENTER_COPY
            # FS:BX: the caller's stack, the saved flags and then the return
            # address, which points at the stub's two words.
            movw 44(%%esp), %%fs
            movw 40(%%esp), %%bx
            movw %%fs:2(%%bx), %%si
            addw $4, %%fs:2(%%bx)
            movzwl (%%si), %%ecx
            leal 36(%%esp), %%eax
            leal 24(%%esp), %%edx
            calll *%%ecx
            # EBX and ESI are kept by the C++ code; FS is not.
            pushfw
            cli
            popw %%cx
            andw $0x0200, %%cx
            movw 44(%%esp), %%fs
            orw %%cx, %%fs:(%%bx)
            testb %%al, %%al
            jz 1f
            movw 2(%%si), %%ax
            movw %%ax, %%fs:2(%%bx)
        1:  RESTORE_REGISTERS
            # Interrupts taken from here on land below our stack pointer, so
            # nothing still needed is hit.
            lssl (%%esp), %%esp
            popfw
            ret

        # A core decision: on to whenTrue when it answers true.
        .macro CALL_CORE function, whenTrue
            call velkar_call_core
            .word \function, \whenTrue
        .endm

        # A core function without an answer.
        .macro CALL_CORE_ONLY function
            call velkar_call_core
            .word \function, .Lbehind\@
        .Lbehind\@:
        .endm

        # ScheduleActivation: the previous handler's IRET enters Activate.
        .macro SCHEDULE_ACTIVATION
            pushfw
            pushw %%cs
            pushw $velkar_activate
        .endm

        .globl velkar_timer_handler
        velkar_timer_handler:
            CALL_CORE %c[timerTick], 1f
        0:  sti
            ljmpw *%%cs:%c[previousTimer]
        1:  SCHEDULE_ACTIVATION
            jmp 0b

        .globl velkar_keyboard_handler
        velkar_keyboard_handler:
            CALL_CORE %c[keyboardInterrupt], 1f
        0:  ljmpw *%%cs:%c[previousKeyboard]
        1:  SCHEDULE_ACTIVATION
            jmp 0b

        # INT 13h: the previous handler is called as an interrupt; its flags
        # go back to the caller, whose own flags word is dropped.
        .globl velkar_disk_handler
        velkar_disk_handler:
            CALL_CORE_ONLY %c[diskBegins]
            pushfw
            lcallw *%%cs:%c[previousDisk]
            CALL_CORE_ONLY %c[diskEnds]
            lret $2

        # INT 25h and 26h: a far call without flags, so the previous handler's
        # RETF comes back here and the word it leaves is the caller's flags
        # word, which our RETF leaves too.
        .globl velkar_absolute_read_handler
        velkar_absolute_read_handler:
            CALL_CORE_ONLY %c[diskBegins]
            lcallw *%%cs:%c[previousAbsoluteRead]
            CALL_CORE_ONLY %c[diskEnds]
            lret

        .globl velkar_absolute_write_handler
        velkar_absolute_write_handler:
            CALL_CORE_ONLY %c[diskBegins]
            lcallw *%%cs:%c[previousAbsoluteWrite]
            CALL_CORE_ONLY %c[diskEnds]
            lret

        .globl velkar_idle_handler
        velkar_idle_handler:
            CALL_CORE %c[idleCall], 1f
        0:  ljmpw *%%cs:%c[previousIdle]
        1:  SCHEDULE_ACTIVATION
            jmp 0b

        # INT 2Fh: answered with IRET when the core took the query.
        .globl velkar_multiplex_handler
        velkar_multiplex_handler:
            CALL_CORE %c[multiplexCall], 1f
            ljmpw *%%cs:%c[previousMultiplex]
        1:  iret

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
            SAVE_REGISTERS_ENTER_COPY
            calll %c[activateBody]
            cli
            calll %c[activationEnded]
            RESTORE_REGISTERS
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

        # Where the scheduling variables lie, for the DOSBox tests, which
        # wake an activation without the hot key (absolute symbols only).
        .globl velkar_activation_state, velkar_saved_keyboard_vector
        .set velkar_activation_state, %c[activationState]
        .set velkar_saved_keyboard_vector, %c[savedKeyboardVector]

        # In the order of platform::Entry. Only start-up, installation and
        # removal read it: it lies after the resident part.
        .pushsection .velkar_transient,"a",@progbits
        .globl velkar_entry_table
        velkar_entry_table:
            .word velkar_timer_handler, velkar_keyboard_handler, velkar_disk_handler
            .word velkar_absolute_read_handler, velkar_absolute_write_handler
            .word velkar_idle_handler, velkar_multiplex_handler, velkar_activate
            .word velkar_ignore_break, velkar_fail_critical_error
        .popsection

        .purgem CALL_CORE
        .purgem CALL_CORE_ONLY
        .purgem SCHEDULE_ACTIVATION
        .purgem SAVE_REGISTERS_ENTER_COPY
        .purgem RESTORE_REGISTERS
        .code16gcc
        .popsection
        )"
        :
        : [scratchEsp] "i"(&scratch.esp), [scratchSs] "i"(&scratch.ss), [scratchAx] "i"(&scratch.ax),
          [handlerTop] "i"(handlerStack + HandlerStackSize),
          [callerSs] "i"(&theCopy.resident.callerStackSegment),
          [callerSp] "i"(&theCopy.resident.callerStackPointer), [callerEsp] "i"(&activationCallerEsp),
          [activationTop] "i"(theCopy.activationStack + sizeof theCopy.activationStack),
          [previousTimer] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::TimerHandler)]),
          [previousKeyboard] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::KeyboardHandler)]),
          [previousDisk] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::DiskHandler)]),
          [previousAbsoluteRead] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::AbsoluteReadHandler)]),
          [previousAbsoluteWrite] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::AbsoluteWriteHandler)]),
          [previousIdle] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::IdleHandler)]),
          [previousMultiplex] "i"(&theCopy.resident.previousHandler[HookSlot(Entry::MultiplexHandler)]),
          [activationState] "i"(&theCopy.resident.activationState),
          [savedKeyboardVector] "i"(&theCopy.resident.savedKeyboardVector),
          [timerTick] "i"(&resident::TimerTick), [keyboardInterrupt] "i"(&resident::KeyboardInterrupt),
          [idleCall] "i"(&resident::IdleCall), [diskBegins] "i"(&resident::DiskCallBegins),
          [diskEnds] "i"(&resident::DiskCallEnds), [multiplexCall] "i"(&resident::MultiplexCall),
          [activateBody] "i"(&resident::ActivateBody), [activationEnded] "i"(&resident::ActivationEnded));
}

}  // namespace

}  // namespace platform::dos

