# Compile and link options of the sanitizer builds, chosen by RUVO_SANITIZE.
#
# A sanitizer build exists to run the tests, so it is compiled for a short build rather than for
# speed: -O1 (the level the sanitizers are meant for, and about half the compile time of -O2
# under their instrumentation) with line tables only (-g1), which is all a report needs for its
# files, lines and function names. These options come after the build type's own -O2 -g and so
# take their place.
string(TOLOWER "${RUVO_SANITIZE}" _ruvo_sanitize)
if(_ruvo_sanitize STREQUAL "thread")
  set(RUVO_SANITIZER_FLAGS -fsanitize=thread)
elseif(_ruvo_sanitize MATCHES "^(on|yes|true|y|1|address)$")
  set(RUVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(NOT RUVO_SANITIZE)
  set(RUVO_SANITIZER_FLAGS)
else()
  message(FATAL_ERROR "RUVO_SANITIZE must be OFF, ON, address or thread, not \"${RUVO_SANITIZE}\"")
endif()

if(RUVO_SANITIZER_FLAGS)
  add_compile_options(${RUVO_SANITIZER_FLAGS} -fno-omit-frame-pointer -O1 -g1)
  add_link_options(${RUVO_SANITIZER_FLAGS})
endif()
unset(_ruvo_sanitize)
