/* Links the resident part alone, from the interrupt entry points: any
   reference from it into the start-up part, which is not kept once the copy
   is resident, fails this link. */
ENTRY(velkar_activate)

SECTIONS
{
    . = 0x100;
    .resident : {
        KEEP(*(.text.velkar_entries))
        EXCLUDE_FILE(*/startup/*.o *transient.o) *(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
    }
    /DISCARD/ : {
        *(.velkar_entry) *(.velkar_transient)
        *(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
    }
}
