# Warning flags for the project's own targets.
function(corvanite_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVANITE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
