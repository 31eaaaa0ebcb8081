/* VELKAR.COM: one segment from the PSP, entered at 100h. The resident part
   comes first and is all that stays in memory after installation; the
   start-up code and data (every object compiled from src/startup and the
   back end's transient.o), then the 512-byte stack, follow it. */
ENTRY(velkar_entry)

SECTIONS
{
    . = 0x100;

    .resident : {
        KEEP(*(.velkar_entry))
        KEEP(*(.text.velkar_entries))
        EXCLUDE_FILE(*/startup/*.o *transient.o) *(.text .text.*)
        EXCLUDE_FILE(*/startup/*.o *transient.o) *(.rodata .rodata.*)
        EXCLUDE_FILE(*/startup/*.o *transient.o) *(.data .data.*)
        /* A .COM is not cleared when loaded: zeroed data is in the file. */
        EXCLUDE_FILE(*/startup/*.o *transient.o) *(.bss .bss.* COMMON)
    }
    velkar_resident_end = .;
    velkar_resident_paragraphs = (velkar_resident_end + 15) / 16;

    .transient : {
        KEEP(*(.velkar_transient))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.bss .bss.* COMMON)
        BYTE(0)
        . = ALIGN(16);
    }
    velkar_stack_start = .;
    velkar_stack_paragraph = velkar_stack_start / 16;
    velkar_stack_end = velkar_stack_start + 512;
    velkar_program_paragraphs = (velkar_stack_end + 15) / 16;

    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in VELKAR.COM")
    ASSERT(velkar_stack_end <= 0xFFFE, "VELKAR.COM does not fit in its segment")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}
