// osfont_rom.S -- the ROM font image that tools/romfont rasterised at build time.
        .section .rodata
        .balign 32
        .globl os_font_rom_begin
        .globl os_font_rom_end
os_font_rom_begin:
        .incbin DF_ROMFONT_BIN
os_font_rom_end:
        .section .note.GNU-stack,"",@progbits
