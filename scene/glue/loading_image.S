// loading_image.S -- the boot picture tools/bootpic made at build time: its colour indices
// (writable: they are rearranged into tiles in place at start-up) and its palette.
        .data
        .balign 32
        .globl loading_image
        .globl loading_palette
loading_image:
        .incbin DF_BOOTPIC_BIN, 0, 65536
loading_palette:
        .incbin DF_BOOTPIC_BIN, 65536, 512
        .section .note.GNU-stack,"",@progbits
