# How Orvane is installed and packaged. The shell's folder /usr/lib/orvane holds the program
# and extra/ (the recorder, a link to the system's Node.js and the back-end server); the shell finds
# that folder through /proc/self/exe, so /usr/bin/orvane can be a plain link to it. The desktop
# gets the hicolor icons, the .desktop file and the AppStream metadata; /usr/share the manual page,
# the copyright file and the changelog Debian asks of every package. `cpack` makes the .deb.
# Included from the top-level CMakeLists.txt once the orvane and tallyrec targets exist.
set(ORVANE_SYSTEM_NODE /usr/bin/node CACHE FILEPATH "The system's Node.js that extra/node points to")
set(ORVANE_BACKEND_DIR ${CMAKE_SOURCE_DIR}/backend)
set(orvane_package_prefix /usr)
set(orvane_home lib/orvane)
set(orvane_installed_home ${orvane_package_prefix}/${orvane_home})
# Who makes the package and where the product lives, as the package, its copyright file, its
# changelog and the AppStream metadata name them.
set(orvane_maintainer "Orvane developers <dev@orvane.app>")
set(orvane_homepage "https://orvane.app/")
set(orvane_developer "Orvane developers")
set(orvane_license LicenseRef-proprietary)
# The release's date, as the AppStream metadata and the manual page give it.
set(orvane_release_date 2026-12-16)

# The desktop files are named after the application identifier, the name the shell's windows
# carry, so that the desktop matches them to the menu entry. It, the package's name and its
# one-line description are read from the application context, whose version must be the project's.
set(orvane_context_header ${CMAKE_SOURCE_DIR}/shell/src/config.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orvane_context_header})
function(orvane_context_constant name out)
  file(STRINGS ${orvane_context_header} line ENCODING UTF-8 REGEX "${name} = \"[^\"]*\";")
  if(NOT line MATCHES "${name} = \"([^\"]*)\"")
    message(FATAL_ERROR "${orvane_context_header} defines no text constant ${name}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
orvane_context_constant(IDENTIFIER ORVANE_APP_ID)
orvane_context_constant(PACKAGE_NAME orvane_package_name)
orvane_context_constant(PACKAGE_DESCRIPTION orvane_description)
orvane_context_constant(VERSION orvane_version)
if(NOT orvane_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the application context says version ${orvane_version}, the project ${PROJECT_VERSION}")
endif()
# The changelog's newest entry must be this release.
set(orvane_changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orvane_changelog})
file(STRINGS ${orvane_changelog} orvane_newest_entry LIMIT_COUNT 1)
if(NOT orvane_newest_entry MATCHES "^${orvane_package_name} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${orvane_changelog} does not begin with an entry for ${PROJECT_VERSION}")
endif()

# A symbolic link at <prefix>/<link> to `target` (an absolute path, or one under the prefix),
# written relative to the link's folder: Debian wants links inside /usr relative, and cpack then
# does not count the build machine's file into the package's size.
function(orvane_install_link link target)
  install(CODE "
    set(target \"${target}\")
    if(NOT IS_ABSOLUTE \"\${target}\")
      set(target \"\${CMAKE_INSTALL_PREFIX}/\${target}\")
    endif()
    get_filename_component(folder \"\${CMAKE_INSTALL_PREFIX}/${link}\" DIRECTORY)
    file(RELATIVE_PATH relative \"\${folder}\" \"\${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
    message(STATUS \"Installing link: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link} -> \${relative}\")
    file(CREATE_LINK \"\${relative}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\" SYMBOLIC)")
endfunction()

install(TARGETS orvane RUNTIME DESTINATION ${orvane_home})
install(TARGETS tallyrec RUNTIME DESTINATION ${orvane_home}/extra)
orvane_install_link(${orvane_home}/extra/node ${ORVANE_SYSTEM_NODE})
orvane_install_link(bin/orvane ${orvane_home}/orvane)

# The back-end server as the build lays it out in dist/extra/backend (its files without tests,
# installed modules, npm manifests or build files), never with a developer's .env.local (it holds
# a secret key).
get_directory_property(orvane_dist_dir DIRECTORY ${CMAKE_SOURCE_DIR}/shell DEFINITION ORVANE_DIST_DIR)
if(EXISTS ${ORVANE_BACKEND_DIR})
  install(DIRECTORY ${orvane_dist_dir}/extra/backend/ DESTINATION ${orvane_home}/extra/backend
    PATTERN .env.local EXCLUDE)
else()
  message(WARNING "${ORVANE_BACKEND_DIR} does not exist: the package will lack the back-end server")
endif()

get_directory_property(orvane_icon_theme_dir DIRECTORY ${CMAKE_SOURCE_DIR}/shell
  DEFINITION ORVANE_ICON_THEME_DIR)
install(DIRECTORY ${orvane_icon_theme_dir}/ DESTINATION share/icons/hicolor)
foreach(kind desktop metainfo.xml)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/orvane.${kind}.in
    ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.${kind} @ONLY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The manual page and the changelog, compressed as Debian wants them (best compression, no name
# or time stamp in the gzip header), and the machine-readable copyright file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvane.1.in ${CMAKE_BINARY_DIR}/packaging/orvane.1 @ONLY)
set(orvane_package_docs "")
foreach(source ${CMAKE_BINARY_DIR}/packaging/orvane.1 ${orvane_changelog})
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n --stdout ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND orvane_package_docs ${compressed})
endforeach()
add_custom_target(orvane_package_docs ALL DEPENDS ${orvane_package_docs})
install(FILES ${CMAKE_BINARY_DIR}/packaging/orvane.1.gz DESTINATION share/man/man1)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/copyright
  DESTINATION share/doc/${orvane_package_name})

# Purging removes the .env.local the user created beside the installed back-end server.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postrm.in ${CMAKE_BINARY_DIR}/packaging/debian/postrm
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${orvane_package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${orvane_maintainer})
# The one-line description without the product's name in front (the package's own name stands
# beside it everywhere), then what a user must know before installing.
string(REGEX REPLACE "^[^ ]+ - " "" orvane_summary "${orvane_description}")
string(SUBSTRING "${orvane_summary}" 0 1 first)
string(SUBSTRING "${orvane_summary}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${first}${rest}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/description)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${orvane_homepage})
set(CPACK_PACKAGING_INSTALL_PREFIX ${orvane_package_prefix})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries (GTK, WebKitGTK, dbusmenu, libpulse, libcurl, ...) are read off the two
# programs; Node.js is only started, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nodejs")
# The recorder captures through a PulseAudio server; PipeWire's serves as well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
