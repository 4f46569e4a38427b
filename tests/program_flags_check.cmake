# The built program answers --help and --version without a window system, every flag --help
# lists is told in the manual page, and output that cannot be written fails the run.
#   cmake -DPROGRAM=<vovaredu> -DVERSION=<x.y.z> -DMANPAGE=<vovaredu.1.in> -P program_flags_check.cmake

# No display at all: a program that opened a window here would abort.
set(no_display env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

function(run_program)
  execute_process(COMMAND ${no_display} ${PROGRAM} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "vovaredu ${ARGN}: status ${status}, errors: ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run_program(--version)
if(NOT out STREQUAL "vovaredu ${VERSION}\n")
  message(FATAL_ERROR "--version printed '${out}', not 'vovaredu ${VERSION}'")
endif()

run_program(--help)
if(NOT out MATCHES "^Usage: vovaredu ")
  message(FATAL_ERROR "--help printed no usage:\n${out}")
endif()
set(help "${out}")
run_program(COM3 -h 9600)
if(NOT out STREQUAL help)
  message(FATAL_ERROR "-h among overrides printed something else than --help")
endif()

# Each flag --help names, written in the manual page's roff ("\-\-user\-folder").
file(READ ${MANPAGE} manual)
string(REGEX MATCHALL "[ \n]--[a-z][a-z-]*" flags "${help}")
list(TRANSFORM flags STRIP)
list(REMOVE_DUPLICATES flags)
if(flags STREQUAL "")
  message(FATAL_ERROR "--help lists no flag")
endif()
foreach(flag IN LISTS flags)
  string(REPLACE "-" "\\-" roff "${flag}")
  string(FIND "${manual}" "${roff}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${flag} is listed by --help but not told in the manual page")
  endif()
endforeach()

# A mistyped flag is told and opens no window.
execute_process(COMMAND ${no_display} ${PROGRAM} --list-port
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err STREQUAL "unknown option --list-port; see --help\n")
  message(FATAL_ERROR "--list-port: status ${status}, told '${err}'")
endif()

# With no display the window cannot open: one line says so, status 1, no abort.
execute_process(COMMAND ${no_display} ${PROGRAM} COM1 9600
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines line_count)
if(NOT status EQUAL 1 OR NOT err MATCHES "^vovaredu cannot open its window: no display"
   OR NOT line_count EQUAL 1)
  message(FATAL_ERROR "started with no display: status ${status}, told '${err}'")
endif()

foreach(flag --help --version)
  execute_process(COMMAND ${no_display} ${PROGRAM} ${flag} OUTPUT_FILE /dev/full
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR err STREQUAL "")
    message(FATAL_ERROR "${flag} into a full disk: status ${status}, no error told")
  endif()
endforeach()
