# Warning flags for the project's own targets.
function(corvanite_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity)
    # A unity unit includes the sources, so file-local types look like header ones.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(CORVANITE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
