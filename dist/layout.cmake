# cmake -DTEMPLATE=... -DPROGRAM_FOLDER=... -DVESPERLINE=... -DPINGROVE=... -P layout.cmake
# Relative paths count from the folder cmake runs in.
foreach(var TEMPLATE PROGRAM_FOLDER VESPERLINE PINGROVE)
    get_filename_component(${var} "${${var}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
endforeach()
file(GLOB_RECURSE template_files RELATIVE ${TEMPLATE} ${TEMPLATE}/*)
foreach(f IN LISTS template_files)
    if(NOT EXISTS ${PROGRAM_FOLDER}/${f})
        get_filename_component(dir ${PROGRAM_FOLDER}/${f} DIRECTORY)
        file(MAKE_DIRECTORY ${dir})
        file(COPY_FILE ${TEMPLATE}/${f} ${PROGRAM_FOLDER}/${f})
    endif()
endforeach()
file(MAKE_DIRECTORY ${PROGRAM_FOLDER}/System ${PROGRAM_FOLDER}/GnuPG ${PROGRAM_FOLDER}/Stunnel
    ${PROGRAM_FOLDER}/Mixmaster/Wget ${PROGRAM_FOLDER}/Mixmaster/sendmail)

function(link_system_program name link)
    find_program(found NAMES ${name} PATHS /usr/bin /usr/sbin /bin NO_CACHE)
    if(found AND NOT EXISTS ${PROGRAM_FOLDER}/${link})
        file(CREATE_LINK ${found} ${PROGRAM_FOLDER}/${link} SYMBOLIC)
    endif()
    unset(found)
endfunction()
link_system_program(gpg GnuPG/gpg)
link_system_program(stunnel4 Stunnel/stunnel)
link_system_program(wget Mixmaster/Wget/wget)

file(COPY_FILE ${VESPERLINE} ${PROGRAM_FOLDER}/vesperline ONLY_IF_DIFFERENT)
file(COPY_FILE ${PINGROVE} ${PROGRAM_FOLDER}/Mixmaster/pingrove ONLY_IF_DIFFERENT)
# The GnuPG home must be private to the user, or gpg warns about unsafe permissions.
file(CHMOD ${PROGRAM_FOLDER}/GnuPG DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
