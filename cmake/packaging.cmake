# Debian packages, built with CPack from any build tree:
#   cpack --config <build>/CPackConfig.cmake -B <dir>
#
#   vantor          the console, vantorctl and the gateway simulator, with
#                   their resource file, manual pages, desktop entry, icon
#                   and AppStream data; the bridge's systemd unit
#                   vantor-bridge@.service and an example of its
#                   configuration                    (component console)
#   libvqmanip1     libVQManip.so.1 and libvqrte.so.1 in the multiarch
#                   library folder, the engine's back-end modules in vqrte/
#                   beside them                      (component runtime)
#   libvqmanip-dev  headers, link names, pkg-config file and CMake package
#                                                    (component development)
#
# The test interface rte_test.h (component testing) goes into none of them:
# the development package holds the production headers only.
#
# The programs find the libraries through their run path ($ORIGIN/../lib/...),
# which holds in /usr as in any other prefix. Dependencies on other packages
# come from dpkg-shlibdeps, that is from the libraries the binaries load.

set(VQ_DEB_MAINTAINER "Vantor developer <dev@vantor.example>")
set(VQ_DEB_REVISION 1)
set(VQ_DEB_VERSION "${PROJECT_VERSION}-${VQ_DEB_REVISION}")

# Each package carries its copyright and its compressed changelog, only in
# the package: a plain install gets no Debian documents.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(vq_debian_documents pkg component)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/debian/${pkg})
  set(PACKAGE ${pkg})
  set(VERSION ${VQ_DEB_VERSION})
  set(MAINTAINER ${VQ_DEB_MAINTAINER})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog.in ${dir}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${dir}/changelog.Debian.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${dir}/changelog.Debian
    DEPENDS ${dir}/changelog.Debian VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VQ_DEB_CHANGELOGS ${dir}/changelog.Debian.gz)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/copyright ${dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
vq_debian_documents(vantor console)
vq_debian_documents(libvqmanip1 runtime)
vq_debian_documents(libvqmanip-dev development)
get_property(VQ_DEB_CHANGELOGS GLOBAL PROPERTY VQ_DEB_CHANGELOGS)
add_custom_target(debian_changelogs ALL DEPENDS ${VQ_DEB_CHANGELOGS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR "Vantor developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL console runtime development)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VQ_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VQ_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs load the libraries of the runtime package: dpkg-shlibdeps,
# run in each package's staging directory, finds them in the runtime one's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../runtime/usr/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Inter-package dependencies follow the components' own.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME vantor)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_CONSOLE_DEPENDS runtime)
# Not a library, so no dependency: the desktop back end draws Korean text
# in this font.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS fonts-nanum)
# vantorctl bridge and the mqtt:// ports need a broker, on this machine or
# another, and the client library libmosquitto1, which the programs open at
# the first use of a broker (so dpkg-shlibdeps cannot see it).
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS libmosquitto1)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SUGGESTS mosquitto)
# A running systemd reads the bridge's unit again after an upgrade.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/vantor/postinst)
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION
  "operator console of a field of wireless nodes on a serial gateway
The console shows the 200 nodes that a gateway reaches over a serial line,
each as a picture of its last reported state, and sends marked nodes on or
off commands. vantorctl gives the same commands from scripts, cron jobs and
services, and logs the line; gatewaysim simulates a gateway on a
pseudo-terminal for trying both without hardware.
.
vantorctl bridge publishes a gateway's node states on an MQTT broker and
takes commands from it, as a systemd service (vantor-bridge@NAME), so that
consoles, scripts and dashboards anywhere on the site reach every gateway
through the broker.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvqmanip1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# For mqtt:// ports, opened when one is.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS libmosquitto1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/without-ldconfig-scripts.cmake)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "VQManip utility library and its run-time engine
VQManip offers integer lists, INI-bound settings, control positions,
date-time records, string and text-file utilities, a word-list parser,
sorting, interpolation and file helpers behind a C interface. The run-time
engine vqrte loads panels from resource files and runs the event loop,
popups, timers and serial ports, with a desktop and a headless back end.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvqmanip-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "VQManip utility library and its run-time engine - development files
The headers of VQManip and of its run-time engine, the link names of both
libraries, a pkg-config file (VQManip) and a CMake package
(find_package(VQManip), target VQManip::VQManip).")

include(CPack)
