# Run by `cmake --install` (and CPack): what names a path of this install is
# finished here, since the prefix is known only now (CPack installs under /usr
# whatever the build was configured with). The man pages name where the
# example caption file and the documentation are, and are gzipped (-n: no
# timestamp, so same version, same bytes); the systemd units name the daemon.
# Given: COMC_MAN_PAGES and COMC_UNITS (files with version and date filled
# in), COMC_STAGE (a scratch folder), COMC_DOCDIR, COMC_MANDIR and
# COMC_BINDIR (relative).
set(COMC_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${COMC_DOCDIR}")
set(COMCD_PATH "${CMAKE_INSTALL_PREFIX}/${COMC_BINDIR}/comcd")
# Under the prefix's lib/, where systemd looks for a /usr install.
set(COMC_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
# A folder of this install's own: cpack and cmake --install may run at once.
string(RANDOM LENGTH 12 stage)
set(stage ${COMC_STAGE}/${stage})
foreach(page IN LISTS COMC_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${stage}/${name} @ONLY)
  execute_process(COMMAND gzip -9n ${stage}/${name} COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL ${stage}/${name}.gz DESTINATION "${CMAKE_INSTALL_PREFIX}/${COMC_MANDIR}/man1")
endforeach()
foreach(unit IN LISTS COMC_UNITS)
  get_filename_component(name ${unit} NAME_WLE)
  configure_file(${unit} ${stage}/${name} @ONLY)
  file(INSTALL ${stage}/${name} DESTINATION "${COMC_UNIT_DIR}")
endforeach()
file(REMOVE_RECURSE ${stage})
