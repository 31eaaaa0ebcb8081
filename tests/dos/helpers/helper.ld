/* A DOS test helper as a .COM: entry at 100h, then code and data, zeroed
   data included in the file. Resident helpers keep everything up to
   helper_end. */
ENTRY(helper_entry)
SECTIONS
{
    . = 0x100;
    .com : {
        KEEP(*(.helper_entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.bss .bss.* COMMON)
        BYTE(0)
    }
    helper_end = .;
    helper_paragraphs = (helper_end + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
