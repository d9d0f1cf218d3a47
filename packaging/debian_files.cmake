# Run by CPack on the staged files before it builds the Debian package: the
# manual pages compressed, the Debian changelog, the copyright file, and
# folders of mode 0755 whatever the umask of the build, as Debian's policy
# asks of a package.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_RACETRACK_DOCDIR}")
find_program(GZIP gzip REQUIRED)

# The changelog's newest entry must name the version being packaged.
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${CPACK_RACETRACK_PACKAGING_DIR}/changelog.Debian" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]*)\\) " OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "packaging/changelog.Debian: the newest entry is not version ${version}: ${first_line}")
endif()

set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_RACETRACK_PACKAGING_DIR}/copyright" "${CPACK_RACETRACK_PACKAGING_DIR}/changelog.Debian"
     DESTINATION "${docdir}" FILE_PERMISSIONS ${mode})

# gzip -9n: the best compression, and no name or time stamp in the header,
# so the same files give the same package.
file(GLOB pages "${root}/${CPACK_RACETRACK_MANDIR}/man1/*.1")
foreach(file IN LISTS pages ITEMS "${docdir}/changelog.Debian")
  execute_process(COMMAND "${GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(folder IN LISTS folders ITEMS "${CPACK_TEMPORARY_DIRECTORY}")
  if(IS_DIRECTORY "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
