# Warnings are errors on every compiler we build with.
function(ploverdane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
endfunction()
