# pellora_build_time_program(<target>)
# A program that runs during the build (the chime generator) is a plain host program: the
# sanitizer and fuzzer instrumentation that the sanitizer and fuzz builds put on every target would
# make it need runtimes its link does not get (libFuzzer's coverage hooks need the sanitizer
# runtime that only the fuzz executables link), and would only slow the build down.
function(pellora_build_time_program target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize")
      set_property(TARGET ${target} PROPERTY ${property} ${options})
    endif()
  endforeach()
endfunction()
