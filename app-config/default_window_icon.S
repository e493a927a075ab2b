/* The default window icon (a PNG), compiled into the program. */
  .section .rodata
  .global tavro_default_window_icon
  .global tavro_default_window_icon_end
tavro_default_window_icon:
  .incbin TAVRO_DEFAULT_WINDOW_ICON
tavro_default_window_icon_end:
  .section .note.GNU-stack,"",@progbits
