# JBIG-KIT ships neither a CMake package nor a pkg-config file on Debian.
find_path(JBIG_INCLUDE_DIR jbig.h REQUIRED)
find_library(JBIG_LIBRARY jbig REQUIRED)
add_library(jbig::jbig UNKNOWN IMPORTED)
set_target_properties(jbig::jbig PROPERTIES
  IMPORTED_LOCATION "${JBIG_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${JBIG_INCLUDE_DIR}")
