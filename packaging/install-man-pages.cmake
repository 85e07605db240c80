# Run by `cmake --install` (and CPack): the man pages name where the example
# caption file is, which depends on the prefix of this install, so they are
# finished and gzipped here. -n leaves the timestamp out: same version, same bytes.
# Given: COMC_MAN_PAGES (pages with version and date filled in),
# COMC_MAN_STAGE (a scratch folder), COMC_DOCDIR and COMC_MANDIR (relative).
set(COMC_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${COMC_DOCDIR}")
# A folder of this install's own: cpack and cmake --install may run at once.
string(RANDOM LENGTH 12 stage)
set(stage ${COMC_MAN_STAGE}/${stage})
foreach(page IN LISTS COMC_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${stage}/${name} @ONLY)
  execute_process(COMMAND gzip -9n ${stage}/${name} COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL ${stage}/${name}.gz DESTINATION "${CMAKE_INSTALL_PREFIX}/${COMC_MANDIR}/man1")
endforeach()
file(REMOVE_RECURSE ${stage})
