# The serial console in the loader archive.
list(APPEND LOADER_SOURCES
  ${REPO}/console/console.cpp
  ${REPO}/console/format_number.cpp
  ${REPO}/console/lp_print.cpp
)
