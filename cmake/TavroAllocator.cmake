# tavro_use_fast_allocator(<target>)
# Links mimalloc into an executable, so that its malloc and free (and with them
# every new and delete of the program and its libraries) take mimalloc's place of
# glibc's. JSON values, replies and records are many small allocations that live
# briefly; glibc's allocator spends a large share of their time on them.
#
# Sanitizer and fuzzing builds keep the allocator their runtime brings, which
# must see every allocation.
if(NOT TAVRO_SANITIZE AND NOT TAVRO_FUZZ)
  find_package(mimalloc 2 REQUIRED)
endif()
set(CMAKE_LINK_LIBRARY_USING_tavro_kept "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_tavro_kept_SUPPORTED TRUE)

function(tavro_use_fast_allocator target)
  if(TAVRO_SANITIZE OR TAVRO_FUZZ)
    return()
  endif()
  # Nothing names a mimalloc symbol, so the link must keep the library even when
  # the linker drops unused ones; it then comes before the C library in the
  # search order and its malloc is the one everything binds to.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:tavro_kept,mimalloc>")
endfunction()
