# Run by `cmake --install` (and CPack): the man pages name where the example
# caption file is, which depends on the prefix of this install, so they are
# finished and gzipped here. -n leaves the timestamp out: same version, same bytes.
# Given: COMC_MAN_PAGES (pages with version and date filled in),
# COMC_MAN_STAGE (a scratch folder), COMC_DOCDIR and COMC_MANDIR (relative).
set(COMC_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${COMC_DOCDIR}")
foreach(page IN LISTS COMC_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${COMC_MAN_STAGE}/${name} @ONLY)
  execute_process(COMMAND gzip -9nf ${COMC_MAN_STAGE}/${name} COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL ${COMC_MAN_STAGE}/${name}.gz
    DESTINATION "${CMAKE_INSTALL_PREFIX}/${COMC_MANDIR}/man1")
endforeach()
