# What a user installs, and the packages made from it (scripts/package.sh runs CPack):
#   Windows: one zip per architecture, everything side by side in one folder (the programs, Quarnel_Main.dll,
#            the two plug-ins, data/), with README.txt and the licence texts of the libraries linked in.
#   Linux:   a .deb and a .tar.gz: the programs, the engine library, the plug-ins and data/ in lib/quarnel, and
#            for each program a launcher in bin/ that starts it from there.
# Tests, benchmarks, generators and tools are built but not installed.
#
# Why lib/quarnel and launchers on Linux: the engine looks for a plug-in beside the program (then in its plugins/
# folder and beside the engine library), each program finds libQuarnel_Main.so through its RPATH ($ORIGIN), and
# the demo reads its textures from data/ under the working directory. Keeping the build's bin/ folder together
# serves the first two; the launcher, which changes to that folder, serves the third. The launchers find the
# folder relative to themselves, so the .tar.gz works wherever it is unpacked.

if(WIN32 AND NOT QN_HAVE_FREEIMAGE)
  message(STATUS "Packages: not offered without the image-loader plug-in (QN_FREEIMAGE_PREFIX)")
  return()
endif()

if(WIN32)
  set(QN_INSTALL_DIR .)
else()
  set(QN_INSTALL_DIR lib/quarnel)
endif()

# The DLL's import library is for linking against the engine, which no user does.
install(TARGETS Quarnel_Main qnRendererOpenGL qnImageLoaderFreeImage ${QN_DEMO_PROGRAMS}
        RUNTIME DESTINATION ${QN_INSTALL_DIR}
        LIBRARY DESTINATION ${QN_INSTALL_DIR}
        ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
if(QN_DEMO_DATA_DIR)
  install(DIRECTORY ${QN_DEMO_DATA_DIR} DESTINATION ${QN_INSTALL_DIR})
endif()

if(WIN32)
  # README.txt, with the table of the seven programs made from their configurations, and Windows line ends
  # (NEWLINE_STYLE converts the template's; the rows put in bring their own).
  set(_qn_rows "")
  foreach(configuration IN LISTS QN_DEMO_CONFIGURATIONS)
    list(GET configuration 0 name)
    list(GET configuration 1 subdivisions)
    list(GET configuration 2 instances)
    set(program "${name}.exe                          ")
    string(SUBSTRING "${program}" 0 26 program)
    set(subdivisions "${subdivisions}                            ")
    string(SUBSTRING "${subdivisions}" 0 28 subdivisions)
    list(APPEND _qn_rows "  ${program}${subdivisions}${instances}")
  endforeach()
  list(JOIN _qn_rows "\r\n" QN_README_PROGRAMS)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

  # Licence texts of what the programs carry inside: FreeImage and its codecs and libsquish (static, from the
  # prefix that scripts/windows/build-freeimage.sh made from Debian's source packages, whose sources it keeps
  # beside the prefix), zlib (Debian's MinGW-w64 package), and the MinGW-w64 runtime with winpthreads and GCC's
  # C++ and support libraries (linked statically; GCC's part under the GCC Runtime Library Exception). Each is
  # the package's Debian copyright file: who holds the copyright, under which terms.
  get_filename_component(_qn_sources ${QN_FREEIMAGE_PREFIX}/../src ABSOLUTE)
  file(STRINGS ${QN_FREEIMAGE_PREFIX}/versions.txt _qn_versions)
  set(_qn_licenses "")
  foreach(entry FreeImage=freeimage libjpeg-turbo=libjpeg-turbo libpng=libpng1.6 libtiff=tiff libsquish=libsquish)
    string(REPLACE "=" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 package)
    set(version "")
    foreach(line IN LISTS _qn_versions)
      if(line MATCHES "^${package} ([^ ]+)")
        set(version ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(APPEND _qn_licenses "${name}=${_qn_sources}/${package}_${version}/debian/copyright")
  endforeach()
  string(REPLACE "_" "-" _qn_debian_arch ${QN_MINGW_ARCH})
  list(APPEND _qn_licenses
    "zlib=/usr/share/doc/libz-mingw-w64-dev/copyright"
    "mingw-w64-runtime=/usr/share/doc/mingw-w64-${_qn_debian_arch}-dev/copyright"
    "gcc-runtime=/usr/share/doc/g++-mingw-w64-${_qn_debian_arch}-posix/copyright")
  foreach(entry IN LISTS _qn_licenses)
    string(REPLACE "=" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 path)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "Licence text of ${name} not found at ${path} (scripts/windows/build-freeimage.sh "
                          "unpacks the source packages; the others come with Debian's MinGW-w64 packages)")
    endif()
    install(FILES ${path} DESTINATION licenses RENAME ${name}.txt)
  endforeach()
else()
  foreach(program IN LISTS QN_DEMO_PROGRAMS)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/launcher.sh.in ${CMAKE_BINARY_DIR}/launchers/${program} @ONLY)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${program} DESTINATION bin)
  endforeach()
endif()

# --- CPack ---------------------------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR "Quarnel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quarnel instancing demo: a ring of 10,000 spheres drawn six ways with OpenGL")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quarnel-${PROJECT_VERSION}-windows-${QN_MINGW_ARCH})
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME quarnel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quarnel developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "The seven configurations of the instancing demo (instancing_demo, instancing_demo_c2 .. c7), "
         "the Quarnel engine library and its OpenGL renderer and FreeImage image-loader plug-ins.")
  # The libraries the programs and plug-ins link, as dpkg-shlibdeps finds them; libQuarnel_Main.so is the
  # package's own. The fonts are opened through fontconfig at run time, which no link shows.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
endif()
include(CPack)
