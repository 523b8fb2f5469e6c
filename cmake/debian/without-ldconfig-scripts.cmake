# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS).
#
# For a package with shared libraries in /usr/lib, CPack's DEB generator
# writes a postinst and a postrm that call ldconfig. The package's trigger
# (activate-noawait ldconfig) does that already, and a postrm would make
# dpkg keep the package in its records after `dpkg -r` (for the postrm's
# purge call). So they are taken out again: the package is unpacked,
# stripped of the two scripts, and built anew with root as owner.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^libvqmanip1_")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -b "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
